"""sync with the real Helm 3 and 4 against a Kubernetes API: releases land in
their namespaces (made by Helm, or already there with createNamespace off)
with values from files, inline values and set values; a later sync makes
revision 2 and resets values that are no longer given; installed: false
uninstalls; a failing release fails the run while the others install; hooks
run before and after the release's operation."""

import kube
from kube import VERSIONS, release
from release_helpers import tmpl


class Sync(kube.KubeTest):
    def test_values_revisions_reset_and_uninstall(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                web, made = self.cluster.ns(f"web-v{v}"), self.cluster.ns(f"made-v{v}")
                self.cluster.create_namespace(made)
                self.assertNotIn(web, self.cluster.namespaces())
                no_ns = "  createNamespace: false\n"

                def sync(web_extra, made_extra=""):
                    self.write("quaydeck.yaml", "releases:\n" + release("web", web, extra=web_extra)
                               + release("made", made, extra=no_ns + made_extra))
                    return self.qd(v, "sync")

                self.write("web.yaml", "data: {file: from-file, dropped: soon}\n")
                code, out, err = sync("  values:\n  - web.yaml\n  - data: {inline: from-state}\n"
                                      "  set: [{name: data.set, value: from-set}]\n")
                self.assertEqual((code, err), (0, ""), out)
                self.assertIn(web, self.cluster.namespaces())
                self.assertEqual(self.config("web", web), {"revision": "1", "file": "from-file",
                                                           "dropped": "soon", "inline": "from-state",
                                                           "set": "from-set"})
                self.assertEqual(self.config("made", made), {"revision": "1"})
                for name, ns in (("web", web), ("made", made)):
                    r = self.releases(v, ns)[name]
                    self.assertEqual((r["revision"], r["status"]), ("1", "deployed"))

                # Only the changed file: the inline and set values are gone.
                self.write("web.yaml", "data: {file: changed}\n")
                code, out, err = sync("  values: [web.yaml]\n", "  set: [{name: data.extra, value: x}]\n")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(self.config("web", web), {"revision": "2", "file": "changed"})
                self.assertEqual(self.values(v, "web", web), {"data": {"file": "changed"}})
                self.assertEqual(self.config("made", made), {"revision": "2", "extra": "x"})
                self.assertEqual([h["revision"] for h in self.history(v, "web", web)], [1, 2])

                # No values at all: Helm would keep the last ones but for --reset-values.
                code, out, err = sync("", "  installed: false\n")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(self.config("web", web), {"revision": "3"})
                self.assertIn(self.values(v, "web", web), ({}, None))
                self.assertNotIn("made", self.releases(v, made))
                self.assertIsNone(self.config("made", made))
                self.assertIsNone(self.history(v, "made", made), "uninstalled without history")

    def test_a_failing_release_fails_the_run_while_the_others_install(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                good, bad, lost = (self.cluster.ns(f"{n}-v{v}") for n in ("good", "bad", "lost"))
                self.write("quaydeck.yaml", "releases:\n" + release("good", good)
                           + release("invalid", bad, chart="invalid")
                           + release("lost", lost, extra="  createNamespace: false\n"))
                code, out, err = self.qd(v, "sync")
                self.assertEqual(code, 1, out + err)
                self.assertEqual(self.releases(v, good)["good"]["status"], "deployed")
                self.assertEqual(self.config("good", good), {"revision": "1"})
                for name in ("invalid", "lost"):
                    self.assertIn(f'release "{name}" in "quaydeck.yaml" failed', out + err)
                self.assertIn(f'namespaces "{lost}" not found', out)
                self.assertNotIn(lost, self.cluster.namespaces())
                self.assertEqual(self.releases(v, lost), {})
                self.assertNotEqual(self.releases(v, bad).get("invalid", {}).get("status"), "deployed")

    def test_hooks_run_before_and_after_the_release_is_installed(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"hooked-v{v}")
                # Each hook writes its event and the releases Helm lists at that moment.
                script = 'echo "$1: $("$0" list -q -n "$2")" >> hooks.log'
                hooks = ("  hooks:\n  - events: [prepare, cleanup]\n    command: sh\n"
                         f"    args: ['-c', '{script}', '{kube.real_helm.PROGRAMS[v]}', "
                         f"'{tmpl('.Event.Name')}', '{ns}']\n")
                self.write("quaydeck.yaml", "releases:\n" + release("web", ns, extra=hooks))
                self.write("hooks.log", "")
                code, out, err = self.qd(v, "sync")
                self.assertEqual((code, err), (0, f"quaydeck.yaml: basePath={self.work}\n" * 2), out)
                with open(self.work + "/hooks.log") as f:
                    self.assertEqual(f.read(), "prepare: \ncleanup: web\n")


if __name__ == "__main__":
    kube.main()
