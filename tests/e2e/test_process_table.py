"""Secrets out of the process table: while every Helm child of the tool runs
(slowed down by the stand-in), its command line is read from
/proc/PID/cmdline, and no repository password, decrypted secret or env
override may be in any of them with Helm 3 and 4; Helm still gets each value
(standard input, private values files), which the stand-in records. Helm 2's
argument lists stay as they were, with one warning a run."""

import json
import os
import subprocess
import threading
import time
import unittest

import harness
from release_helpers import ReleaseTest
from test_secrets import encrypted

REPO_PASSWORD = "repo-pw-7Qx2"
ENV_SECRET = "env-secret-9Kd"
OVERRIDE = "tok,{en}-2Zr"
RELEASE_SECRET = "release-secret-5Tb"
SECRETS = (REPO_PASSWORD, ENV_SECRET, OVERRIDE, r"tok\,\{en\}-2Zr", RELEASE_SECRET)

STATE = f"""\
environments:
  default:
    secrets: [env-secrets.yaml]
repositories:
- name: private
  url: file://{{{{ env "QD_REPO_DIR" }}}}
  username: deployer
  password: {REPO_PASSWORD}
releases:
- name: web
  chart: ./charts/web
  set:
  - name: db.password
    value: {{{{ .Environment.Values.db.pass }}}}
  - name: replicas
    value: "2"
  env:
  - name: token
    value: QD_TOKEN
- name: api
  chart: private/api
  secrets: [api-secrets.yaml]
"""


def descendants(root):
    """The processes below `root`, as {pid: parent}, from /proc."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        parents[int(name)] = int(stat[stat.rindex(")") + 2:].split()[1])
    below, grew = {}, True
    while grew:
        grew = False
        for pid, ppid in parents.items():
            if pid not in below and (ppid == root or ppid in below):
                below[pid] = ppid
                grew = True
    return below


def watch_command_lines(proc, on_read=None):
    """Every command line seen below `proc` while it runs: a child between
    fork and exec shows the tool's own. on_read(pid, args) is called once for
    each command line of each process as it is read."""
    seen, read = [], set()
    while proc.poll() is None:
        for pid in descendants(proc.pid):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    raw = f.read()
            except OSError:
                continue
            args = [a.decode(errors="replace") for a in raw.split(b"\0")[:-1]]
            if not args or (pid, tuple(args)) in read:
                continue
            read.add((pid, tuple(args)))
            if args not in seen:
                seen.append(args)
            if on_read:
                on_read(pid, args)
        time.sleep(0.003)
    return seen


class ProcessTable(ReleaseTest):
    def setUp(self):
        super().setUp()
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        os.symlink(harness.HELM_STAND_IN, os.path.join(bin_dir, "helm"))
        self.received = os.path.join(self.root, "received.jsonl")
        repo = os.path.join(self.root, "repo")
        self.extra = {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "QD_TOKEN": OVERRIDE,
                      "QD_REPO_DIR": repo, "HELM_STAND_IN_RECEIVED": self.received,
                      "HELM_STAND_IN_SEEN_DIR": os.path.join(self.root, "seen")}
        os.makedirs(self.extra["HELM_STAND_IN_SEEN_DIR"])
        self.chart("charts/web")
        self.chart("../repo/api")
        self.write("env-secrets.yaml", encrypted(f"db:\n  pass: {ENV_SECRET}\n"))
        self.write("api-secrets.yaml", encrypted(f"token: {RELEASE_SECRET}\n"))
        self.write("quaydeck.yaml", STATE)

    def watched(self, *args, version):
        """Runs the tool with Helm `version` played; returns (code, output,
        the command lines seen while they ran)."""
        env = self.env({**self.extra, "QUAYDECK_HELM_VERSION": None,
                        "HELM_STAND_IN_VERSION": {"2": None, "3": "v3.17.3", "4": "v4.1.4"}[version]})
        proc = subprocess.Popen([harness.QUAYDECK, *args], cwd=self.work, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        out = []
        reader = threading.Thread(target=lambda: out.append(proc.stdout.read()))
        reader.start()
        def mark(pid, args):
            # The stand-in waits for this before it goes on, so however slowly
            # this watcher runs, no Helm child ends unread.
            marks = self.extra["HELM_STAND_IN_SEEN_DIR"]
            if marks and os.path.basename(args[0]) == "helm":
                open(os.path.join(marks, str(pid)), "w").close()

        seen = watch_command_lines(proc, mark)
        reader.join()
        proc.stdout.close()
        return proc.wait(), out[0], seen

    def received_calls(self):
        with open(self.received) as f:
            return [json.loads(line) for line in f]

    def test_no_secret_in_any_command_line_from_helm_3_on(self):
        for version in ("3", "4"):
            for cmd in ("repos", "sync", "diff", "apply", "template"):
                with self.subTest(version=version, cmd=cmd):
                    self.setUp()
                    code, out, seen = self.watched(cmd, version=version)
                    self.assertIn(code, (0, 2), out)
                    calls = {tuple(c["args"]) for c in self.helm_calls()}
                    # each child waited to be read, so what was read is all there was
                    helm = {tuple(a[1:]) for a in seen if os.path.basename(a[0]) == "helm"}
                    self.assertEqual(helm, calls)
                    for args in seen:
                        for secret in SECRETS:
                            self.assertNotIn(secret, " ".join(args), args)
                    self.assertNotIn("process table", out)

                    # Helm got each value all the same.
                    got = self.received_calls()
                    adds = [c for c in got if c["args"][:2] == ["repo", "add"]]
                    self.assertEqual(len(adds), 1)
                    self.assertEqual(adds[0]["stdin"], REPO_PASSWORD)
                    self.assertEqual(adds[0]["args"][-3:], ["--username", "deployer", "--password-stdin"])
                    if cmd == "repos":
                        continue
                    by_release = {}
                    for c in got:
                        if c["args"][0] in ("upgrade", "diff", "template"):
                            name = next(n for n in ("web", "api") if n in c["args"])
                            by_release.setdefault(name, []).append("".join(c["values"]))
                    for values in by_release["web"]:
                        self.assertIn(f"db:\n  password: {ENV_SECRET}\n", values)
                        self.assertIn("replicas: 2\n", values)
                        self.assertIn(f"token: {OVERRIDE}\n", values)
                    for values in by_release["api"]:
                        self.assertIn(f"token: {RELEASE_SECRET}\n", values)
                    if cmd in ("sync", "apply"):
                        self.assertIn(ENV_SECRET, self.installed("web"))
                        self.assertIn(RELEASE_SECRET, self.installed("api"))

    def test_helm_2_keeps_its_argument_lists_with_one_warning_each(self):
        self.extra["HELM_STAND_IN_SEEN_DIR"] = ""
        code, out, _ = self.watched("sync", version="2")
        self.assertEqual(code, 0, out)
        add = next(c for c in self.calls() if c[:2] == ["repo", "add"])
        web = next(c for c in self.calls() if c[:4] == ["upgrade", "--install", "--reset-values", "web"])
        self.assertEqual(add[-4:], ["--username", "deployer", "--password", REPO_PASSWORD])
        self.assertEqual(web[-6:], ["--set", "db.password=" + ENV_SECRET, "--set", "replicas=2",
                                    "--set", r"token=tok\,\{en\}-2Zr"])
        for warning in ("Helm 2 takes a repository password on its command line only: every user of "
                        "this machine can read it in the process table while Helm runs (Helm 3 and 4 "
                        "read it from standard input)\n",
                        "Helm 2 gets set values holding secrets on its command line: every user of "
                        "this machine can read them in the process table while Helm runs (Helm 3 and "
                        "4 read them from a values file private to the run)\n"):
            self.assertEqual(out.count(warning), 1, out)

    def test_an_operators_own_argument_passes_with_one_warning(self):
        self.extra["HELM_STAND_IN_SEEN_DIR"] = ""
        code, out, _ = self.watched("sync", "--args", "--description=" + ENV_SECRET, version="3")
        self.assertEqual(code, 0, out)
        ups = [c for c in self.calls() if c[0] == "upgrade"]
        self.assertEqual(len(ups), 2)
        for up in ups:
            self.assertEqual(up[-1], "--description=" + ENV_SECRET)
        self.assertEqual(out.count("an argument given with --args holds a secret: every user of this "
                                   "machine can read it in the process table while Helm runs\n"), 1, out)


    def test_a_secret_the_tool_would_put_on_a_command_line_stops_the_run(self):
        # A repository named after a decrypted value: no path the tool has for
        # such a name keeps it off the command line, so Helm is not started.
        self.extra["HELM_STAND_IN_SEEN_DIR"] = ""
        self.write("quaydeck.yaml", STATE.replace("- name: private\n",
                                                  "- name: {{ .Environment.Values.db.pass }}\n", 1))
        code, out, _ = self.watched("repos", version="3")
        self.assertNotEqual(code, 0, out)
        self.assertIn("a secret would reach Helm's command line, which every user of this machine can "
                      "read: argument 3 of \"helm repo add ******** file://", out)
        self.assertNotIn(ENV_SECRET, out)
        self.assertEqual([c for c in self.calls() if c[:2] == ["repo", "add"]], [])

if __name__ == "__main__":
    harness.main()
