"""How Helm's output and the tool's own lines reach the terminal: the info line
before each run, Helm's captured output shown whole when the run ends, the
"err: " lines on standard output, the final error on standard error, and what
the quiet level leaves out."""

import os
import subprocess

import harness

STATE = "releases:\n- name: web\n  chart: stable/web\n"


class HelmOutput(harness.QuaydeckTest):
    def setUp(self):
        super().setUp()
        self.write("quaydeck.yaml", STATE)
        self.helm = self.fake_helm()

    def status(self, output, exit_code, *global_args):
        return self.run_qd(*global_args, "status", helm=self.helm,
                           env={"FAKE_HELM_OUTPUT": output, "FAKE_HELM_EXIT": str(exit_code)})

    def test_streams_and_levels(self):
        failed = 'release "web" failed: exit status 1'
        cases = [
            # (Helm prints, Helm exits, global options, stdout, stderr, exit code)
            ("deployed\n", 0, [], "Getting status web\ndeployed\n\n", "", 0),
            ("", 0, [], "Getting status web\n", "", 0),
            ("no line feed", 0, [], "Getting status web\nno line feed\n", "", 0),
            ("100% done %s %d %v {} {0}\n", 0, [],
             "Getting status web\n100% done %s %d %v {} {0}\n\n", "", 0),
            ("Error: boom\n", 1, [],
             f"Getting status web\nError: boom\n\nerr: {failed}\n", f"{failed}\n", 1),
            ("deployed\n", 0, ["--quiet"], "", "", 0),
            ("Error: boom\n", 1, ["--quiet"], f"err: {failed}\n", f"{failed}\n", 1),
            ("Error: boom\n", 1, ["--log-level", "error"], f"err: {failed}\n", f"{failed}\n", 1),
        ]
        for output, exit_code, opts, want_out, want_err, want_code in cases:
            with self.subTest(output=output, exit=exit_code, opts=opts):
                code, out, err = self.status(output, exit_code, *opts)
                self.assertEqual((code, out, err), (want_code, want_out, want_err))

    def test_debug_trace_hides_only_the_password(self):
        self.write("quaydeck.yaml", "repositories:\n- name: private\n  url: https://charts\n"
                   "  username: deployer\n  password: pa55-%d\n")
        code, out, err = self.run_qd("--log-level", "debug", "--kube-context", "kc", "repos",
                                     helm=self.helm)
        self.assertEqual(code, 0, out + err)
        trace = [l for l in out.splitlines() if l.startswith("exec: ")]
        self.assertEqual(len(trace), 2, out)
        self.assertRegex(trace[0], r"^exec: \S+ repo add private https://charts "
                                   r"--username deployer --password (\S+) --kube-context=kc "
                                   r"--kube-context kc$")
        self.assertNotIn("pa55", out)
        self.assertEqual(self.helm_calls()[0]["args"][7], "pa55-%d")


class GoneReader(harness.QuaydeckTest):
    def test_run_completes_when_nobody_reads_its_output(self):
        # A reader that went away (`quaydeck sync | head -1`) must not end the
        # run half-way with decrypted secrets and values files left behind.
        self.tree({"charts/web/Chart.yaml": "name: web\nversion: 0.1.0\n",
                   "secrets.yaml": "password: s3cr3t\n",
                   "quaydeck.yaml": "releases:\n- name: web\n  chart: ./charts/web\n"
                                    "  secrets: [secrets.yaml]\n  values: [{a: 1}]\n"})
        r, w = os.pipe()
        os.close(r)
        try:
            p = subprocess.run([harness.QUAYDECK, "--helm-binary", harness.HELM_STAND_IN, "sync"],
                               cwd=self.work, env=self.env(), stdout=w, stderr=subprocess.PIPE,
                               text=True, timeout=120)
        finally:
            os.close(w)
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        self.assertEqual([c["args"][0] for c in self.helm_calls()],
                         ["dependency", "secrets", "upgrade"])
        self.assertEqual(sorted(os.listdir(self.work)), ["charts", "quaydeck.yaml", "secrets.yaml"])


if __name__ == "__main__":
    harness.main()
