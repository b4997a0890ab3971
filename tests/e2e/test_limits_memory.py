"""Running out of memory outside template rendering (here: Helm printing far
more than fits under an address-space limit) is an ordinary error: status 1
with a message, the other releases done, the temporary files removed and the
report written; the process never aborts."""

import json
import os
import shutil
import subprocess

import harness
from test_template_memory import skip_without_address_space_limit

AS_LIMIT = 1 << 30
NOISE = 300_000_000  # bytes on standard output and as many on standard error

STATE = """\
repositories:
- name: stable
  url: https://charts.example.com/stable
releases:
- name: loud
  chart: stable/loud
  values: [{replicas: 2}]
- name: quiet
  chart: stable/quiet
  values: [{replicas: 1}]
"""


class OutOfMemory(harness.QuaydeckTest):
    def setUp(self):
        super().setUp()
        skip_without_address_space_limit(self)
        self.write("quaydeck.yaml", STATE)

    def run_limited(self, noise):
        report = os.path.join(self.root, "report.json")
        argv = ["prlimit", f"--as={AS_LIMIT}", harness.QUAYDECK, "--helm-binary", harness.HELM_STAND_IN,
                "sync", "--report", report]
        p = subprocess.run(argv, cwd=self.work, env=self.env({"HELM_STAND_IN_NOISE": noise}),
                           capture_output=True, text=True, timeout=120)
        with open(report) as f:
            return p.returncode, p.stdout, p.stderr, json.load(f)

    def installed(self, name):
        return os.path.exists(os.path.join(self.helm_home, "releases", name, "spec"))

    def test_out_of_memory_fails_the_run_as_an_error(self):
        cases = [  # where Helm floods the tool, the message, is the other release installed
            # a release's work on the pool: that release fails, the other goes on
            (f"upgrade:loud={NOISE}", "out of memory while working on a release: its operation "
                                      "was not done", True),
            # the repositories, on the main thread before any release
            (f"repo={NOISE}", "out of memory", False),
        ]
        for noise, message, others in cases:
            with self.subTest(noise=noise):
                shutil.rmtree(self.helm_home)
                os.makedirs(self.helm_home)
                code, out, err, report = self.run_limited(noise)
                self.assertEqual(code, 1, err[-500:])
                self.assertEqual(err.strip().splitlines()[-1], message)
                self.assertNotIn("terminate called", err)
                self.assertEqual(self.installed("quiet"), others)
                self.assertEqual(report["exitCode"], 1)
                self.assertEqual(os.listdir(self.tmp), [])


if __name__ == "__main__":
    harness.main()
