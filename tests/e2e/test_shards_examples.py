"""The CI examples of examples/ci/ (GitHub Actions, GitLab CI, Argo
Workflows): each is YAML of its engine's shape, and its quaydeck command
lines, taken out of it as the engine would expand them, run as written
against the Helm stand-in and end in a merged report of every release."""

import json
import os
import re
import subprocess

import harness
from release_helpers import ReleaseTest

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "ci")
STATE = "releases:\n" + "".join(
    f"- name: r{i}\n  chart: ./charts/app\n" + (f"  needs: [r{i - 1}]\n" if i % 3 else "")
    for i in range(10))
WRAPPER = f"""#!/bin/sh
exec {harness.QUAYDECK} --helm-binary {harness.HELM_STAND_IN} "$@"
"""


# The document as JSON, walked by a template: maps below the top have keys of
# any scalar kind, which toJson alone does not take.
TO_JSON = ('{{- define "j" -}}'
           '{{- if kindIs "map" . -}}{ {{- $first := true -}}{{- range $k, $v := . -}}'
           '{{- if not $first }},{{ end }}{{- $first = false -}}'
           '{{ toJson (toString $k) }}:{{ include "j" $v }}{{- end -}} }'
           '{{- else if kindIs "slice" . -}}'
           '[ {{- range $i, $v := . -}}{{ if $i }},{{ end }}{{ include "j" $v }}{{- end -}} ]'
           '{{- else -}}{{ toJson . }}{{- end -}}{{- end -}}'
           '{{ $d := fromYaml .text }}{{ if hasKey $d "Error" }}{{ fail $d.Error }}{{ end }}'
           '{{ include "j" $d }}')


def read_yaml(path):
    """The document, read by the project's own YAML reader (tmplrender's fromYaml)."""
    with open(path) as f:
        text = f.read()
    p = subprocess.run([os.path.join(harness.BUILD_DIR, "tmplrender")],
                       input=json.dumps([{"name": "doc", "template": TO_JSON,
                                          "data": {"text": text}}]),
                       capture_output=True, text=True, check=True, timeout=60)
    result = json.loads(p.stdout)
    assert not result["failed"], result.get("error")
    return json.loads(result["output"])


class CiExamples(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.chart("charts/app")
        self.write("quaydeck.yaml", STATE)
        bindir = os.path.join(self.root, "bin")
        os.makedirs(bindir)
        with open(os.path.join(bindir, "quaydeck"), "w") as f:
            f.write(WRAPPER)
        os.chmod(os.path.join(bindir, "quaydeck"), 0o755)
        self.path = bindir + os.pathsep + os.environ["PATH"]

    def sh(self, line, cwd=None, env=None):
        self.assertTrue(line.lstrip().startswith("quaydeck ") or "quaydeck " in line, line)
        e = {"PATH": self.path}
        e.update(env or {})
        p = subprocess.run(["sh", "-c", line], cwd=cwd or self.work, env=self.env(e),
                           capture_output=True, text=True, timeout=120)
        return p.returncode, p.stdout, p.stderr

    def assert_merged(self, path):
        with open(path) as f:
            merged = json.load(f)
        self.assertEqual(sorted(r["name"] for r in merged["releases"]),
                         sorted(f"r{i}" for i in range(10)))
        self.assertEqual(merged["exitCode"], 0)
        self.assertEqual(merged["command"], "sync")

    def test_github_actions_matrix(self):
        wf = read_yaml(os.path.join(EXAMPLES, "github-actions.yaml"))
        # YAML 1.1 readers take the key `on` for true; GitHub reads it as text.
        self.assertIn("push", wf.get("on", wf.get("true")))
        sync, report = wf["jobs"]["sync"], wf["jobs"]["report"]
        self.assertEqual(report["needs"], "sync")
        for job in (sync, report):
            self.assertIn("runs-on", job)
            for step in job["steps"]:
                self.assertTrue(("uses" in step) != ("run" in step), step)
        shards = sync["strategy"]["matrix"]["shard"]
        runs = [s["run"] for s in sync["steps"] if "run" in s]
        for shard in shards:
            for run in runs:
                code, out, err = self.sh(run.replace("${{ matrix.shard }}", str(shard)))
                self.assertEqual(code, 0, out + err)
        for run in (s["run"] for s in report["steps"] if "run" in s):
            code, out, err = self.sh(run)
            self.assertEqual(code, 0, out + err)
            self.assertIn("10 releases:", out)  # the summary asked for
        self.assert_merged(os.path.join(self.work, "report.json"))

    def test_gitlab_parallel_matrix(self):
        ci = read_yaml(os.path.join(EXAMPLES, "gitlab-ci.yaml"))
        self.assertEqual(ci["stages"], ["deploy", "report"])
        sync, report = ci["sync"], ci["report"]
        self.assertEqual((sync["stage"], report["stage"], report["needs"]),
                         ("deploy", "report", ["sync"]))
        [matrix] = sync["parallel"]["matrix"]
        for shard in matrix["QUAYDECK_SHARD"]:
            for line in sync["script"]:
                code, out, err = self.sh(line, env={"QUAYDECK_SHARD": shard})
                self.assertEqual(code, 0, out + err)
        self.assertEqual(sorted(f for f in os.listdir(self.work) if f.startswith("report-")),
                         [f"report-{k}.json" for k in range(1, 5)])
        for line in report["script"]:
            code, out, err = self.sh(line)
            self.assertEqual(code, 0, out + err)
        self.assert_merged(os.path.join(self.work, "report.json"))

    def test_argo_workflow_fans_out_over_the_plan(self):
        wf = read_yaml(os.path.join(EXAMPLES, "argo-workflow.yaml"))
        self.assertEqual((wf["apiVersion"], wf["kind"]), ("argoproj.io/v1alpha1", "Workflow"))
        templates = {t["name"]: t for t in wf["spec"]["templates"]}
        self.assertIn(wf["spec"]["entrypoint"], templates)
        steps = [s for group in templates["main"]["steps"] for s in group]
        for s in steps:
            self.assertIn(s["template"], templates)
        # The paths of the shared volume, here below the test's root.
        shared = os.path.join(self.root, "volume")
        os.makedirs(os.path.join(shared, "reports"))
        os.symlink(self.work, os.path.join(shared, "state"))

        def command(name, params=None):
            c = templates[name]["container"]
            self.assertEqual(c["volumeMounts"][0]["mountPath"], "/work")
            argv = [a.replace("/work/", shared + "/") for a in c["command"]]
            for k, v in (params or {}).items():
                argv = [a.replace("{{inputs.parameters.%s}}" % k, v) for a in argv]
            self.assertNotIn("{{", " ".join(argv))
            cwd = c["workingDir"].replace("/work/", shared + "/")
            return argv, cwd

        argv, cwd = command("plan")
        self.assertEqual(argv[0], "quaydeck")
        code, out, err = self.sh(" ".join(argv), cwd=cwd)
        self.assertEqual(code, 0, err)
        fan = next(s for s in steps if "withParam" in s)
        self.assertEqual(fan["withParam"], "{{steps.plan.outputs.result}}")
        items = json.loads(out)  # what withParam iterates over
        self.assertEqual(len(items), 4)
        for item in items:
            params = {p["name"]: re.sub(r"\{\{item\.(\w+)\}\}", lambda m: str(item[m.group(1)]),
                                        p["value"])
                      for p in fan["arguments"]["parameters"]}
            argv, cwd = command(fan["template"], params)
            code, out, err = self.sh(" ".join(argv), cwd=cwd)
            self.assertEqual(code, 0, out + err)
        argv, cwd = command("merge")
        self.assertEqual(argv[:2], ["sh", "-c"])
        code, out, err = self.sh(argv[2], cwd=cwd)
        self.assertEqual(code, 0, out + err)
        self.assert_merged(os.path.join(shared, "reports", "merged.json"))


if __name__ == "__main__":
    harness.main()
