"""Careful handling at the edges: unsafe names and texts refused, secrets kept
out of the logs, failures reported instead of swallowed."""

import os

import harness
from release_helpers import ReleaseTest, plain_releases


class HelmBinary(ReleaseTest):
    def test_relative_path_is_taken_from_the_start_directory(self):
        self.fake_helm()  # ../bin/helm, seen from the work directory
        self.write("deep/er/quaydeck.yaml", plain_releases("web"))
        code, out, err = self.run_qd("--helm-binary", "../bin/helm", "--file",
                                     "deep/er/quaydeck.yaml", "charts")
        self.assertEqual((code, err), (0, ""), out)
        calls = self.helm_calls()
        self.assertEqual([c["args"][:3] for c in calls], [["upgrade", "--install", "--reset-values"]])
        # Helm still runs in the state file's directory
        self.assertEqual(calls[0]["cwd"], os.path.join(self.work, "deep/er"))


class ApplyStatusCheck(ReleaseTest):
    def test_failed_check_of_an_unwanted_release_is_reported_with_its_name(self):
        self.write("quaydeck.yaml", """\
            releases:
            - name: a
              chart: stable/a
            - name: c
              chart: stable/c
              installed: false
            """)
        code, out, err = self.run_qd("apply", "--skip-deps", helm="stand-in",
                                     env={"HELM_STAND_IN_FAIL": "status:c=3"})
        self.assertEqual((code, err), (1, "exit status 3\n"), out)
        self.assertIn('err: release "c" in "quaydeck.yaml" failed: exit status 3\n', out)
        self.assertNotIn("upgrade", [c[0] for c in self.calls()])


if __name__ == "__main__":
    harness.main()
