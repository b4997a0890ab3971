"""Shared pieces of the whole-program tests.

Each test runs build/quaydeck in a temporary directory of its own, with a
fresh TMPDIR that must be empty again when the test ends (the program removes
its temporary files), and with the Helm stand-in as its helm program. The
stand-in appends one JSON object per call, {"args": [...], "cwd": "..."}, to
the file named by HELM_STAND_IN_LOG.

The program asks Helm for its version when nothing pins one; these tests check
Helm 2's exact call lists, so QUAYDECK_HELM_VERSION=2 is set for every run
unless the test passes its own value (None removes it: the program's default).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

BUILD_DIR = os.environ.get("QD_BUILD_DIR", "/work/main/build")
QUAYDECK = os.path.join(BUILD_DIR, "quaydeck")
HELM_STAND_IN = os.path.join(BUILD_DIR, "helm-stand-in")

# A helm program for tests that only need to see what they were handed: it
# logs its call the way the stand-in does, prints $FAKE_HELM_OUTPUT, then ends
# by signal $FAKE_HELM_SIGNAL or with status $FAKE_HELM_EXIT.
FAKE_HELM = """#!/usr/bin/env python3
import json, os, sys
with open(os.environ["HELM_STAND_IN_LOG"], "a") as f:
    f.write(json.dumps({"args": sys.argv[1:], "cwd": os.getcwd()}) + "\\n")
sys.stdout.write(os.environ.get("FAKE_HELM_OUTPUT", ""))
sys.stdout.flush()
if os.environ.get("FAKE_HELM_SIGNAL"):
    os.kill(os.getpid(), int(os.environ["FAKE_HELM_SIGNAL"]))
sys.exit(int(os.environ.get("FAKE_HELM_EXIT", "0")))
"""


def reachable_copies(dest, owner=None):
    """Copies of the tool and the Helm stand-in in dest (made, mode 0755), for
    a test that runs them as another user: the build tree may lie below a
    directory that user cannot enter (root's home, a private CI workspace).
    Returns (quaydeck, helm-stand-in); owner: a uid given the directory."""
    os.makedirs(dest, exist_ok=True)
    os.chmod(dest, 0o755)
    copies = []
    for program in (QUAYDECK, HELM_STAND_IN):
        copy = os.path.join(dest, os.path.basename(program))
        shutil.copy2(program, copy)
        os.chmod(copy, 0o755)
        copies.append(copy)
    if owner is not None:
        os.chown(dest, owner, owner)
    return tuple(copies)


class QuaydeckTest(unittest.TestCase):
    """A test case with its own work directory, TMPDIR and helm call log."""

    maxDiff = None

    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="qd-e2e-"))
        self.work = os.path.join(self.root, "work")
        self.tmp = os.path.join(self.root, "tmp")
        self.helm_home = os.path.join(self.root, "helm-home")
        self.helm_log = os.path.join(self.root, "helm-calls.jsonl")
        for d in (self.work, self.tmp, self.helm_home):
            os.makedirs(d)
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def tearDown(self):
        left = sorted(os.listdir(self.tmp))
        self.assertEqual(left, [], "temporary files left behind in TMPDIR")

    # ---- the state tree ----

    def write(self, rel, content="", mode=None):
        """Writes a file below the work directory; content is dedented."""
        path = os.path.join(self.work, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(textwrap.dedent(content))
        if mode is not None:
            os.chmod(path, mode)
        return path

    def tree(self, files):
        """Writes {relative path: content}; a path ending in "/" makes a directory."""
        for rel, content in files.items():
            if rel.endswith("/"):
                os.makedirs(os.path.join(self.work, rel), exist_ok=True)
            else:
                self.write(rel, content)

    def fake_helm(self):
        """Path of a helm program that only records its calls."""
        return self.write("../bin/helm", FAKE_HELM, mode=0o755)

    # ---- running the program ----

    def env(self, extra=None):
        env = dict(os.environ)
        env.update(TMPDIR=self.tmp, HELM_STAND_IN_HOME=self.helm_home,
                   HELM_STAND_IN_LOG=self.helm_log, QUAYDECK_HELM_VERSION="2")
        env.update(extra or {})
        return {k: v for k, v in env.items() if v is not None}

    def run_qd(self, *args, cwd=None, env=None, stdin=None, helm=None, timeout=120):
        """Runs quaydeck; helm: a program for --helm-binary ("stand-in" for the
        stand-in), prepended as a global option. Returns (code, stdout, stderr)."""
        argv = [QUAYDECK]
        if helm == "stand-in":
            helm = HELM_STAND_IN
        if helm:
            argv += ["--helm-binary", helm]
        argv += list(args)
        p = subprocess.run(argv, cwd=cwd or self.work, env=self.env(env), input=stdin,
                           capture_output=True, text=True, timeout=timeout)
        return p.returncode, p.stdout, p.stderr

    def helm_calls(self):
        """The recorded helm calls, in order: [{"args": [...], "cwd": "..."}]."""
        if not os.path.exists(self.helm_log):
            return []
        with open(self.helm_log) as f:
            return [json.loads(line) for line in f if line.strip()]


def main():
    if not os.access(QUAYDECK, os.X_OK):
        sys.exit(f"{QUAYDECK} is not built (set QD_BUILD_DIR)")
    unittest.main(verbosity=2)
