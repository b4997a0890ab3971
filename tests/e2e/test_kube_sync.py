"""sync with the real Helm 3 and 4 against a Kubernetes API: releases land in
their namespaces (made by Helm, or already there with createNamespace off)
with values from files, inline values and set values; a later sync makes
revision 2 and resets values that are no longer given; installed: false
uninstalls; a failing release fails the run while the others install; needs
order and --concurrency show in the API's request log; force upgrades twice
in Helm 4 too; hooks run before and after the release's operation."""

import json

import kube
from kube import VERSIONS
from release_helpers import tmpl


class Sync(kube.KubeTest):
    def release(self, name, ns, chart="web", extra=""):
        return f"- name: {name}\n  namespace: {ns}\n  chart: ./charts/{chart}\n{extra}"

    def test_values_revisions_reset_and_uninstall(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                web, made = self.cluster.ns(f"web-v{v}"), self.cluster.ns(f"made-v{v}")
                self.cluster.create_namespace(made)
                self.assertNotIn(web, self.cluster.namespaces())
                no_ns = "  createNamespace: false\n"

                def sync(web_extra, made_extra=""):
                    self.write("quaydeck.yaml", "releases:\n" + self.release("web", web, extra=web_extra)
                               + self.release("made", made, extra=no_ns + made_extra))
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
                self.write("quaydeck.yaml", "releases:\n" + self.release("good", good)
                           + self.release("invalid", bad, chart="invalid")
                           + self.release("lost", lost, extra="  createNamespace: false\n"))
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

    def spans(self, since, namespaces):
        """{namespace: (first, last)} sequence numbers of the requests below it."""
        seen = {}
        for r in self.cluster.requests(since):
            for ns in namespaces:
                if f"/namespaces/{ns}/" in r["path"] or r["path"].endswith(f"/namespaces/{ns}"):
                    first, last = seen.get(ns, (r["seq"], r["seq"]))
                    seen[ns] = (min(first, r["seq"]), max(last, r["seq"]))
        self.assertEqual(sorted(seen), sorted(namespaces), "every release reached the API")
        return seen

    def test_needs_order_and_concurrency_in_the_request_log(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                first, second, other = (self.cluster.ns(f"{n}-v{v}") for n in ("first", "second", "other"))
                self.write("quaydeck.yaml", "releases:\n" + self.release("second", second, extra="  needs: [first]\n")
                           + self.release("other", other) + self.release("first", first))
                for args in (["sync", "--concurrency", "1"], ["sync"]):
                    since = self.cluster.request_seq()
                    code, out, err = self.qd(v, *args)
                    self.assertEqual((code, err), (0, ""), out)
                    s = self.spans(since, (first, second, other))
                    self.assertLess(s[first][1], s[second][0], "second needs first")
                    if "--concurrency" in args:
                        order = sorted(s.values())
                        for (_, end), (start, _) in zip(order, order[1:]):
                            self.assertLess(end, start, f"one release at a time: {s}")
                self.assertEqual(self.releases(v, second)["second"]["revision"], "2")

    def test_force_upgrades_again_and_again(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"force-v{v}")
                self.write("quaydeck.yaml", "helmDefaults: {force: true}\nreleases:\n" + self.release("web", ns))
                for revision in ("1", "2", "3"):
                    self.write("web.yaml", f"data: {{round: '{revision}'}}\n")
                    code, out, err = self.qd(v, "sync")
                    self.assertEqual((code, err), (0, ""), out)
                    self.assertEqual(self.releases(v, ns)["web"]["revision"], revision)

    def test_hooks_run_before_and_after_the_release_is_installed(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"hooked-v{v}")
                # Each hook writes its event and the releases Helm lists at that moment.
                script = 'echo "$1: $("$0" list -q -n "$2")" >> hooks.log'
                hooks = ("  hooks:\n  - events: [prepare, cleanup]\n    command: sh\n"
                         f"    args: ['-c', '{script}', '{kube.real_helm.PROGRAMS[v]}', "
                         f"'{tmpl('.Event.Name')}', '{ns}']\n")
                self.write("quaydeck.yaml", "releases:\n" + self.release("web", ns, extra=hooks))
                self.write("hooks.log", "")
                code, out, err = self.qd(v, "sync")
                self.assertEqual((code, err), (0, f"quaydeck.yaml: basePath={self.work}\n" * 2), out)
                with open(self.work + "/hooks.log") as f:
                    self.assertEqual(f.read(), "prepare: \ncleanup: web\n")


if __name__ == "__main__":
    kube.main()
