"""Under a process limit, a graph of releases completes wherever a serial run
does: the pool's threads count against the limit too, so the tool gives back
the room its helper threads hold and waits for its children to make room,
instead of failing a release whose Helm could not start."""

import harness
import test_limits

RELEASES, CHAINS = 20, 7


def chains():
    """RELEASES releases in CHAINS chains, each release needing the one before it."""
    out = "releases:\n"
    for i in range(RELEASES):
        out += f"- name: r{i}\n  chart: stable/r{i}\n"
        if i >= CHAINS:
            out += f"  needs: [r{i - CHAINS}]\n"
    return out


class ChainsUnderALimit(test_limits.ProcessLimits):
    def setUp(self):
        super().setUp()
        self.write("quaydeck.yaml", chains())

    def installed_count(self):
        return sum(self.installed(f"r{i}") is not None for i in range(RELEASES))

    def test_completes_wherever_a_serial_run_does(self):
        # Helm runs that overlap, as real ones do; the stand-in's home starts
        # empty for each run.
        slow = {"HELM_STAND_IN_DELAY": "upgrade=0.05"}
        completed = []
        for nproc in (5, 6, 7, 8, 10, 12, 16, 20):
            with self.subTest(nproc=nproc):
                code, out, err = self.run_limited(nproc, sync_args=["--concurrency", "1"], env=slow)
                if code != 0:
                    continue  # a serial run does not fit: nothing is promised
                for attempt in range(2):
                    code, out, err = self.run_limited(nproc, env=slow)
                    self.assertEqual(code, 0, f"attempt {attempt}: {out}{err}")
                    self.assertEqual(self.installed_count(), RELEASES)
                completed.append(nproc)
        self.assertIn(5, completed, "a serial run fits in five processes")

    test_exit_one_or_a_complete_run_and_nothing_left = None


if __name__ == "__main__":
    harness.main()
