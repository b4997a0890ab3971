"""What a failing run tells: the release that failed and why, in the err:
line, the summary and the report."""

import json
import os

import harness

CHART = "apiVersion: v2\nname: app\nversion: 0.1.0\n"


class FailureCauses(harness.QuaydeckTest):
    def setUp(self):
        super().setUp()
        self.write("charts/app/Chart.yaml", CHART)
        self.report = os.path.join(self.root, "report.json")

    def run_reported(self, *args, **kw):
        code, out, err = self.run_qd("--report", self.report, *args, helm="stand-in", **kw)
        with open(self.report) as f:
            return code, out, err, json.load(f)

    def test_template_and_lint_fail_the_release_whose_values_file_is_missing(self):
        self.write("quaydeck.yaml", "releases:\n"
                   "- {name: a, chart: ./charts/app, values: [missing.yaml]}\n"
                   "- {name: b, chart: ./charts/app}\n")
        missing = f"stat {self.work}/missing.yaml: no such file or directory"
        for command in ("sync", "template", "lint"):
            with self.subTest(command=command):
                code, out, err, rep = self.run_reported(command)
                self.assertEqual(code, 1, out + err)
                # template's messages go to standard error
                stream = err if command == "template" else out
                self.assertIn(f'err: release "a" in "quaydeck.yaml" failed: {missing}\n', stream)
                rows = {r["name"]: (r["action"], r["error"]) for r in rep["releases"]}
                self.assertEqual(rows["a"], ("failed", missing))

    def test_helms_last_error_line_reaches_the_report_and_the_summary(self):
        self.write("quaydeck.yaml", "releases:\n- {name: a, chart: ./charts/app}\n")
        code, out, err, rep = self.run_reported("--summary", "sync",
                                                env={"HELM_STAND_IN_FAIL": "upgrade:a=1"})
        self.assertEqual(code, 1, out + err)
        said = "Error: injected failure for upgrade a"
        self.assertEqual(rep["releases"][0]["error"], "exit status 1\n" + said)
        self.assertRegex(err, r"\n1 release: 1 failed; [0-9.]+s; exit code 1\n"
                              r"a: exit status 1\n  " + said + "\n$")
        self.assertNotIn("error", rep)  # the release carries it
        # The err: lines stay as they were.
        self.assertIn('err: release "a" in "quaydeck.yaml" failed: exit status 1\n', out)

    def test_a_run_failing_before_any_release_carries_a_top_level_error(self):
        self.write("quaydeck.yaml", "releases: [\n")
        code, out, err, rep = self.run_reported("sync")
        self.assertEqual(code, 1, out + err)
        self.assertEqual(rep["releases"], [])
        self.assertTrue(rep["error"].startswith(
            "failed to read quaydeck.yaml: reading document at index 1: yaml: "), rep)


ENVIRONMENTS = """\
environments:
  staging:
    values: [staging.yaml]
  production:
    values: [production.yaml]
releases:
- name: frontend
  chart: ./charts/app
  namespace: '{{ .Environment.Values.ns }}'
  installed: {{ .Environment.Values.frontendEnabled }}
"""


class EnvironmentCauses(harness.QuaydeckTest):
    def setUp(self):
        super().setUp()
        self.write("charts/app/Chart.yaml", CHART)
        self.write("quaydeck.yaml", ENVIRONMENTS)
        self.write("staging.yaml", "ns: web\nfrontendEnabled: false\n")
        self.write("production.yaml", "ns: web\nfrontendEnabled: true\n")

    def test_a_typed_key_rendered_from_the_environment_loads(self):
        # In the first pass `installed` reads <no value>, which is no boolean;
        # only environments matter there.
        for env, installed in (("staging", False), ("production", True)):
            with self.subTest(env=env):
                code, out, err = self.run_qd("-e", env, "list", "--output", "json")
                self.assertEqual(code, 0, err)
                self.assertEqual([(r["namespace"], r["installed"]) for r in json.loads(out)],
                                 [("web", installed)])

    def test_the_final_error_names_the_environment_first(self):
        missing_key = ('error during quaydeck.yaml parsing: template: stringTemplate:9:29: executing '
                       '"stringTemplate" at <.Environment.Values.ns>: map has no entry for key "ns"\n')
        cases = [
            (["-e", "stagin"], 'failed to read quaydeck.yaml: environment "stagin" is not defined '
                               "(defined: production, staging)\n"),
            ([], 'environment "default" is not defined (defined: production, staging)\n'),
        ]
        for args, cause in cases:
            with self.subTest(args=args):
                code, out, err = self.run_qd(*args, "sync", helm="stand-in")
                self.assertEqual((code, err), (1, cause + missing_key), out)
        os.remove(os.path.join(self.work, "staging.yaml"))
        code, out, err = self.run_qd("-e", "staging", "sync", helm="stand-in")
        self.assertEqual(code, 1, out)
        self.assertTrue(err.startswith(
            'failed to read quaydeck.yaml: failed to load environment values file "staging.yaml": '), err)
        self.assertTrue(err.endswith(missing_key), err)

    def test_a_state_without_environments_keeps_its_message(self):
        self.write("quaydeck.yaml", "releases:\n- name: a\n  chart: '{{ .Environment.Values.c }}'\n")
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual(code, 1, out)
        self.assertTrue(err.startswith("error during quaydeck.yaml parsing: template: "), err)


if __name__ == "__main__":
    harness.main()
