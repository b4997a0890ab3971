"""Global options written after the command work as they do before it, for
every global option no option of the command shares a name with."""

import os

import harness

STATE = """\
environments:
  staging:
    values: [staging.yaml]
releases:
- name: front
  chart: stable/nginx
  labels: {tier: frontend}
  namespace: '{{ .Environment.Values.ns }}'
- name: back
  chart: stable/api
  labels: {tier: backend}
"""


class OptionsAfterTheCommand(harness.QuaydeckTest):
    def setUp(self):
        super().setUp()
        self.write("quaydeck.yaml", STATE)
        self.write("staging.yaml", "ns: web\n")

    def calls_of(self, *args):
        if os.path.exists(self.helm_log):
            os.remove(self.helm_log)
        code, out, err = self.run_qd(*args)
        return code, out, err, [c["args"] for c in self.helm_calls()]

    def test_each_placement_runs_the_same_helm_commands(self):
        stand_in = harness.HELM_STAND_IN
        before = self.calls_of("--helm-binary", stand_in, "-e", "staging", "-l", "tier=frontend",
                               "--log-level", "warn", "sync")
        self.assertEqual(before[0], 0, before[2])
        self.assertEqual([c[:4] for c in before[3]],
                         [["upgrade", "--install", "--reset-values", "front"]])
        for args in (["-e", "staging", "sync", "-l", "tier=frontend", "--helm-binary", stand_in,
                      "--log-level=warn"],
                     ["sync", "--selector=tier=frontend", "--environment", "staging", "-b",
                      stand_in, "-q", "--concurrency", "1"]):
            with self.subTest(args=args):
                self.assertEqual(self.calls_of(*args), before)

    def test_file_after_the_command(self):
        code, _, err = self.run_qd("sync", "--file", "missing.yaml")
        self.assertEqual((code, err), (1, "specified state file missing.yaml is not found\n"))

    def test_a_line_that_fails_to_parse_takes_none_of_them(self):
        # --file is not applied: the failure is the unknown option's, not the missing file's.
        code, out, err = self.run_qd("sync", "--file", "missing.yaml", "--nope")
        self.assertEqual((code, err), (3, "flag provided but not defined: -nope\n"))
        self.assertTrue(out.startswith("Incorrect Usage.\n\nNAME:\n   quaydeck sync -"), out)
        self.assertEqual(self.helm_calls(), [])


if __name__ == "__main__":
    harness.main()
