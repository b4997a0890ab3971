"""Faults from outside the tool: a Helm that is missing, killed or very
talkative, files that cannot be read, decryptions that fail, a temporary
directory that cannot take files. Each ends in a clear error and the exit code
the rules give, with no crash, no hang, and nothing of ours left in TMPDIR or
next to the secrets files (the harness checks TMPDIR after every test)."""

import base64
import os
import shutil
import signal
import subprocess
import tempfile

import harness
import test_signals
from release_helpers import ReleaseTest

NOBODY = 65534

# A release with a values file, inline values and a secrets file: every kind
# of temporary file is made before Helm runs.
WEB = """\
releases:
- name: web
  chart: {chart}
  values: [values/web.yaml, {{replicas: 2}}]
  secrets: [secrets/web.yaml]
"""


def encrypted(text):
    """A secrets file as the stand-in's plug-in encrypts it."""
    return "#stand-in-encrypted\n" + base64.b64encode(text.encode()).decode() + "\n"


def noise_fill_chars(size):
    """How many fill characters the stand-in's noise of `size` bytes on one
    stream holds: 4 KiB writes of 80-column lines, each write ending in a line
    feed (a line's tail when it does not end on a line)."""
    total = 0
    while size > 0:
        chunk = min(size, 4096)
        total += chunk // 80 * 79 + max(chunk % 80 - 1, 0)
        size -= chunk
    return total


class FaultTest(ReleaseTest):
    def setUp(self):
        super().setUp()
        # A working "helm" on PATH, which a run that names another program never uses.
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        os.symlink(harness.HELM_STAND_IN, os.path.join(self.bin, "helm"))
        self.path = self.bin + os.pathsep + os.environ.get("PATH", "")
        self.chart("charts/web")
        self.write("values/web.yaml", "color: blue\n")
        self.write("secrets/web.yaml", encrypted("token: s3cr3t\n"))

    def state(self, chart="./charts/web"):
        self.write("quaydeck.yaml", WEB.format(chart=chart))

    def qd(self, *args, env=None, helm="stand-in"):
        return self.run_qd(*args, helm=helm, env={"PATH": self.path, **(env or {})})

    def dec_files(self):
        """Decrypted copies the plug-in left next to any input in the tree."""
        return [os.path.join(d, f) for d, _, fs in os.walk(self.work) for f in fs if f.endswith(".dec")]

    def assertFailsWith(self, result, code, message):
        code_got, out, err = result
        self.assertEqual(code_got, code, out + err)
        self.assertIn(message, err)
        self.assertEqual(self.dec_files(), [])


class HelmMissing(FaultTest):
    def test_start_error_exits_1(self):
        self.state()
        empty_bin = os.path.join(self.root, "empty-bin")
        os.makedirs(empty_bin)
        missing = os.path.join(self.root, "no-such-helm")
        cases = [
            # (how helm is missing, --helm-binary, PATH, message)
            ("--helm-binary names a missing program", missing, self.path,
             f"fork/exec {missing}: no such file or directory"),
            ("helm is not on PATH", None, empty_bin,
             'exec: "helm": executable file not found in $PATH'),
        ]
        # secrets: the release's secrets file goes first and cannot be decrypted;
        # diff: a diff that cannot start is a DiffError without a code, so 1.
        for label, binary, path, msg in cases:
            for cmd in ("sync", "diff", "template", "status"):
                with self.subTest(label, cmd=cmd):
                    self.assertFailsWith(
                        self.run_qd(cmd, helm=binary, env={"PATH": path}), 1, msg)

    def test_environment_secrets_use_the_helm_binary(self):
        # Environment secrets are decrypted by the --helm-binary program like
        # everything else: a failing "helm" on PATH is never run, and the
        # environment is decrypted once although the state file renders twice.
        failing = os.path.join(self.root, "failing-bin")
        os.makedirs(failing)
        self.write(os.path.join(failing, "helm"), "#!/bin/sh\necho wrong helm >&2\nexit 3\n")
        os.chmod(os.path.join(failing, "helm"), 0o755)
        self.write("env.yaml", encrypted("k: v\n"))
        self.write("quaydeck.yaml", "environments:\n  default:\n    secrets: [env.yaml]\n"
                   + WEB.format(chart="./charts/web"))
        code, out, err = self.run_qd("sync", helm="stand-in",
                                     env={"PATH": failing + os.pathsep + os.environ["PATH"]})
        self.assertEqual(code, 0, out + err)
        self.assertNotIn("wrong helm", out + err)
        decrypted = [c for c in self.calls() if c[:2] == ["secrets", "dec"]]
        self.assertEqual(decrypted, [["secrets", "dec", "WORK/env.yaml"],
                                     ["secrets", "dec", "WORK/secrets/web.yaml"]])
        self.assertEqual(self.dec_files(), [])


class HelmKilled(FaultTest):
    def test_exit_code_of_a_signal_ended_helm(self):
        self.state()
        # A failing sync, status, delete or test is a ReleaseError (1); diff,
        # template and lint pass the process-exit error on, and a signal
        # counts as -1 (255).
        cases = [
            ("sync", "upgrade", 9, 1, "signal: killed"),
            ("sync", "secrets", 15, 1, "signal: terminated"),
            ("status", "status", 9, 1, "signal: killed"),
            ("delete", "delete", 9, 1, "signal: killed"),
            ("test", "test", 15, 1, "signal: terminated"),
            ("diff", "diff", 9, 255, "signal: killed"),
            ("apply", "diff", 15, 255, "signal: terminated"),
            ("template", "template", 9, 255, "signal: killed"),
            ("lint", "lint", 15, 255, "signal: terminated"),
        ]
        for cmd, word, sig, code, msg in cases:
            with self.subTest(cmd=cmd, killed=word):
                self.assertFailsWith(self.qd(cmd, env={"HELM_STAND_IN_KILL": f"{word}={sig}"}),
                                     code, msg)
                self.assertEqual(os.listdir(self.tmp), [])

    def test_killed_chart_download_passes_the_signal_on(self):
        self.tree({"repo/web/Chart.yaml": "name: web\nversion: 0.1.0\n"})
        self.write("quaydeck.yaml", "repositories:\n- name: local\n  url: ./repo\n"
                   + WEB.format(chart="local/web"))
        for cmd in ("template", "lint"):
            with self.subTest(cmd=cmd):
                self.assertFailsWith(self.qd(cmd, env={"HELM_STAND_IN_KILL": "fetch=9"}),
                                     255, "signal: killed")


class HelmNoise(FaultTest):
    def test_tens_of_megabytes_on_both_streams(self):
        size = 16 << 20
        self.write("quaydeck.yaml", "releases:\n"
                   "- {name: a, chart: ./charts/web}\n- {name: b, chart: ./charts/web}\n")
        code, out, err = self.qd("sync", env={"HELM_STAND_IN_NOISE": f"upgrade={size}"})
        self.assertEqual((code, err), (0, ""))
        # Both runs' output, both streams, shown whole.
        for fill in "oe":
            shown = sum(len(l) for l in out.splitlines() if l and set(l) == {fill})
            self.assertEqual(shown, 2 * noise_fill_chars(size), fill)
        self.assertEqual(out.count('Release "a"'), 1)
        self.assertEqual(out.count('Release "b"'), 1)


class Unreadable(FaultTest):
    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run quaydeck as an unprivileged user")
        # Everything readable by the unprivileged user; TMPDIR and the
        # stand-in's files writable by it.
        for d in (self.root, self.work, self.bin):
            os.chmod(d, 0o755)
        open(self.helm_log, "a").close()
        for p in (self.tmp, self.helm_home, self.helm_log):
            os.chown(p, NOBODY, NOBODY)
        for d, dirs, files in os.walk(self.work):
            for n in dirs:
                os.chmod(os.path.join(d, n), 0o755)
            for n in files:
                os.chmod(os.path.join(d, n), 0o644)
        # Copies the user can run wherever the build lies.
        self.quaydeck, self.stand_in = harness.reachable_copies(os.path.join(self.root, "progs"))
        os.remove(os.path.join(self.bin, "helm"))
        os.symlink(self.stand_in, os.path.join(self.bin, "helm"))

    def as_nobody(self, argv):
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + argv

    def run_nobody(self, *args):
        argv = self.as_nobody([self.quaydeck, "--helm-binary", self.stand_in, *args])
        p = subprocess.run(argv, cwd=self.work, env=self.env({"PATH": self.path}),
                           capture_output=True, text=True, timeout=120)
        return p.returncode, p.stdout, p.stderr

    def test_file_without_read_permission(self):
        self.write("env.yaml", "k: v\n")
        self.write("quaydeck.yaml", "environments:\n  default:\n    values: [env.yaml]\n"
                   + WEB.format(chart="./charts/web"))
        cases = [
            ("values/web.yaml", 'failed to render values files "values/web.yaml": '),
            ("env.yaml", 'failed to load environment values file "env.yaml": '),
            # the plug-in cannot read it and fails; we pass its failure on
            ("secrets/web.yaml", "exit status 1"),
        ]
        for rel, msg in cases:
            with self.subTest(rel):
                path = os.path.join(self.work, rel)
                os.chmod(path, 0)
                try:
                    code, out, err = self.run_nobody("sync")
                finally:
                    os.chmod(path, 0o644)
                self.assertFailsWith((code, out, err), 1, msg)
                self.assertNotIn("upgrade", [c[0] for c in self.calls()])
                if rel != "secrets/web.yaml":
                    self.assertIn("permission denied", err)


class Secrets(FaultTest):
    def test_missing_secrets_file(self):
        cases = [
            ("release", WEB.format(chart="./charts/web").replace("secrets/web.yaml", "secrets/gone.yaml"),
             f"stat {self.work}/secrets/gone.yaml: no such file or directory"),
            ("environment", "environments:\n  default:\n    secrets: [gone.yaml]\n"
             + WEB.format(chart="./charts/web"),
             f"stat {self.work}/gone.yaml: no such file or directory"),
        ]
        for label, state, msg in cases:
            with self.subTest(label):
                self.write("quaydeck.yaml", state)
                self.assertFailsWith(self.qd("sync"), 1, msg)
                self.assertEqual([c for c in self.calls() if c[0] in ("secrets", "upgrade")], [])

    def test_decryption_failing_half_way(self):
        # Two secrets files: the first decrypts, the second fails. The first
        # one's decrypted copy must go too.
        self.write("secrets/second.yaml", encrypted("other: x\n"))
        second = os.path.join(self.work, "secrets/second.yaml")
        release = WEB.format(chart="./charts/web").replace(
            "secrets: [secrets/web.yaml]", "secrets: [secrets/web.yaml, secrets/second.yaml]")
        env_state = ("environments:\n  default:\n    secrets: [secrets/web.yaml, secrets/second.yaml]\n"
                     + WEB.format(chart="./charts/web").replace("  secrets: [secrets/web.yaml]\n", ""))
        faults = [
            ({"HELM_STAND_IN_FAIL": f"secrets:{second}=1"}, "exit status 1"),
            ({"HELM_STAND_IN_KILL": f"secrets:{second}=9"}, "signal: killed"),
        ]
        for label, state in (("release", release), ("environment", env_state)):
            for fault, msg in faults:
                with self.subTest(label, fault=fault):
                    self.write("quaydeck.yaml", state)
                    open(self.helm_log, "w").close()
                    self.assertFailsWith(self.qd("sync", env=fault), 1, msg)
                    decs = [c for c in self.calls() if c[:2] == ["secrets", "dec"]]
                    self.assertEqual(decs[-1], ["secrets", "dec", "WORK/secrets/second.yaml"])
                    self.assertNotIn("upgrade", [c[0] for c in self.calls()])
                    self.assertEqual(os.listdir(self.tmp), [])


class TempDirFaults(FaultTest):
    def cases(self, tmpdir):
        """(label, state, command, message) for a TMPDIR that takes no files."""
        inline = "releases:\n- name: web\n  chart: ./charts/web\n  values: [{replicas: 2}]\n"
        secrets = "releases:\n- name: web\n  chart: ./charts/web\n  secrets: [secrets/web.yaml]\n"
        env_secrets = ("environments:\n  default:\n    secrets: [secrets/web.yaml]\n"
                       "releases:\n- name: web\n  chart: ./charts/web\n")
        # Decrypted secrets never go through TMPDIR: they do not care.
        return [
            ("inline values", inline, "sync", f"open {tmpdir}/values*: not a directory"),
            ("release secrets", secrets, "sync", None),
            ("environment secrets", env_secrets, "sync", None),
            ("chart downloads", inline, "template", f"mkdir {tmpdir}/charts*: not a directory"),
        ]

    def test_tmpdir_that_is_a_regular_file(self):
        tmpdir = os.path.join(self.root, "tmp-is-a-file")
        open(tmpdir, "w").close()
        for label, state, cmd, msg in self.cases(tmpdir):
            with self.subTest(label):
                self.write("quaydeck.yaml", state)
                self.reset_calls()
                result = self.qd(cmd, env={"TMPDIR": tmpdir})
                if msg is None:
                    self.assertEqual(result[0], 0, result[1] + result[2])
                    self.assertIn("upgrade", [c[0] for c in self.calls()])
                    continue
                self.assertFailsWith(result, 1, msg)
                self.assertNotIn("upgrade", [c[0] for c in self.calls()])

    def test_tmpdir_on_a_full_filesystem(self):
        full = tempfile.mkdtemp(prefix="qd-full-", dir=self.root)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small tmpfs here: " + mounted.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", full], check=True)
        big = "blob: " + "x" * (256 << 10) + "\n"
        self.write("values/big.yaml", big)
        self.write("secrets/big.yaml", encrypted(big))
        cases = [  # a decrypted secret is kept in memory, never in TMPDIR
            ("values file", "values: [values/big.yaml]", False),
            ("secrets file", "secrets: [secrets/big.yaml]", True),
        ]
        for label, entry, fits in cases:
            with self.subTest(label):
                self.write("quaydeck.yaml",
                           f"releases:\n- name: web\n  chart: ./charts/web\n  {entry}\n")
                self.reset_calls()
                result = self.qd("sync", env={"TMPDIR": full})
                self.assertEqual(os.listdir(full), [], "partial temporary file left")
                if fits:
                    self.assertEqual(result[0], 0, result[1] + result[2])
                    continue
                self.assertFailsWith(result, 1, "no space left on device")
                self.assertNotIn("upgrade", [c[0] for c in self.calls()])


class SignalsAtEveryStage(FaultTest):
    """An interrupt or termination while Helm is busy at some stage of a
    command: the shutdown line, 130 or 143, and every temporary file, download
    directory and decrypted copy gone."""

    # Started in a group of its own, which the cleanup ends: the delayed
    # stand-in outlives the tool.
    start = test_signals.Signals.start
    end_group = test_signals.Signals.end_group
    wait_for = test_signals.Signals.wait_for

    def test_signal_while_helm_runs(self):
        self.tree({"repo/web/Chart.yaml": "name: web\nversion: 0.1.0\n"})
        self.write("quaydeck.yaml", "repositories:\n- name: local\n  url: ./repo\n"
                   + WEB.format(chart="local/web"))
        cases = [  # (command, the Helm command it is held in)
            ("sync", "repo"),
            ("sync", "secrets"),
            ("diff", "diff"),
            ("apply", "diff"),
            ("apply", "upgrade"),
            ("template", "fetch"),
            ("template", "template"),
        ]
        signals = [(signal.SIGINT, 130, "interrupt"), (signal.SIGTERM, 143, "terminated")]
        for cmd, word in cases:
            for sig, code, name in signals:
                with self.subTest(cmd=cmd, held_in=word, sig=name):
                    open(self.helm_log, "w").close()
                    p = self.start(cmd, env={"PATH": self.path, "HELM_STAND_IN_DELAY": f"{word}=30"})
                    self.wait_for(lambda: any(c[0] == word for c in self.calls()), word)
                    if word != "repo":  # values files or the download directory exist by now
                        self.assertNotEqual(os.listdir(self.tmp), [])
                    p.send_signal(sig)
                    out, err = p.communicate(timeout=30)
                    self.assertEqual(p.returncode, code, out + err)
                    self.assertTrue(out.endswith(f"err: Received [{name}] to shutdown \n"), out)
                    self.assertEqual(os.listdir(self.tmp), [])
                    self.assertEqual(self.dec_files(), [])
                    self.end_group(p)


if __name__ == "__main__":
    harness.main()
