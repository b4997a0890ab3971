"""diff and apply with the real Helm 3 and 4 and no diff plug-in (the built-in
engine) against a Kubernetes API: a release not there yet shows every object
as added; a first apply installs; a second finds no changes and upgrades
nothing; a changed values file shows the changed object of that release only,
and apply upgrades only that release. A newcomer with only Helm 4 on the PATH
does the same with no option about versions or engines."""

import json

import kube
from kube import VERSIONS, release


# The web chart without the release's revision, which every upgrade changes.
STEADY = {"cm.yaml": kube.WEB["cm.yaml"].replace("  revision: {{ .Release.Revision | quote }}\n", "")}


class DiffApply(kube.KubeTest):
    def setUp(self):
        super().setUp()
        kube.real_helm.write_chart(self.work + "/charts/steady", "steady", "0.1.0", STEADY)

    def diff(self, v, *args):
        """diff --output json: (exit code, {release: its entry}, standard error)."""
        code, out, err = self.qd(v, "diff", "--output", "json", *args)
        try:
            doc = json.loads(out)
        except ValueError:
            self.fail(f"diff --output json printed {out!r}; {err}")
        return code, {r["name"]: r for r in doc["releases"]}, err

    def revisions(self, v, *where):
        return [self.releases(v, ns)[name]["revision"] for name, ns in where]

    def test_apply_installs_then_changes_nothing_then_upgrades_only_what_changed(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                web, other = self.cluster.ns(f"diff-web-v{v}"), self.cluster.ns(f"diff-other-v{v}")
                where = (("web", web), ("other", other))
                self.write("quaydeck.yaml", "releases:\n" + release("web", web, "steady", "  values: [web.yaml]\n")
                           + release("other", other, "steady", "  values: [{data: {k: fixed}}]\n"))
                self.write("web.yaml", "data: {color: blue}\n")

                code, diffs, err = self.diff(v, "--detailed-exitcode")
                self.assertEqual(code, 2, err)
                for name, _ in where:
                    self.assertTrue(diffs[name]["changed"])
                    self.assertEqual([(c["kind"], c["name"], c["change"]) for c in diffs[name]["changes"]],
                                     [("ConfigMap", f"{name}-config", "added")])

                code, out, err = self.qd(v, "apply")
                self.assertEqual(code, 0, out + err)
                self.assertEqual(self.revisions(v, *where), ["1", "1"])
                self.assertEqual(self.config("web", web), {"color": "blue"})

                code, out, err = self.qd(v, "apply")
                self.assertEqual(code, 0, out + err)
                self.assertEqual(self.revisions(v, *where), ["1", "1"], "nothing to upgrade")
                code, diffs, err = self.diff(v, "--detailed-exitcode")
                self.assertEqual(code, 0, err)
                self.assertEqual({n: d["changed"] for n, d in diffs.items()}, {"web": False, "other": False})

                self.write("web.yaml", "data: {color: red}\n")
                code, diffs, err = self.diff(v, "--detailed-exitcode")
                self.assertEqual(code, 2, err)
                self.assertFalse(diffs["other"]["changed"])
                [change] = diffs["web"]["changes"]
                self.assertEqual((change["kind"], change["namespace"], change["name"], change["change"]),
                                 ("ConfigMap", web, "web-config", "changed"))
                self.assertIn("-  color: blue\n+  color: red\n", change["diff"])

                code, out, err = self.qd(v, "apply")
                self.assertEqual(code, 0, out + err)
                self.assertEqual(self.revisions(v, *where), ["2", "1"], "only web upgraded")
                self.assertEqual(self.config("web", web), {"color": "red"})

    def test_a_newcomer_with_only_helm_4_on_the_path(self):
        env = self.helm_4_only_env()
        ns = self.cluster.ns("diff-newcomer")
        self.write("quaydeck.yaml", "releases:\n" + release("web", ns, "steady", "  values: [web.yaml]\n"))
        steps = [  # web.yaml, the command, its exit code, web's revision afterwards
            ("blue", ["apply"], 0, "1"),
            ("blue", ["diff", "--detailed-exitcode"], 0, "1"),
            ("red", ["diff", "--detailed-exitcode"], 2, "1"),
            ("red", ["apply"], 0, "2"),
            ("red", ["apply"], 0, "2"),
        ]
        for color, args, want, revision in steps:
            with self.subTest(color=color, args=args):
                self.write("web.yaml", f"data: {{color: {color}}}\n")
                code, out, err = self.run_qd(*args, env=env)
                self.assertEqual(code, want, out + err)
                self.assertEqual(self.releases("4", ns)["web"]["revision"], revision)
        self.assertEqual(self.config("web", ns), {"color": "red"})


if __name__ == "__main__":
    kube.main()
