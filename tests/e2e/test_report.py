"""The run report: the summary at the end, the progress line on a terminal,
the JSON report of --report (after failures and signals too, with no secret
in it) and the list command."""

import base64
import json
import os
import pty
import re
import select
import signal
import stat
import subprocess
import threading
import time
import unicodedata

import harness
from release_helpers import ReleaseTest

THREE = """\
releases:
- name: db
  chart: ./charts/db
  namespace: data
- name: app
  chart: ./charts/app
  version: 1.2.0
  namespace: prod
- name: web
  chart: ./charts/web
  namespace: prod
"""

REPO_PASSWORD = "repo-pw-5Tq"
ENV_SECRET = "env-secret-3Lw"
SECRET_STATE = f"""\
environments:
  default:
    secrets: [env-secrets.yaml]
repositories:
- name: private
  url: https://deployer:{REPO_PASSWORD}@charts.example.com/private
  username: deployer
  password: {REPO_PASSWORD}
releases:
- name: web
  chart: ./charts/web
  set:
  - name: db.password
    value: {{{{ .Environment.Values.db.pass }}}}
"""

ANSI = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")


def encrypted(text):
    return "#stand-in-encrypted\n" + base64.b64encode(text.encode()).decode() + "\n"


class Report(ReleaseTest):
    def three(self):
        for c in ("db", "app", "web"):
            self.chart("charts/" + c)
        self.write("quaydeck.yaml", THREE)

    def run_on_terminal(self, *args, env=None):
        """Runs quaydeck with standard error on a pseudo-terminal (standard
        output piped); returns (code, stdout, what the terminal received)."""
        master, slave = pty.openpty()
        argv = [harness.QUAYDECK, "--helm-binary", harness.HELM_STAND_IN, *args]
        e = {"TERM": "xterm"}
        e.update(env or {})
        p = subprocess.Popen(argv, cwd=self.work, env=self.env(e), stdout=subprocess.PIPE,
                             stderr=slave, text=True)
        os.close(slave)
        received = b""
        while True:
            ready, _, _ = select.select([master], [], [], 30)
            if not ready:
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the terminal is gone once the child has exited
                break
            if not chunk:
                break
            received += chunk
        os.close(master)
        out = p.stdout.read()
        p.wait(timeout=30)
        return p.returncode, out, received.decode()

    def test_summary_and_progress_on_a_terminal(self):
        self.three()
        code, out, term = self.run_on_terminal(
            "sync", env={"NO_COLOR": "1", "HELM_STAND_IN_FAIL": "upgrade:web=1"})
        self.assertEqual(code, 1, out + term)
        # the progress line was drawn, and erased before the final error and
        # the summary
        self.assertRegex(term, r"\r\x1b\[K\[\d/3\] upgrading (db|app|web), \d running, \d failed")
        before, summary = term.rsplit("\r\x1b[K", 1)
        self.assertNotIn("\x1b", summary)  # NO_COLOR: plain text
        error, *rows = [l for l in summary.replace("\r", "").splitlines() if l]
        self.assertEqual(error, "exit status 1")
        self.assertRegex(rows[0], r"^FILE +RELEASE +NAMESPACE +CHART +ACTION +DURATION$")
        body = {l.split()[1]: l for l in rows[1:4]}
        self.assertRegex(body["db"], r"^quaydeck\.yaml +db +data +\./charts/db +installed +\d")
        self.assertRegex(body["app"], r" app +prod +\./charts/app 1\.2\.0 +installed ")
        self.assertRegex(body["web"], r" web +prod +\./charts/web +failed ")
        # columns aligned: every cell starts where its heading does
        for col in ("RELEASE", "NAMESPACE", "CHART", "ACTION", "DURATION"):
            at = rows[0].index(col)
            for row in rows[1:4]:
                self.assertNotEqual(row[at], " ", (col, row))
                self.assertEqual(row[at - 2:at], "  ", (col, row))
        self.assertRegex(rows[4], r"^3 releases: (2 installed, 1 failed|1 failed, 2 installed); "
                                  r"\d+\.\ds; exit code 1$")
        # then why web failed, in Helm's words too
        self.assertEqual(rows[5:], ["web: exit status 1", "  Error: injected failure for upgrade web"])
        # the summary goes to standard error only
        self.assertNotIn("RELEASE", out)

    def test_colours_unless_no_color_and_no_summary(self):
        self.three()
        code, out, term = self.run_on_terminal("sync", env={"HELM_STAND_IN_FAIL": "upgrade:web=1"})
        self.assertEqual(code, 1)
        self.assertIn("\x1b[31mfailed", term)
        self.assertIn("\x1b[33minstalled", term)
        code, out, term = self.run_on_terminal("--no-summary", "diff")
        self.assertNotIn("RELEASE", term)

    def test_without_terminal_only_the_options_add_output(self):
        self.three()
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual((code, err), (0, ""))
        code, out2, err = self.run_qd("--summary", "diff", "--detailed-exitcode", helm="stand-in")
        self.assertEqual(code, 0, out2 + err)
        self.assertNotIn("\x1b", err)
        lines = err.splitlines()
        self.assertEqual([re.search(r"  (\w+)  +\S+$", l).group(1) for l in lines[1:4]],
                         ["unchanged"] * 3)
        self.assertRegex(lines[4], r"^3 releases: 3 unchanged; \d+\.\ds; exit code 0$")

    def test_names_reach_the_terminal_escaped_and_aligned(self):
        # Names come from state files: a title-setting sequence or a line
        # break in one must reach the terminal as visible escapes, wide
        # characters must keep the columns straight, a chart URL's password
        # shows nowhere, and the progress line is gone before the last error.
        self.chart("charts/web")
        self.write("quaydeck.yaml", """\
releases:
- name: "evil\\e]0;owned\\a"
  chart: ./charts/web
- name: "two\\nlines"
  chart: ./charts/web
- name: "\u30a6\u30a7\u30d6"
  chart: ./charts/web
  namespace: "caf\u00e9"
- name: plain
  chart: https://carol:PW@charts.example.com/app-1.0.tgz
""")
        path = os.path.join(self.root, "report.json")
        code, out, term = self.run_on_terminal(
            "--report", path, "sync",
            env={"NO_COLOR": "1", "HELM_STAND_IN_FAIL": "upgrade:plain=1"})
        self.assertEqual(code, 1, out + term)
        self.assertNotIn("\x07", term)
        self.assertNotIn("\x1b]", term)
        self.assertNotIn("PW@", term)
        self.assertRegex(term, r"\r\x1b\[K\[\d/4\] upgrading evil\\e\]0;owned\\x07, ")
        # the last error line starts a line of its own, the progress line erased
        # (the final error line, not the summary's "plain: exit status 1")
        last = [m.start(1) for m in re.finditer(r"(?:^|\n|\x1b\[K)(exit status 1\r\n)", term)][-1]
        self.assertTrue(term[:last].endswith(("\r\x1b[K", "\n")), repr(term[last - 40:last]))
        summary = term[last:].split("\r\n", 1)[1]
        rows = [l for l in summary.split("\r\n") if l]
        # heading, four releases, totals, why plain failed
        self.assertEqual(len(rows), 8, rows)
        self.assertEqual(rows[6:], ["plain: exit status 1", "  Error: injected failure for upgrade plain"])
        self.assertIn("  evil\\e]0;owned\\x07  ", rows[1])
        self.assertIn("  two\\nlines  ", rows[2])
        self.assertIn("  https://carol:********@charts.example.com/app-1.0.tgz  ", rows[4])

        def width(text):
            return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)

        def aligned(rows, headings):
            # every cell starts at the display column where its heading does
            for name in headings:
                col = width(rows[0][:rows[0].index(name)])
                for row in rows[1:]:
                    cut = next(i for i in range(len(row) + 1) if width(row[:i]) >= col)
                    with self.subTest(column=name, row=row):
                        self.assertEqual(width(row[:cut]), col)
                        self.assertEqual(row[cut - 2:cut], "  ")
                        self.assertNotEqual(row[cut], " ")

        aligned(rows[:5], ["RELEASE", "NAMESPACE", "CHART", "ACTION", "DURATION"])
        with open(path) as f:
            text = f.read()
        self.assertNotIn("PW@", text)
        rel = {r["name"]: r for r in json.loads(text)["releases"]}
        self.assertEqual(rel["plain"]["chart"],
                         "https://carol:********@charts.example.com/app-1.0.tgz")
        # the list table escapes and aligns alike
        code, out, err = self.run_qd("list", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertNotIn("\x1b", out)
        rows = out.splitlines()
        self.assertEqual(len(rows), 5, rows)
        self.assertIn("  evil\\e]0;owned\\x07  ", rows[1])
        aligned(rows, ["NAME", "CHART", "INSTALLED"])

    def report_of(self, path):
        with open(path) as f:
            return json.load(f)

    def test_report_after_a_failing_release(self):
        self.three()
        path = os.path.join(self.root, "report.json")
        code, out, err = self.run_qd("--report", path, "sync", helm="stand-in",
                                     env={"HELM_STAND_IN_FAIL": "upgrade:app=3"})
        self.assertEqual(code, 1, out + err)
        # no terminal, no --summary: only the final error on standard error
        self.assertEqual(err, "exit status 3\n")
        rep = self.report_of(path)
        self.assertEqual((rep["version"], rep["command"], rep["exitCode"]), (1, "sync", 1))
        self.assertRegex(rep["startTime"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertGreaterEqual(rep["durationSeconds"], 0)
        rel = {r["name"]: r for r in rep["releases"]}
        self.assertEqual(sorted(rel), ["app", "db", "web"])
        self.assertEqual((rel["app"]["action"], rel["app"]["result"]), ("failed", "failed"))
        self.assertIn("exit status 3", rel["app"]["error"])
        self.assertEqual((rel["db"]["action"], rel["db"]["result"], rel["db"]["error"]),
                         ("installed", "ok", ""))
        self.assertEqual((rel["app"]["namespace"], rel["app"]["chart"], rel["app"]["version"],
                          rel["app"]["stateFile"]), ("prod", "./charts/app", "1.2.0", "quaydeck.yaml"))
        run = rel["app"]["helmRuns"][0]
        self.assertEqual(run["args"][1:5], ["upgrade", "--install", "--reset-values", "app"])
        self.assertEqual(run["exitStatus"], 3)
        self.assertEqual(rel["db"]["helmRuns"][0]["exitStatus"], 0)
        # the temporary file beside the report is gone
        self.assertEqual(sorted(os.listdir(self.root)),
                         sorted(["work", "tmp", "helm-home", "helm-calls.jsonl", "report.json"]))

    def test_report_after_an_option_clash(self):
        # The clash ends the run before any Helm command, through the normal
        # error path: its one standard-log line, exit 1, and the report.
        for state, args in [("helmDefaults: {kubeContext: c}\n", ["--kube-context", "k"]),
                            ("namespace: ns\n", ["--namespace", "other"])]:
            with self.subTest(args=args):
                self.write("quaydeck.yaml", state + "releases: [{name: web, chart: stable/web}]\n")
                path = os.path.join(self.root, "report.json")
                code, out, err = self.run_qd("--report", path, *args, "sync", helm="stand-in")
                self.assertEqual((code, out), (1, ""), err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn("err: Cannot use option " + args[0], err)
                rep = self.report_of(path)
                self.assertEqual((rep["command"], rep["exitCode"], rep["releases"]), ("sync", 1, []))
                self.assertEqual(self.helm_calls(), [])
                os.remove(path)

    def test_report_after_an_unanswered_prompt(self):
        self.write("quaydeck.yaml", "releases: [{name: web, chart: stable/web}]\n")
        path = os.path.join(self.root, "report.json")
        code, out, err = self.run_qd("--report", path, "--interactive", "delete",
                                     helm="stand-in", stdin="")
        self.assertEqual(code, 1, out + err)
        self.assertTrue(err.endswith(" EOF\n"), err)
        rep = self.report_of(path)
        self.assertEqual((rep["command"], rep["exitCode"]), ("delete", 1))
        self.assertEqual([r["name"] for r in rep["releases"]], ["web"])

    def test_report_after_a_signal(self):
        self.three()
        path = os.path.join(self.root, "report.json")
        argv = [harness.QUAYDECK, "--helm-binary", harness.HELM_STAND_IN, "--report", path, "sync"]
        p = subprocess.Popen(argv, cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=self.env({"HELM_STAND_IN_DELAY": "upgrade:web=30"}), text=True)
        deadline = time.monotonic() + 30
        while not any(c["args"][:1] == ["upgrade"] and "web" in c["args"] for c in self.helm_calls()):
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.02)
        time.sleep(0.2)
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 143, out + err)
        rep = self.report_of(path)
        self.assertEqual(rep["exitCode"], 143)
        rel = {r["name"]: r for r in rep["releases"]}
        self.assertEqual(rel["db"]["action"], "installed")
        # cut short by the signal
        self.assertEqual((rel["web"]["result"], rel["web"]["error"]), ("failed", "interrupted"))

    def test_report_holds_no_secret(self):
        self.chart("charts/web")
        self.write("env-secrets.yaml", encrypted(f"db:\n  pass: {ENV_SECRET}\n"))
        self.write("quaydeck.yaml", SECRET_STATE)
        path = os.path.join(self.root, "report.json")
        # the environment's secrets are decrypted by the helm on the search path
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        os.symlink(harness.HELM_STAND_IN, os.path.join(bin_dir, "helm"))
        code, out, err = self.run_qd("--report", path, "sync", helm="stand-in",
                                     env={"PATH": bin_dir + os.pathsep + os.environ["PATH"]})
        self.assertEqual(code, 0, out + err)
        with open(path) as f:
            text = f.read()
        self.assertNotIn(REPO_PASSWORD, text)
        self.assertNotIn(ENV_SECRET, text)
        runs = [r["args"] for r in json.loads(text)["helmRuns"]]
        add = next(a for a in runs if a[1:3] == ["repo", "add"])
        self.assertIn("https://deployer:********@charts.example.com/private", add)
        self.assertEqual(add[add.index("--password") + 1], "********")
        web = json.loads(text)["releases"][0]["helmRuns"][0]["args"]
        self.assertIn("db.password=********", web)
        # and Helm did get the real values
        self.assertIn(ENV_SECRET, self.installed("web"))

    def test_a_password_that_is_a_helm_word_masks_no_option(self):
        # Masking works on whole arguments: the password "install" hides the
        # password, not a piece of --install (which would give it away).
        self.chart("charts/web")
        self.write("quaydeck.yaml", "repositories:\n- name: private\n"
                   "  url: https://charts.example.com/private\n"
                   "  username: deployer\n  password: install\n"
                   "releases:\n- name: web\n  chart: ./charts/web\n"
                   "  set: [{name: token, value: install}]\n")
        path = os.path.join(self.root, "report.json")
        code, out, err = self.run_qd("--log-level", "debug", "--report", path, "sync",
                                     helm="stand-in")
        self.assertEqual(code, 0, out + err)
        rep = self.report_of(path)
        add = next(r["args"] for r in rep["helmRuns"] if r["args"][1:3] == ["repo", "add"])
        self.assertEqual(add[add.index("--password") + 1], "********")
        web = rep["releases"][0]["helmRuns"][0]["args"]
        self.assertEqual(web[1:5], ["upgrade", "--install", "--reset-values", "web"])
        self.assertIn("token=********", web)
        self.assertNotIn("install", [a for r in rep["helmRuns"] for a in r["args"]] + web)
        trace = [l for l in out.splitlines() if l.startswith("exec: ")]
        self.assertTrue(any(" upgrade --install --reset-values web " in l for l in trace), trace)
        self.assertFalse([l for l in trace if " install" in l or "--********" in l], trace)

    def test_report_that_cannot_be_written_fails_the_run(self):
        self.three()
        code, out, err = self.run_qd("--report", "/nonexistent/dir/r.json", "lint", helm="stand-in")
        self.assertEqual(code, 1, out + err)
        self.assertIn("writing report /nonexistent/dir/r.json: No such file or directory", err)

    def test_report_into_what_is_not_a_regular_file(self):
        # The report is written into a FIFO, a device or through a link as it
        # is; only a regular file (or none) is replaced by a rename, whatever
        # the length of its name.
        self.three()
        d = os.path.join(self.root, "reports")
        os.makedirs(d)
        target = os.path.join(d, "target.json")
        with open(target, "w") as f:
            f.write("old")
        os.symlink(target, os.path.join(d, "link"))
        os.symlink("/dev/stdout", os.path.join(d, "to-stdout"))
        os.mkfifo(os.path.join(d, "fifo"))
        long_name = "r" * 250 + ".json"
        read = {}

        def drain(path):
            with open(path) as f:
                read[path] = f.read()

        cases = [("link", "link"), ("to-stdout", "stdout"), ("fifo", "fifo"),
                 (long_name, "file"), ("missing/r.json", "error")]
        if os.geteuid() == 0:  # device nodes of our own: /dev/null's and /dev/full's
            os.mknod(os.path.join(d, "null"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
            os.mknod(os.path.join(d, "full"), stat.S_IFCHR | 0o666, os.makedev(1, 7))
            cases += [("null", "device"), ("full", "full")]
        for name, kind in cases:
            with self.subTest(name=name[:20]):
                path = os.path.join(d, name)
                reader = None
                if kind == "fifo":
                    reader = threading.Thread(target=drain, args=(path,), daemon=True)
                    reader.start()
                code, out, err = self.run_qd("--report", path, "lint", helm="stand-in")
                if reader:
                    reader.join(30)
                if kind in ("full", "error"):
                    why = "No space left on device" if kind == "full" else "No such file"
                    self.assertEqual(code, 1, out + err)
                    self.assertIn(f"writing report {path}: {why}", err)
                    continue
                self.assertEqual((code, err), (0, ""), out)
                if kind == "link":
                    self.assertTrue(os.path.islink(path))
                    self.assertEqual(self.report_of(target)["command"], "lint")
                elif kind == "stdout":
                    self.assertEqual(json.loads(out[out.index("{\n"):])["command"], "lint")
                elif kind == "fifo":
                    self.assertTrue(stat.S_ISFIFO(os.lstat(path).st_mode))
                    self.assertEqual(json.loads(read[path])["command"], "lint")
                elif kind == "device":
                    self.assertTrue(stat.S_ISCHR(os.lstat(path).st_mode))
                else:
                    self.assertEqual(self.report_of(path)["command"], "lint")
        # nothing left beside the reports
        self.assertEqual(sorted(n for n in os.listdir(d) if n not in dict(cases)),
                         ["target.json"])
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))


NESTED = {
    "quaydeck.yaml": "environments: {default: {}, prod: {}}\nquaydecks: [sub/*.yaml]\n",
    "sub/a.yaml": """\
environments:
  default: {}
  prod:
    values: [env/prod.yaml]
releases:
- name: web
  chart: stable/web
  version: '{{ index .Environment.Values "webVersion" | default "1.0.0" }}'
  namespace: front
  labels: {tier: frontend, team: a}
- name: db
  chart: stable/db
  installed: false
  labels: {tier: backend}
""",
    "sub/env/prod.yaml": "webVersion: 2.0.0\n",
    "sub/b.yaml": """\
environments:
  default: {}
  prod: {}
releases:
- name: cache
  chart: stable/cache
  labels: {tier: backend}
""",
}


class List(ReleaseTest):
    def test_table_of_nested_files(self):
        self.tree(NESTED)
        code, out, err = self.run_qd("list", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(out.splitlines(), [
            "FILE        NAME   NAMESPACE  CHART         VERSION  INSTALLED  LABELS",
            "sub/a.yaml  web    front      stable/web    1.0.0    true       team=a,tier=frontend",
            "sub/a.yaml  db                stable/db              false      tier=backend",
            "sub/b.yaml  cache             stable/cache           true       tier=backend",
        ])
        self.assertEqual(self.helm_calls(), [])

    def test_json_with_selector_and_environment(self):
        self.tree(NESTED)
        code, out, err = self.run_qd("--environment", "prod", "--selector", "tier=frontend",
                                     "--selector", "name=db", "list", "--output", "json",
                                     helm="stand-in")
        self.assertEqual(code, 0, out + err)
        self.assertEqual(json.loads(out), [
            {"stateFile": "sub/a.yaml", "name": "web", "namespace": "front", "chart": "stable/web",
             "version": "2.0.0", "installed": True, "labels": {"tier": "frontend", "team": "a"}},
            {"stateFile": "sub/a.yaml", "name": "db", "namespace": "", "chart": "stable/db",
             "version": "", "installed": False, "labels": {"tier": "backend"}},
        ])
        self.assertEqual(self.helm_calls(), [])

    def test_unknown_output(self):
        self.tree(NESTED)
        code, out, err = self.run_qd("list", "--output", "yaml", helm="stand-in")
        self.assertEqual(code, 1)
        self.assertIn('unknown output format "yaml": use table or json', err)


if __name__ == "__main__":
    harness.main()
