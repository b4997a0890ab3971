"""status, test, delete, template, lint and the run report with the real Helm 3
and 4 against a Kubernetes API: test hooks that pass and fail as Helm records
them, delete that keeps the history or purges it, template and lint that never
reach the cluster, and a report that tells installs, upgrades and failures
apart."""

import json
import os

import kube
from kube import VERSIONS, release

BROKEN = {"cm.yaml": '{{- if not .Values.mustBeSet }}\nbad: yaml: [unclosed\n{{- end }}\n'
          'apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: {{ .Release.Name }}-config\n'
          'data:\n  value: {{ .Values.mustBeSet | quote }}\n'}


class Commands(kube.KubeTest):
    def state(self, ns, releases):
        """releases: [(name, chart, extra lines)] all in namespace ns."""
        return "releases:\n" + "".join(release(n, ns, c, x) for n, c, x in releases)

    def hook_phases(self, v, name, ns):
        status = json.loads(self.helm(v, "status", name, "-n", ns, "-o", "json"))
        return [h.get("last_run", {}).get("phase") for h in status.get("hooks", [])]

    def test_status_test_and_delete(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"cmds-v{v}")
                self.write("quaydeck.yaml", self.state(ns, [
                    ("ok", "tested", ""), ("bad", "tested", "  set: [{name: passes, value: 'false'}]\n")]))
                code, out, err = self.qd(v, "sync")
                self.assertEqual((code, err), (0, ""), out)

                code, out, err = self.qd(v, "status")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(out.count(f"NAMESPACE: {ns}\nSTATUS: deployed\nREVISION: 1\n"), 2, out)

                code, out, err = self.qd(v, "test")
                self.assertEqual(code, 1, out + err)
                self.assertIn('err: release "bad" failed: exit status 1\n', out)
                self.assertNotIn('release "ok"', out + err)
                self.assertEqual(self.hook_phases(v, "ok", ns), ["Succeeded"])
                self.assertEqual(self.hook_phases(v, "bad", ns), ["Failed"])

                # delete keeps the history, --purge drops it
                code, out, err = self.qd(v, "delete")
                self.assertEqual((code, err), (0, ""), out)
                listed = self.releases(v, ns)
                self.assertEqual({n: r["status"] for n, r in listed.items()},
                                 {"ok": "uninstalled", "bad": "uninstalled"})
                self.assertEqual([h["status"] for h in self.history(v, "ok", ns)], ["uninstalled"])
                self.assertIsNone(self.config("ok", ns))
                code, out, err = self.qd(v, "status")
                self.assertEqual(out.count("STATUS: uninstalled"), 2, out + err)

                code, out, err = self.qd(v, "sync")
                self.assertEqual((code, err), (0, ""), out)
                code, out, err = self.qd(v, "delete", "--purge")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(self.releases(v, ns), {})
                self.assertIsNone(self.history(v, "ok", ns))
                self.assertEqual(self.cluster.objects("ConfigMap", ns), {})

    def test_template_and_lint_render_without_the_cluster(self):
        real_helm = kube.real_helm
        real_helm.write_chart(os.path.join(self.work, "charts", "broken"), "broken", "0.1.0", BROKEN)
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"render-v{v}")
                self.write("quaydeck.yaml", self.state(ns, [
                    ("web", "web", "  values: [{data: {k: from-state}}]\n"),
                    ("fixed", "broken", "  set: [{name: mustBeSet, value: here}]\n")]))
                since = self.cluster.request_seq() if self.cluster.stand_in else None
                code, out, err = self.qd(v, "template")
                self.assertEqual(code, 0, out + err)
                self.assertIn(f"  name: web-config\ndata:\n  revision: \"1\"\n  k: \"from-state\"\n", out)
                self.assertIn("  name: fixed-config\ndata:\n  value: \"here\"\n", out)
                code, out, err = self.qd(v, "lint")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(out.count("1 chart(s) linted, 0 chart(s) failed"), 2, out)
                if since is not None:
                    self.assertEqual(self.cluster.requests(since), [], "template and lint reach no cluster")

                self.write("quaydeck.yaml", self.state(ns, [("web", "web", ""), ("broken", "broken", "")]))
                for command, said in (("template", "YAML parse error on broken/templates/cm.yaml"),
                                      ("lint", "1 chart(s) linted, 1 chart(s) failed")):
                    code, out, err = self.qd(v, command)
                    self.assertEqual(code, 1, out + err)
                    # template's messages, Helm's among them, go to standard error
                    self.assertIn(said, err if command == "template" else out)
                self.assertEqual(self.releases(v, ns), {}, "nothing installed")

    def report(self, v, *args):
        path = os.path.join(self.root, "report.json")
        code, out, err = self.qd(v, "--report", path, *args)
        with open(path) as f:
            return code, out + err, json.load(f)

    def test_the_run_report_tells_installs_upgrades_and_failures(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"report-v{v}")
                self.write("quaydeck.yaml", self.state(ns, [("web", "web", ""), ("invalid", "invalid", "")]))
                for round_, want in enumerate(({"web": "installed"}, {"web": "upgraded"})):
                    code, out, rep = self.report(v, "sync")
                    self.assertEqual((code, rep["exitCode"], rep["command"]), (1, 1, "sync"), out)
                    rows = {r["name"]: r for r in rep["releases"]}
                    self.assertEqual(rows["web"]["action"], want["web"], out)
                    self.assertEqual(rows["invalid"]["result"], "failed")
                    # Helm's own last error line follows the exit status
                    self.assertTrue(rows["invalid"]["error"].startswith("exit status 1\nError: "), out)
                    self.assertIn("resource name may not be empty", rows["invalid"]["error"])
                    self.assertIn('release "invalid" in "quaydeck.yaml" failed', out)
                    upgrade = [r for r in rows["web"]["helmRuns"] if r["args"][1:3] == ["upgrade", "--install"]]
                    self.assertEqual([r["exitStatus"] for r in upgrade], [0])
                    self.assertEqual(rows["web"]["namespace"], ns)
                    self.assertEqual(self.releases(v, ns)["web"]["revision"], str(round_ + 1))


if __name__ == "__main__":
    kube.main()
