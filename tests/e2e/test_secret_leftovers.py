"""A decryption that does not succeed leaves no clear-text copy beside its
secrets file, for release and environment secrets alike, and the copy that
the plug-in writes is private to its owner while it exists."""

import glob
import os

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


if __name__ == "__main__":
    harness.main()
