"""The built-in diff engine with the real Helm 3 and 4 against a Kubernetes API
(no diff plug-in installed): every object added before the first install, no
changes once installed, exactly the changed object after a values file
changes, apply upgrading only that release, and a chart using lookup and
.Capabilities.APIVersions.Has compared as its upgrade would render it."""

import json
import os

import kube
from kube import VERSIONS, release
import real_helm

# Data from values, plus what only the cluster knows: the ConfigMap that
# .Values.watch names, found by lookup, and whether the API serves apps/v1.
LOOKS = {"cm.yaml": """\
apiVersion: v1
kind: ConfigMap
metadata:
  name: {{ .Release.Name }}-data
data:
  color: {{ .Values.color | default "none" | quote }}
  apps: {{ .Capabilities.APIVersions.Has "apps/v1" | quote }}
{{- $seen := lookup "v1" "ConfigMap" .Release.Namespace (.Values.watch | default "none") }}
  seen: {{ if $seen }}{{ $seen.data.color | quote }}{{ else }}"nothing"{{ end }}
""", "cfg.yaml": """\
apiVersion: v1
kind: ConfigMap
metadata:
  name: {{ .Release.Name }}-fixed
data:
  a: b
"""}


class KubeDiffLookup(kube.KubeTest):
    def setUp(self):
        super().setUp()
        real_helm.write_chart(os.path.join(self.work, "charts", "looks"), "looks", "0.1.0", LOOKS)

    def revisions(self, v, ns):
        return {n: r["revision"] for n, r in self.releases(v, ns).items()}

    def test_builtin_engine_diffs_as_the_upgrade_would(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"diff-v{v}")
                self.cluster.create_namespace(ns)
                self.write("base.yaml", "color: blue\n")
                self.write("quaydeck.yaml", "releases:\n"
                           + release("base", ns, chart="looks", extra="  values: [base.yaml]\n")
                           + release("top", ns, chart="looks",
                                     extra="  needs: [base]\n  set: [{name: watch, value: base-data}]\n"))
                diff = ["diff", "--skip-deps", "--detailed-exitcode", "--diff-engine", "builtin"]

                code, out, err = self.qd(v, *diff)
                self.assertEqual(code, 2, out + err)
                self.assertIn("base: 2 objects differ (2 added, 0 changed, 0 removed)\n", out)
                self.assertIn(f"ConfigMap {ns}/base-data added\n", out)
                self.assertIn('+  apps: "true"\n', out)
                self.assertIn('+  color: blue\n', out)

                code, out, err = self.qd(v, "apply", "--skip-deps", "--diff-engine", "builtin")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(self.revisions(v, ns), {"base": "1", "top": "1"})
                self.assertEqual(self.config_of("top-data", ns)["seen"], "blue")

                # The dry-run evaluates lookup and the API versions as the upgrade does.
                code, out, err = self.qd(v, *diff)
                self.assertEqual((code, err), (0, ""), out)
                self.assertIn("base: no changes\n", out)
                self.assertIn("top: no changes\n", out)

                self.write("base.yaml", "color: red\n")
                code, out, err = self.qd(v, "diff", "--skip-deps", "--output", "json")
                self.assertEqual(code, 0, err)
                changes = {r["name"]: r["changes"] for r in json.loads(out)["releases"]}
                self.assertEqual([(c["kind"], c["name"], c["change"]) for c in changes["base"]],
                                 [("ConfigMap", "base-data", "changed")])
                self.assertIn('-  color: blue\n+  color: red\n', changes["base"][0]["diff"])
                self.assertEqual(changes["top"], [])

                code, out, err = self.qd(v, "apply", "--skip-deps", "--diff-engine", "builtin")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(self.revisions(v, ns), {"base": "2", "top": "1"})
                self.assertEqual(self.config_of("base-data", ns)["color"], "red")

    def config_of(self, name, ns):
        return self.cluster.objects("ConfigMap", ns)[name]["data"]


if __name__ == "__main__":
    kube.main()
