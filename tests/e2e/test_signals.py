"""Interrupt, termination, hangup and quit signals: during a slow sync they
stop Helm, remove the temporary values files and end the run with 128+N;
before any state file is loaded they keep their default effect."""

import json
import os
import signal
import subprocess
import time

import harness
from release_helpers import ReleaseTest

STATE = """\
releases:
- name: web
  chart: stable/web
  values:
  - values.yaml
  - {replicas: 2}
  secrets: [secrets.yaml]
"""


class Signals(ReleaseTest):
    def start(self, *args, env=None):
        """Starts quaydeck in a process group of its own, so that whatever it
        leaves running can be ended with it."""
        argv = [harness.QUAYDECK, "--helm-binary", harness.HELM_STAND_IN, *args]
        p = subprocess.Popen(argv, cwd=self.work, env=self.env(env), start_new_session=True,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.end_group, p)
        return p

    def end_group(self, p):
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait()

    def wait_for(self, cond, what):
        deadline = time.monotonic() + 30
        while not cond():
            self.assertLess(time.monotonic(), deadline, "timed out waiting for " + what)
            time.sleep(0.02)

    def upgrading(self):
        return any(c["args"][0] == "upgrade" for c in self.helm_calls())

    @staticmethod
    def session_members(sid):
        """The processes still in session sid (the tool's, and its children's)."""
        pids = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == sid and fields[0] != "Z":
                pids.append(int(pid))
        return pids

    def test_signal_during_a_slow_sync(self):
        cases = [  # (signal, exit code, its name, sent to the whole group as a terminal does)
            (signal.SIGINT, 130, "interrupt", False),
            (signal.SIGTERM, 143, "terminated", False),
            (signal.SIGINT, 130, "interrupt", True),
            (signal.SIGHUP, 129, "hangup", False),
            (signal.SIGQUIT, 131, "quit", False),
        ]
        for sig, code_want, name, group in cases:
            with self.subTest(sig=sig, group=group):
                self.setUp()
                self.tree({"quaydeck.yaml": STATE, "values.yaml": "color: blue\n",
                           "secrets.yaml": "token: x\n"})
                p = self.start("sync", env={"HELM_STAND_IN_DELAY": "upgrade=30"})
                self.wait_for(self.upgrading, "the upgrade to start")
                # the release's values files are on disk while helm runs; the
                # decrypted secret is not: Helm reads it from memory
                self.assertEqual(len(os.listdir(self.tmp)), 2)
                upgrade = [c for c in self.calls() if c[0] == "upgrade"][0]
                self.assertIn("FD/secret", upgrade)
                if group:
                    os.killpg(p.pid, sig)
                else:
                    p.send_signal(sig)
                out, err = p.communicate(timeout=30)
                self.assertEqual(p.returncode, code_want, err)
                self.assertTrue(out.endswith(f"err: Received [{name}] to shutdown \n"), out)
                self.assertEqual(os.listdir(self.tmp), [])
                self.assertEqual(self.installed("web"), None)
                self.assertEqual(self.session_members(p.pid), [], "Helm still running")

    def test_the_report_lists_the_helm_runs_a_signal_cut_short(self):
        self.tree({"quaydeck.yaml": STATE, "values.yaml": "color: blue\n",
                   "secrets.yaml": "token: x\n"})
        report = os.path.join(self.root, "report.json")
        p = self.start("--report", report, "sync", env={"HELM_STAND_IN_DELAY": "upgrade=30"})
        self.wait_for(self.upgrading, "the upgrade to start")
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 143, out + err)
        with open(report) as f:
            web = json.load(f)["releases"][0]
        self.assertEqual((web["result"], web["error"]), ("failed", "interrupted"))
        runs = [(r["args"][1], r["exitStatus"]) for r in web["helmRuns"]]
        # the decryption ended on its own; the upgrade was ended by the SIGTERM passed on
        self.assertEqual(runs, [("secrets", 0), ("upgrade", 128 + signal.SIGTERM)])

    def test_signal_before_any_state_is_loaded_still_writes_the_report(self):
        self.write("quaydeck.yaml", """\
            releases:
            - name: {{ exec "sh" (list "-c" "touch started; sleep 30") }}web
              chart: stable/web
            """)
        report = os.path.join(self.root, "report.json")
        p = self.start("--report", report, "sync")
        self.wait_for(lambda: os.path.exists(os.path.join(self.work, "started")), "exec")
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, -signal.SIGTERM, out + err)
        with open(report) as f:
            doc = json.load(f)
        self.assertEqual((doc["command"], doc["exitCode"], doc["releases"]), ("sync", 143, []))

    def test_signal_before_any_state_is_loaded_keeps_its_default_effect(self):
        # exec holds the loading of the state file in its second pass
        self.write("quaydeck.yaml", """\
            releases:
            - name: {{ exec "sh" (list "-c" "touch started; sleep 30") }}web
              chart: stable/web
            """)
        p = self.start("sync")
        self.wait_for(lambda: os.path.exists(os.path.join(self.work, "started")), "exec")
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, -signal.SIGTERM, out + err)
        self.assertNotIn("Received", out)
        self.assertEqual(self.helm_calls(), [])


if __name__ == "__main__":
    harness.main()
