"""A decryption that does not succeed leaves no clear-text copy beside its
secrets file, for release and environment secrets alike, and the copy that
the plug-in writes is private to its owner while it exists."""

import base64
import glob
import os
import resource
import signal
import subprocess
import time

import harness
from release_helpers import ReleaseTest

# A helm whose secrets plug-in notes the file-mode mask it runs with, writes
# the clear-text copy through the stand-in, and then fails ($DEC_EXIT) or is
# killed ($DEC_SIGNAL) when asked to. Everything else goes to the stand-in.
HELM = """#!/bin/sh
if [ "$1" = secrets ]; then
  umask > "$3.umask"
  "$STAND_IN" "$@" || exit $?
  [ -n "$DEC_SIGNAL" ] && kill -"$DEC_SIGNAL" $$
  exit "${DEC_EXIT:-0}"
fi
umask > "$HOME/$1.umask"
exec "$STAND_IN" "$@"
"""

RELEASE = "releases:\n- name: web\n  chart: stable/web\n  secrets: [s.yaml]\n"
ENVIRONMENT = ("environments:\n  default:\n    secrets: [s.yaml]\n"
               "releases:\n- name: web\n  chart: stable/web\n")


class SecretLeftovers(ReleaseTest):
    def setUp(self):
        super().setUp()
        bindir = os.path.join(self.root, "bin")
        os.makedirs(bindir)
        self.helm = os.path.join(bindir, "helm")  # on PATH too: environment secrets use it
        with open(self.helm, "w") as f:
            f.write(HELM)
        os.chmod(self.helm, 0o755)
        self.base_env = {"STAND_IN": harness.HELM_STAND_IN, "HOME": self.root,
                         "PATH": bindir + os.pathsep + os.environ["PATH"]}

    def sync(self, state, **env):
        self.tree({"quaydeck.yaml": state, "s.yaml": "token: s3cret\n"})
        old = os.umask(0o022)
        try:
            return self.run_qd("sync", helm=self.helm, env={**self.base_env, **env})
        finally:
            os.umask(old)

    def decs(self):
        return glob.glob(os.path.join(self.work, "*.dec"))

    def test_a_failed_decryption_leaves_no_copy(self):
        for kind, state in (("release", RELEASE), ("environment", ENVIRONMENT)):
            for ending in ({"DEC_EXIT": "3"}, {"DEC_SIGNAL": "KILL"}):
                with self.subTest(kind=kind, ending=ending):
                    self.setUp()
                    code, out, err = self.sync(state, **ending)
                    self.assertNotEqual(code, 0, out + err)
                    self.assertEqual(self.decs(), [])
                    self.assertEqual(self.installed("web"), None)

    def test_the_plug_in_writes_its_copy_with_an_owner_only_mask(self):
        for kind, state in (("release", RELEASE), ("environment", ENVIRONMENT)):
            with self.subTest(kind=kind):
                self.setUp()
                code, out, err = self.sync(state)
                self.assertEqual(code, 0, out + err)
                with open(os.path.join(self.work, "s.yaml.umask")) as f:
                    self.assertEqual(f.read(), "0077\n")
                with open(os.path.join(self.root, "upgrade.umask")) as f:
                    self.assertEqual(f.read(), "0022\n", "other helm runs keep the tool's mask")
                self.assertEqual(self.decs(), [])
                self.assertNotEqual(self.installed("web"), None)


class WhateverEndsTheTool(ReleaseTest):
    """The decrypted text lives in the tool's memory and reaches Helm as
    /dev/fd/N: a crash or SIGKILL of the tool, which no clean-up can follow,
    leaves it nowhere on disk, while the Helm run it started still reads it."""

    CLEAR = "clear-text-7Wq"

    def clear_text_on_disk(self):
        found = []
        for d, _, files in os.walk(self.root):
            if d.startswith(self.helm_home):
                continue  # the cluster's record of what Helm installed
            for n in files:
                path = os.path.join(d, n)
                try:
                    with open(path, errors="replace") as f:
                        if self.CLEAR in f.read():
                            found.append(path)
                except OSError:
                    pass
        return found

    def test_a_crash_or_sigkill_leaves_no_clear_text(self):
        cases = [(plugins, sig) for plugins in ("secrets=3.15.0", "secrets=4.6.0")
                 for sig in (signal.SIGKILL, signal.SIGSEGV, signal.SIGABRT)]
        for plugins, sig in cases:
            with self.subTest(plugins=plugins, sig=sig.name):
                self.setUp()
                self.tree({"quaydeck.yaml": RELEASE,
                           "s.yaml": "#stand-in-encrypted\n"
                           + base64.b64encode(f"token: {self.CLEAR}\n".encode()).decode() + "\n"})
                env = self.env({"QUAYDECK_HELM_VERSION": "3", "HELM_STAND_IN_VERSION": "v3.17.3",
                                "HELM_STAND_IN_PLUGINS": plugins, "HELM_STAND_IN_DELAY": "upgrade=3"})
                p = subprocess.Popen([harness.QUAYDECK, "--helm-binary", harness.HELM_STAND_IN,
                                      "sync"], cwd=self.work, env=env, start_new_session=True,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
                self.addCleanup(lambda p=p: (p.poll() is None and p.kill(), p.wait()))
                deadline = time.monotonic() + 30
                while not any(c[0] == "upgrade" for c in self.calls()):
                    self.assertLess(time.monotonic(), deadline)
                    time.sleep(0.02)
                os.kill(p.pid, sig)
                p.wait(timeout=30)
                # A sanitizer build's own handler reports a SIGSEGV and exits
                # with a status of its own (1 for ASan, 66 for TSan).
                if sig == signal.SIGSEGV and p.returncode > 0:
                    self.assertIn(p.returncode, (1, 66))
                else:
                    self.assertEqual(p.returncode, -sig)
                self.assertEqual(self.clear_text_on_disk(), [])
                # The orphaned Helm run still had the values and installs them.
                deadline = time.monotonic() + 30
                while self.installed("web") is None:
                    self.assertLess(time.monotonic(), deadline, "the upgrade never finished")
                    time.sleep(0.05)
                self.assertIn(self.CLEAR, self.installed("web"))
                # What only a clean exit removes (values files) is the harness's concern.
                for left in os.listdir(self.tmp):
                    os.remove(os.path.join(self.tmp, left))


if __name__ == "__main__":
    harness.main()
