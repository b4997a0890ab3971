"""Careful handling at the edges: unsafe names and texts refused, secrets kept
out of the logs, failures reported instead of swallowed."""

import os
import subprocess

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


NUL_REFUSED = "a text holding a NUL byte cannot be passed on to Helm or written to a file"
OPTION_REFUSED = 'begins with "-", which Helm would read as an option'


class UnsafeTexts(ReleaseTest):
    def test_refused_before_helm_runs(self):
        web = "releases:\n- name: web\n  chart: stable/web\n"
        cases = [
            # (state file, command, error)
            ('releases:\n- name: "prod\\0-canary"\n  chart: stable/a\n', ["delete", "--purge"],
             "failed to read quaydeck.yaml: releases[0].name: " + NUL_REFUSED),
            (web + '  set:\n  - name: a\n    value: "x\\0y"\n', ["sync"],
             "failed to read quaydeck.yaml: releases[0].set[0].value: " + NUL_REFUSED),
            (web + '  values:\n  - {a: {b: "x\\0y"}}\n', ["sync"],
             "failed to read quaydeck.yaml: releases[0].values[0].a.b: " + NUL_REFUSED),
            ('helmDefaults:\n  args: ["--x=\\0"]\n' + web, ["sync"],
             "failed to read quaydeck.yaml: helmDefaults.args[0]: " + NUL_REFUSED),
            ('repositories:\n- name: r\n  url: https://h\n  password: "p\\0w"\n' + web, ["repos"],
             "failed to read quaydeck.yaml: repositories[0].password: " + NUL_REFUSED),
            # a release template that renders one
            (web.replace("stable/web", "'{{`{{ printf \"x%c\" 0 }}`}}'"), ["sync"],
             'failed executing release templates in "quaydeck.yaml": releases[0].chart: ' + NUL_REFUSED),
            # names that Helm would take for options
            ('releases:\n- name: --dry-run\n  chart: stable/a\n', ["sync"],
             'failed to read quaydeck.yaml: release "--dry-run": name "--dry-run" ' + OPTION_REFUSED),
            (web.replace("stable/web", "-x"), ["diff"],
             'failed to read quaydeck.yaml: release "web": chart "-x" ' + OPTION_REFUSED),
            (web.replace("stable/web", "'{{`{{ print \"--devel\" }}`}}'"), ["template"],
             'failed executing release templates in "quaydeck.yaml": release "web": chart "--devel" '
             + OPTION_REFUSED),
            ('repositories:\n- name: -r\n  url: https://h\n' + web, ["repos"],
             'failed to read quaydeck.yaml: repository "-r": name "-r" ' + OPTION_REFUSED),
        ]
        for state, command, error in cases:
            with self.subTest(state=state):
                self.write("quaydeck.yaml", state)
                code, out, err = self.run_qd(*command, helm="stand-in")
                self.assertEqual((code, err), (1, error + "\n"), out)
                self.assertEqual(self.helm_calls(), [])

    def test_rendered_values_file_with_a_nul(self):
        self.write("quaydeck.yaml", "releases:\n- name: web\n  chart: stable/web\n"
                                    "  values: [v.yaml.gotmpl]\n")
        self.write("v.yaml.gotmpl", 'a: "{{ printf "%c" 0 }}"\n')
        code, out, err = self.run_qd("sync", "--skip-deps", helm="stand-in")
        error = 'failed to render values files "v.yaml.gotmpl": ' + NUL_REFUSED
        self.assertEqual((code, err), (1, error + "\n"), out)
        self.assertIn('err: release "web" in "quaydeck.yaml" failed: ' + error, out)
        self.assertEqual(self.helm_calls(), [])


class UrlPasswords(ReleaseTest):
    def test_never_printed_by_the_tool(self):
        self.write("quaydeck.yaml", """\
            repositories:
            - name: r
              url: https://bob:PASS@charts.example.com/stable
            """)
        for level in ("info", "debug"):
            with self.subTest(level=level):
                code, out, err = self.run_qd("--log-level", level, "repos", helm="stand-in")
                self.assertEqual((code, err), (0, ""), out)
                self.assertNotIn("PASS", out)
                self.assertIn("Adding repo r https://bob:********@charts.example.com/stable\n", out)
                if level == "debug":  # the trace and the rendering dump too
                    self.assertIn(" repo add r https://bob:********@charts.example.com/stable\n", out)
                    self.assertIn("url: https://bob:********@charts.example.com/stable\n", out)
        # Helm itself was handed the real URL
        self.assertIn("https://bob:PASS@charts.example.com/stable", self.helm_calls()[0]["args"])

    def test_masked_in_errors(self):
        self.write("quaydeck.yaml", '{{ fail "cannot reach oci://bob:PASS@registry.example.com" }}\n')
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual(code, 1, out + err)
        self.assertNotIn("PASS", out + err)
        self.assertIn("cannot reach oci://bob:********@registry.example.com\n", err)


class OutputWriteErrors(ReleaseTest):
    def run_to(self, stdout, *args):
        p = subprocess.run([harness.QUAYDECK, "--helm-binary", harness.HELM_STAND_IN, *args],
                           cwd=self.work, env=self.env(), stdout=stdout,
                           stderr=subprocess.PIPE, text=True, timeout=60)
        return p.returncode, p.stderr

    def test_a_full_device_fails_the_run(self):
        self.write("quaydeck.yaml", plain_releases("web"))
        self.write("web.yaml", "x: 1\n")
        for args in (["sync"], ["--help"]):
            with self.subTest(args=args), open("/dev/full", "w") as full:
                code, err = self.run_to(full, *args)
                self.assertEqual((code, err), (1, "write error: no space left on device\n"))
        # the run itself went on to the end
        self.assertEqual([c[0] for c in self.calls()][-1:], ["upgrade"])

    def test_a_reader_that_went_away_is_no_error(self):
        self.write("quaydeck.yaml", plain_releases("web"))
        r, w = os.pipe()
        os.close(r)
        with os.fdopen(w, "w") as gone:
            code, err = self.run_to(gone, "sync")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual([c[0] for c in self.calls()], ["upgrade"])


if __name__ == "__main__":
    harness.main()
