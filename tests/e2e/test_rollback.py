"""rollback: every selected release back to its previous revision (or the one
--revision names) in the selected Helm's form, releases that need others first,
state files in reverse order as for delete, and "rolled back" in the report."""

import json
import os

import harness
from release_helpers import ReleaseTest

STATE = """\
helmDefaults:
  timeout: 60
releases:
- name: db
  chart: ./charts/db
  namespace: prod
  values: [{size: SIZE}]
- name: web
  chart: ./charts/web
  namespace: prod
  wait: true
  needs: [prod/db]
  values: [{size: SIZE}]
"""


class Rollback(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.chart("charts/db")
        self.chart("charts/web")

    def synced_twice(self, version):
        env = {"QUAYDECK_HELM_VERSION": str(version), "HELM_STAND_IN_VERSION": f"v{version}"}
        for size in ("1", "2"):
            self.write("quaydeck.yaml", STATE.replace("SIZE", size))
            code, out, err = self.run_qd("sync", helm="stand-in", env=env)
            self.assertEqual(code, 0, out + err)
        self.reset_calls()
        return env

    def test_forms_order_and_result(self):
        cases = [
            # (Helm version, options, the rollback of web, of db)
            (3, [], ["rollback", "web", "--wait", "--timeout", "60s", "--namespace", "prod"],
             ["rollback", "db", "--timeout", "60s", "--namespace", "prod"]),
            (4, ["--revision", "1", "--cleanup-on-fail"],
             ["rollback", "web", "1", "--wait", "--timeout", "60s", "--cleanup-on-fail",
              "--namespace", "prod"],
             ["rollback", "db", "1", "--timeout", "60s", "--cleanup-on-fail", "--namespace",
              "prod"]),
            (2, ["--revision", "1"], ["rollback", "web", "1", "--wait", "--timeout", "60"],
             ["rollback", "db", "1", "--timeout", "60"]),
        ]
        for version, opts, web, db in cases:
            with self.subTest(version=version, opts=opts):
                self.setUp()
                env = self.synced_twice(version)
                self.assertIn("size: 2", self.installed("web"))
                code, out, err = self.run_qd("rollback", *opts, helm="stand-in", env=env)
                self.assertEqual(code, 0, out + err)
                # web needs db: it goes back first
                self.assertEqual(self.calls(), [web, db])
                for name in ("db", "web"):
                    self.assertIn("size: 1", self.installed(name))
                self.assertIn("Rolling back web", out)

    def test_failures_name_the_release_and_the_report_says_rolled_back(self):
        env = self.synced_twice(3)
        path = os.path.join(self.root, "report.json")
        code, out, err = self.run_qd("--report", path, "rollback", "--revision", "7",
                                     helm="stand-in", env=env)
        self.assertEqual(code, 1, out + err)
        self.assertIn('err: release "web" failed: exit status 1', out)
        self.assertIn("Error: release has no 7 version", out)
        # db waited for web, which failed: it is skipped
        self.assertEqual([c[1] for c in self.calls()], ["web"])
        with open(path) as f:
            rows = {r["name"]: r for r in json.load(f)["releases"]}
        self.assertEqual(rows["web"]["result"], "failed")

        code, out, err = self.run_qd("--report", path, "rollback", helm="stand-in", env=env)
        self.assertEqual(code, 0, out + err)
        with open(path) as f:
            rep = json.load(f)
        self.assertEqual(rep["command"], "rollback")
        self.assertEqual({r["name"]: r["action"] for r in rep["releases"]},
                         {"db": "rolled back", "web": "rolled back"})

    def test_nested_state_files_in_reverse_order_as_for_delete(self):
        env = {"QUAYDECK_HELM_VERSION": "3", "HELM_STAND_IN_VERSION": "v3"}
        self.write("quaydeck.yaml", "quaydecks: [sub/a.yaml, sub/b.yaml]\n")
        for size in ("1", "2"):
            for name, chart in (("a", "db"), ("b", "web")):
                self.write(f"sub/{name}.yaml", f"releases: [{{name: {name}, chart: ../charts/"
                           f"{chart}, values: [{{s: {size}}}]}}]\n")
            code, out, err = self.run_qd("sync", helm="stand-in", env=env)
            self.assertEqual(code, 0, out + err)
        self.reset_calls()
        code, out, err = self.run_qd("rollback", helm="stand-in", env=env)
        self.assertEqual(code, 0, out + err)
        self.assertEqual(self.calls(), [["rollback", "b"], ["rollback", "a"]])


if __name__ == "__main__":
    harness.main()
