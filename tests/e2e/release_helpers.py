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


def tmpl(expr):
    """A hook template written into a state file: the state file is a template
    itself, so the expression is quoted to survive its rendering."""
    return "{{`{{ " + expr + " }}`}}"


def recording_hook(events, name=None, command="sh"):
    """One entry of a release's hooks list that appends its rendered arguments
    to hooks.log in the state file's directory."""
    fields = [f"name: {name}"] if name else []
    fields += [f"events: {events}", f"command: {command}",
               "args: ['-c', 'echo \"$@\" >> hooks.log', hook, '"
               + "', '".join(tmpl(e) for e in (".Event.Name", ".Release.Name",
                                                ".QuaydeckCommand", ".Release.Namespace"))
               + "']"]
    return "  - " + "\n    ".join(fields) + "\n"


def plain_releases(*names):
    """A state file with one release of chart stable/NAME per name."""
    return "releases:\n" + "".join(f"- name: {n}\n  chart: stable/{n}\n" for n in names)


class ReleaseTest(harness.QuaydeckTest):
    def calls(self):
        """The recorded argument lists; a path in TMPDIR reads TMP/values or
        TMP/secret (its random part dropped), a decrypted secret handed over
        as /dev/fd/N reads FD/secret, the work directory reads WORK."""
        tmp_file = re.compile(re.escape(self.tmp) + r"/(values|secret)\w*$")
        out = []
        for c in self.helm_calls():
            args = []
            for a in c["args"]:
                a = tmp_file.sub(r"TMP/\1", a)
                a = re.sub(r"^/dev/fd/\d+$", "FD/secret", a)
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
        self.assertEqual(code, 0, out + err)
        self.reset_calls()

    def hook_lines(self):
        """The lines written by recording hooks, sorted."""
        path = os.path.join(self.work, "hooks.log")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return sorted(f.read().splitlines())

    def reset_calls(self):
        if os.path.exists(self.helm_log):
            os.remove(self.helm_log)


def main():
    harness.main()
