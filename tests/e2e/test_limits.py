"""Under a process limit (as shared CI runners and containers set) the tool
either completes or fails cleanly with status 1, naming what could not be
started; it never ends by a signal, and leaves no temporary file and no
decrypted copy behind."""

import glob
import json
import os
import shutil
import subprocess
import time

import harness
from release_helpers import ReleaseTest

RELEASES = 50


def state():
    """Releases with values and secrets, environment secrets, a template that
    runs a command, and hooks: every kind of child the tool starts."""
    exec_ = '{{ exec "true" (list) }}'
    hooks = ("  hooks:\n  - events: [prepare, cleanup]\n    command: sh\n"
             "    args: ['-c', 'true']\n")
    return ("environments:\n  default:\n    secrets: [env-secrets.yaml]\n"
            "releases:\n" + "".join(
                f"- name: r{i}{exec_ if i == 0 else ''}\n  chart: stable/r{i}\n"
                f"  values: [{{replicas: {i}}}]\n  secrets: [s{i}.yaml]\n"
                + (hooks if i % 10 == 0 else "") for i in range(RELEASES)))


class ProcessLimits(ReleaseTest):
    def setUp(self):
        super().setUp()
        # The limit binds only an unprivileged user; root is exempt from it.
        if os.geteuid() != 0:
            self.skipTest("needs root to run the tool as an unprivileged user")
        for tool in ("prlimit", "setpriv"):
            if shutil.which(tool) is None:
                self.skipTest(f"{tool} is not installed")
        # A user id of this test's own (no account needed): the limit counts
        # every process of the user, and no other process may share them.
        self.uid = 60000 + os.getpid() % 5000
        self.tree({"quaydeck.yaml": state(), "env-secrets.yaml": "region: eu\n",
                   **{f"s{i}.yaml": f"token: t{i}\n" for i in range(RELEASES)}})
        # Copies the user can run wherever the build lies; helm on PATH too.
        bindir = os.path.join(self.root, "bin")
        self.quaydeck, self.stand_in = harness.reachable_copies(bindir)
        os.symlink(self.stand_in, os.path.join(bindir, "helm"))
        self.path = bindir + os.pathsep + os.environ["PATH"]
        os.chmod(self.root, 0o755)
        for d, _, files in os.walk(self.root):
            for p in [d] + [os.path.join(d, f) for f in files]:
                os.lchown(p, self.uid, self.uid)

    def processes_of_uid(self):
        pids = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/status") as f:
                    uid = next(l for l in f if l.startswith("Uid:")).split()[1]
            except (OSError, StopIteration):
                continue
            if int(uid) == self.uid:
                pids.append(pid)
        return pids

    def run_limited(self, nproc, *args, sync_args=(), env=None):
        # The limit counts every process of the user, the last run's exiting
        # children too: start from none, or even the tool's own start fails.
        # Generous: on a loaded machine the last run's processes take a while to go.
        deadline = time.monotonic() + 60
        while self.processes_of_uid() and time.monotonic() < deadline:
            time.sleep(0.05)
        argv = ["prlimit", f"--nproc={nproc}:{nproc}", "setpriv",
                f"--reuid={self.uid}", f"--regid={self.uid}", "--clear-groups",
                self.quaydeck, "--helm-binary", self.stand_in, *args, "sync", *sync_args]
        # The leak checker of an address-sanitizer build needs a task of its
        # own at exit, which the limit denies to the tool and the stand-in alike.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        env = self.env({"PATH": self.path, "ASAN_OPTIONS": asan, **(env or {})})
        p = subprocess.run(argv, cwd=self.work, env=env,
                           capture_output=True, text=True, timeout=300)
        return p.returncode, p.stdout, p.stderr

    def test_exit_one_or_a_complete_run_and_nothing_left(self):
        outcomes = set()
        for nproc in (1, 2, 3, 4, 6, 10, 20, 40, 80, 400):
            with self.subTest(nproc=nproc):
                code, out, err = self.run_limited(nproc)
                if code == 126 and "setpriv: failed to execute" in err:
                    continue  # the limit left no room to start the tool at all
                self.assertIn(code, (0, 1), out + err)
                if code == 1:
                    self.assertIn("resource temporarily unavailable", out + err)
                    self.assertNotIn("terminate called", err)
                outcomes.add(code)
                self.assertEqual(os.listdir(self.tmp), [])
                self.assertEqual(glob.glob(os.path.join(self.work, "*.dec")), [])
        self.assertIn(1, outcomes, "no limit was tight enough to fail the run")
        self.assertIn(0, outcomes, "no limit let the run complete")


class NoThreadAtAll(ProcessLimits):
    def test_a_report_tells_why_nothing_ran(self):
        # With room for the tool's own process only, the signal watcher
        # cannot start: nothing runs, and the report asked for says why.
        report = os.path.join(self.tmp, "..", "report.json")
        code, out, err = self.run_limited(1, "--report", report)
        self.assertEqual(code, 1, out + err)
        self.assertIn("cannot start the signal watcher thread: resource temporarily unavailable", err)
        self.assertTrue(os.path.exists(report), out + err)
        with open(report) as f:
            doc = json.load(f)
        self.assertEqual(doc["exitCode"], 1)
        self.assertEqual(doc["helmRuns"], [])

    test_exit_one_or_a_complete_run_and_nothing_left = None


if __name__ == "__main__":
    harness.main()
