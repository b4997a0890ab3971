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


if __name__ == "__main__":
    harness.main()
