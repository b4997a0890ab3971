"""Shutdown on an interrupt or termination signal: the signal reaches every
child, no Helm run starts after it, and nothing is left behind: no process,
no temporary file, no decrypted copy, not even of a decryption in flight."""

import glob
import os
import signal
import subprocess
import time

import harness
from release_helpers import ReleaseTest


def releases_with_secrets(n):
    return "releases:\n" + "".join(
        f"- name: r{i}\n  chart: stable/r{i}\n  values: [{{replicas: {i}}}]\n"
        f"  secrets: [s{i}.yaml]\n" for i in range(n))


# A helm whose decryption is slow, and which, when signalled in the middle of
# it, still writes the clear-text copy before it ends (as a plug-in killed
# half-way may). Everything else goes to the stand-in.
SLOW_DECRYPTION = """#!/bin/sh
if [ "$1" = secrets ]; then
  trap 'cp "$3" "$3.dec"; exit 1' INT TERM
  touch "$3.started"
  sleep 30 & wait
  exit 0
fi
exec "$STAND_IN" "$@"
"""


def session_members(sid):
    """The processes of session sid that still run (zombies left to an
    adoptive parent that does not reap them do not count)."""
    found = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                text = f.read()
        except OSError:
            continue
        fields = text[text.rindex(")") + 2:].split()
        if int(fields[3]) == sid and fields[0] != "Z":
            found.append(text)
    return found


class SignalShutdown(ReleaseTest):
    def start(self, *args, env=None, helm=None):
        """Starts quaydeck as the leader of a session of its own, so that
        every process it starts can be found by that session afterwards."""
        argv = [harness.QUAYDECK, "--helm-binary", helm or harness.HELM_STAND_IN, *args]
        p = subprocess.Popen(argv, cwd=self.work, env=self.env(env), start_new_session=True,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.end_session, p)
        return p

    def end_session(self, p):
        if p.poll() is None:
            p.kill()
        p.wait()
        for text in session_members(p.pid):
            os.kill(int(text.split()[0]), signal.SIGKILL)

    def wait_for(self, cond, what):
        deadline = time.monotonic() + 30
        while not cond():
            self.assertLess(time.monotonic(), deadline, "timed out waiting for " + what)
            time.sleep(0.02)

    def upgrades(self):
        return [c for c in self.helm_calls() if c["args"][0] == "upgrade"]

    def assert_nothing_left(self, p):
        self.assertEqual(session_members(p.pid), [], "a process of ours survived")
        self.assertEqual(os.listdir(self.tmp), [])
        self.assertEqual(glob.glob(os.path.join(self.work, "**", "*.dec"), recursive=True), [])

    def test_no_helm_run_starts_after_the_signal_and_none_survives(self):
        cases = [  # (signal, exit code, its name, sent to the whole group as a terminal does)
            (signal.SIGTERM, 143, "terminated", False),
            (signal.SIGINT, 130, "interrupt", True),
        ]
        for sig, want, name, group in cases:
            with self.subTest(sig=sig, group=group):
                self.setUp()
                self.tree({"quaydeck.yaml": releases_with_secrets(6),
                           **{f"s{i}.yaml": f"token: t{i}\n" for i in range(6)}})
                p = self.start("sync", "--concurrency", "2",
                               env={"HELM_STAND_IN_DELAY": "upgrade=30"})
                self.wait_for(lambda: len(self.upgrades()) == 2, "two upgrades to start")
                if group:
                    os.killpg(p.pid, sig)
                else:
                    p.send_signal(sig)
                out, err = p.communicate(timeout=30)
                self.assertEqual(p.returncode, want, out + err)
                self.assertTrue(out.endswith(f"err: Received [{name}] to shutdown \n"), out)
                time.sleep(0.3)  # a worker that got away would have started its run by now
                self.assertEqual(len(self.upgrades()), 2, "a helm run started after the signal")
                self.assert_nothing_left(p)

    def test_a_decryption_in_flight_leaves_no_clear_text(self):
        bindir = os.path.join(self.root, "bin")
        os.makedirs(bindir)
        helm = os.path.join(bindir, "helm")
        with open(helm, "w") as f:
            f.write(SLOW_DECRYPTION)
        os.chmod(helm, 0o755)
        env = {"STAND_IN": harness.HELM_STAND_IN, "PATH": bindir + os.pathsep + os.environ["PATH"]}
        release = "releases:\n- name: web\n  chart: stable/web\n  secrets: [s.yaml]\n"
        environment = ("environments:\n  default:\n    secrets: [s.yaml]\n"
                       "releases:\n- name: web\n  chart: stable/web\n")
        cases = [  # (secrets of, state, exit code): before the state is loaded a signal kills
            ("release", release, 143),
            ("environment", environment, -signal.SIGTERM),
        ]
        for kind, state, want in cases:
            with self.subTest(kind=kind):
                self.setUp()
                self.tree({"quaydeck.yaml": state, "s.yaml": "token: s3cret\n"})
                p = self.start("sync", env=env, helm=helm)
                started = os.path.join(self.work, "s.yaml.started")
                self.wait_for(lambda: os.path.exists(started), "the decryption to start")
                os.remove(started)
                p.send_signal(signal.SIGTERM)
                out, err = p.communicate(timeout=30)
                self.assertEqual(p.returncode, want, out + err)
                self.assert_nothing_left(p)
                self.assertEqual(self.upgrades(), [])

    def test_a_lost_temporary_file_is_reported_on_both_ways_out(self):
        for way in ("end of the run", "signal"):
            with self.subTest(way=way):
                self.setUp()
                self.write("quaydeck.yaml", "releases:\n- name: web\n  chart: stable/web\n"
                                            "  values: [{replicas: 2}]\n")
                delay = "2" if way == "end of the run" else "30"
                p = self.start("sync", env={"HELM_STAND_IN_DELAY": f"upgrade={delay}"})
                self.wait_for(lambda: len(self.upgrades()) == 1, "the upgrade to start")
                [values] = os.listdir(self.tmp)
                os.remove(os.path.join(self.tmp, values))  # behind the tool's back
                if way == "signal":
                    p.send_signal(signal.SIGINT)
                out, err = p.communicate(timeout=30)
                self.assertNotEqual(p.returncode, 0, out + err)
                self.assertIn(f"err: remove {self.tmp}/{values}: no such file or directory\n", out)
                self.assert_nothing_left(p)


if __name__ == "__main__":
    harness.main()
