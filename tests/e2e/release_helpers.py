"""Helpers for the tests of the commands that act on releases: the recorded
helm calls with temporary paths made comparable, and the simulated cluster."""

import os
import re

import harness


# One repository; release a with a values file, b with a secrets file.
REPO_AND_TWO_RELEASES = """\
repositories:
- name: stable
  url: https://charts.example.com/stable
releases:
- name: a
  chart: stable/a
  values: [a.yaml]
- name: b
  chart: stable/b
  secrets: [b-secrets.yaml]
"""
TWO_RELEASE_FILES = {"a.yaml": "size: 1\n", "b-secrets.yaml": "token: x\n"}


def plain_releases(*names):
    """A state file with one release of chart stable/NAME per name."""
    return "releases:\n" + "".join(f"- name: {n}\n  chart: stable/{n}\n" for n in names)


class ReleaseTest(harness.QuaydeckTest):
    def calls(self):
        """The recorded argument lists; a path in TMPDIR reads TMP/values or
        TMP/secret (its random part dropped), the work directory reads WORK."""
        tmp_file = re.compile(re.escape(self.tmp) + r"/(values|secret)\w*$")
        out = []
        for c in self.helm_calls():
            args = []
            for a in c["args"]:
                a = tmp_file.sub(r"TMP/\1", a)
                args.append(a.replace(self.work, "WORK"))
            out.append(args)
        return out

    def installed(self, name):
        """What the stand-in keeps for an installed release, or None."""
        path = os.path.join(self.helm_home, "releases", name, "spec")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def namespace_of(self, name):
        with open(os.path.join(self.helm_home, "releases", name, "namespace")) as f:
            return f.read().strip()

    def chart(self, rel, version="0.1.0"):
        """A local chart directory below the work directory."""
        self.write(os.path.join(rel, "Chart.yaml"),
                   f"name: {os.path.basename(rel)}\nversion: {version}\n")

    def installed_first(self, files):
        """Writes the files, syncs them with the stand-in and forgets its calls."""
        self.tree(files)
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.reset_calls()

    def reset_calls(self):
        if os.path.exists(self.helm_log):
            os.remove(self.helm_log)


def main():
    harness.main()
