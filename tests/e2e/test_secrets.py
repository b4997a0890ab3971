"""Secrets hygiene: no repository password, decrypted secret or env override
value in the tool's own log lines at any level, while Helm's output is shown
as Helm wrote it; temporary files owner-only whatever the umask; no shell
between the tool and the programs it starts."""

import base64
import json
import os
import re
import signal
import subprocess
import time
import unittest

import harness
from release_helpers import ReleaseTest

REPO_PASSWORD = "repo-pw-7Qx"
ENV_SECRET = "env-secret-9Kd"
OVERRIDE = "tok,{en}-2Zr"  # escaped in the --set pair: tok\,\{en\}-2Zr
INLINE_PASSWORD = "inline-pw-4Hm"
SECRETS = (REPO_PASSWORD, ENV_SECRET, OVERRIDE, r"tok\,\{en\}-2Zr", INLINE_PASSWORD)

STATE = f"""\
environments:
  default:
    secrets: [env-secrets.yaml]
repositories:
- name: private
  url: https://charts.example.com/private
  username: deployer
  password: {REPO_PASSWORD}
releases:
- name: web
  chart: ./charts/web
  values: [web.yaml.gotmpl]
  env:
  - name: token
    value: QD_TOKEN
"""


def encrypted(text):
    return "#stand-in-encrypted\n" + base64.b64encode(text.encode()).decode() + "\n"


WITHHELD = "(withheld: rendered with decrypted secret values)"

# Numbered lines come only from the debug logs of state-file rendering.
NUMBERED = re.compile(r"^ *\d+: ", re.M)


class SecretsInLogs(ReleaseTest):
    def setUp(self):
        super().setUp()
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        os.symlink(harness.HELM_STAND_IN, os.path.join(bin_dir, "helm"))
        self.env_extra = {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", ""),
                          "QD_TOKEN": OVERRIDE}
        self.chart("charts/web")
        self.write("env-secrets.yaml", encrypted(f"db:\n  pass: {ENV_SECRET}\napikey: {ENV_SECRET}\n"))
        # rendered from the decrypted environment secrets
        self.write("web.yaml.gotmpl",
                   "dsn: postgres://app:{{ .Environment.Values.db.pass }}@db\n"
                   f"password: {INLINE_PASSWORD}\n")
        self.write("quaydeck.yaml", STATE)

    def run_level(self, cmd, level):
        return self.run_qd("--log-level", level, cmd, helm="stand-in", env=self.env_extra)

    def tool_lines(self, out):
        """stdout without what Helm printed: the stand-in's output blocks for
        these runs are known, so drop every line that only Helm writes."""
        helm_said = ('"private" has been added', "Hang tight", "...Successfully", "Update Complete",
                     "No requirements found", "Release \"web\"", "NAME:", "NAMESPACE:", "STATUS:",
                     "REVISION:")
        return [l for l in out.splitlines() if not l.startswith(helm_said)]

    def test_no_secret_in_tool_lines_at_any_level(self):
        for level in ("debug", "info", "warn"):
            with self.subTest(level=level):
                code, out, err = self.run_level("sync", level)
                self.assertEqual(code, 0, out + err)
                # The rendering debug logs are checked on their own below.
                lines = [l for l in self.tool_lines(out) if not NUMBERED.match(l)]
                text = "\n".join(lines) + err
                for s in SECRETS:
                    self.assertNotIn(s, text)
                if level == "debug":
                    # the masks stand where the secrets were
                    self.assertRegex(out, r"--password \*{8}\n")
                    self.assertIn("--set token=********", out)
                    # renderings over decrypted secrets are not shown at all
                    self.assertIn('second-pass rendering result of "quaydeck.yaml": ' + WITHHELD, out)
                    self.assertIn("successfully generated the value file at "
                                  f"{self.work}/web.yaml.gotmpl. produced: {WITHHELD}\n", out)
        # Helm was handed the real values all the same.
        spec = self.installed("web")
        self.assertIn(ENV_SECRET, spec)
        self.assertIn(r"token=tok\,\{en\}-2Zr", spec)
        add = [c for c in self.calls() if c[:2] == ["repo", "add"]][0]
        self.assertEqual(add[-2:], ["--password", REPO_PASSWORD])

    def test_rendering_debug_logs_mask_state_file_passwords(self):
        # without environment secrets, the rendering is shown
        self.write("quaydeck.yaml", STATE.replace("    secrets: [env-secrets.yaml]\n", ""))
        self.write("web.yaml.gotmpl", f"password: {INLINE_PASSWORD}\n")
        code, out, err = self.run_level("sync", "debug")
        self.assertEqual(code, 0, out + err)
        numbered = "\n".join(l for l in out.splitlines() if NUMBERED.match(l))
        self.assertIn("password: ********", numbered)
        self.assertNotIn(REPO_PASSWORD, numbered)

    def test_renderings_over_decrypted_values_are_withheld(self):
        # Transformed, a secret no longer matches any known text.
        self.write("quaydeck.yaml", STATE + "  set:\n  - name: db\n"
                   "    value: '{{ .Environment.Values.apikey | toString | b64enc }}'\n")
        self.write("web.yaml.gotmpl", "{{ $v := .Environment.Values }}"
                   "a: {{ $v.apikey | quote }}\nb: {{ $v.db.pass | upper }}\n")
        code, out, err = self.run_level("sync", "debug")
        self.assertEqual(code, 0, out + err)
        b64 = base64.b64encode(ENV_SECRET.encode()).decode()
        self.assertIn(f"db={b64}", self.installed("web"))
        self.assertIn(ENV_SECRET.upper(), self.installed("web"))
        for leaked in (b64, ENV_SECRET, ENV_SECRET.upper()):
            self.assertNotIn(leaked, out + err)
        self.assertIsNone(NUMBERED.search(out))
        self.assertEqual(out.count(WITHHELD), 2, out)
        # the trace shows neither the set value nor the env override
        self.assertIn(" --set db=******** --set token=********\n", out)

    def test_undecodable_decrypted_file_is_not_quoted(self):
        self.write("env-secrets.yaml", encrypted("Zq7-not-a-map\n"))
        code, out, err = self.run_level("sync", "info")
        self.assertEqual(code, 1, out + err)
        self.assertNotIn("Zq7", out + err)
        self.assertIn('failed to load environment secrets file "env-secrets.yaml": the decrypted '
                      "content does not decode as a map of values at line 1 (the reader's message "
                      "is withheld, as it may quote secret values)\n", err)

    def test_helm_output_is_shown_as_helm_wrote_it(self):
        # The stand-in's template prints the values it was given: that is
        # Helm's output and is never redacted.
        code, out, err = self.run_level("template", "info")
        self.assertEqual(code, 0, out + err)
        self.assertIn(r"set token=tok\,\{en\}-2Zr", out)
        self.assertIn(f"dsn: postgres://app:{ENV_SECRET}@db", out)


# A helm that records the mode of every path below TMPDIR it is handed
# (values files, the chart download directory) and of every decrypted secret
# handed over as /dev/fd/N, and does the least that secrets dec and fetch
# must do for the run to go on.
MODE_HELM = """#!/usr/bin/env python3
import json, os, sys
args = sys.argv[1:]
tmp = os.environ["TMPDIR"]
seen = {}
for a in args:
    if a.startswith(tmp + "/"):
        # what we made: the file itself, or the directory the path lies in
        top = os.path.join(tmp, a[len(tmp) + 1:].split("/")[0])
        seen[top] = oct(os.stat(top).st_mode & 0o7777)
    elif a.startswith("/dev/fd/"):
        st = os.stat(a)  # open in this process: it was handed over
        seen["fd-secret"] = oct(st.st_mode & 0o777) + (" unlinked" if st.st_nlink == 0 else "")
with open(os.environ["HELM_STAND_IN_LOG"], "a") as f:
    f.write(json.dumps({"args": args, "modes": seen}) + "\\n")
if args[:2] == ["secrets", "dec"]:
    with open(args[2]) as src, open(args[2] + ".dec", "w") as dst:
        dst.write(src.read())
if args[0] == "fetch":
    d = os.path.join(args[args.index("--untardir") + 1], args[1].split("/")[-1])
    os.makedirs(d)
    with open(os.path.join(d, "Chart.yaml"), "w") as f:
        f.write("name: web\\nversion: 0.1.0\\n")
"""


class TemporaryFileModes(ReleaseTest):
    def test_owner_only_whatever_the_umask(self):
        helm = self.write("../bin/helm", MODE_HELM, mode=0o755)
        self.write("values/web.yaml", "color: blue\n")
        self.write("secrets/web.yaml", "token: x\n")
        self.write("quaydeck.yaml", """\
            releases:
            - name: web
              chart: stable/web
              values: [values/web.yaml, {replicas: 2}]
              secrets: [secrets/web.yaml]
            """)
        for cmd in ("sync", "template"):
            with self.subTest(cmd):
                open(self.helm_log, "w").close()
                argv = [harness.QUAYDECK, "--helm-binary", helm, cmd]
                p = subprocess.run(argv, cwd=self.work, env=self.env(), capture_output=True,
                                   text=True, timeout=120, preexec_fn=lambda: os.umask(0))
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                modes = {}
                with open(self.helm_log) as f:
                    recorded = [json.loads(line)["modes"] for line in f]
                for seen in recorded:
                    for path, mode in seen.items():
                        kind = re.sub(r"\d+$", "", os.path.basename(path))
                        modes.setdefault(kind, set()).add(mode)
                # the decrypted secret lives in memory only, named by no directory
                want = {"values": {"0o600"}, "fd-secret": {"0o600 unlinked"}}
                if cmd == "template":
                    want["charts"] = {"0o700"}
                self.assertEqual(modes, want)


GEN3 = {"HELM_STAND_IN_PLUGINS": "diff=3.9.14,secrets=3.15.0"}
GEN4 = {"HELM_STAND_IN_PLUGINS": "diff=3.9.14,secrets=4.6.0"}
NO_PLUGIN = {"HELM_STAND_IN_PLUGINS": "diff=3.9.14"}
DB_PASSWORD = "db-pw-Xq81"


class SecretsPluginGenerations(ReleaseTest):
    """From Helm 3 on, the installed secrets plug-in decides the form: `dec`
    and FILE.dec before 4.0.0, `decrypt` with the clear text on standard
    output from 4.0.0. Each secrets file is decrypted once a run; nothing
    is ever left beside it."""

    STATE = """\
        environments:
          default:
            secrets: [env.yaml]
        releases:
        - name: a
          chart: ./charts/a
          secrets: [shared.yaml]
        - name: b
          chart: ./charts/b
          secrets: [shared.yaml, own.yaml]
        """

    def setUp(self):
        super().setUp()
        bindir = os.path.join(self.root, "bin")
        os.makedirs(bindir)
        os.symlink(harness.HELM_STAND_IN, os.path.join(bindir, "helm"))  # environment secrets
        self.path = bindir + os.pathsep + os.environ["PATH"]
        self.chart("charts/a")
        self.chart("charts/b")
        self.write("env.yaml", encrypted("region: eu\n"))
        self.write("shared.yaml", encrypted(f"db:\n  password: {DB_PASSWORD}\n"))
        self.write("own.yaml", encrypted("token: own-9\n"))
        self.write("quaydeck.yaml", self.STATE)

    def qd(self, *args, plugins, version="3"):
        env = {"PATH": self.path, "QUAYDECK_HELM_VERSION": version,
               "HELM_STAND_IN_VERSION": {"2": None, "3": "v3.17.3", "4": "v4.1.4"}[version],
               **plugins}
        # helm on PATH for all, the environment loader's included: one program
        return self.run_qd(*args, env=env)

    def secrets_calls(self):
        return [c for c in self.calls() if c[0] in ("secrets", "plugin")]

    def beside(self):
        """What is in the work directory besides what the test wrote."""
        return sorted(set(os.listdir(self.work)) - {"quaydeck.yaml", "charts", "env.yaml",
                                                     "shared.yaml", "own.yaml"})

    def test_each_generation_has_its_form_and_decrypts_each_file_once(self):
        cases = [  # (plug-ins, Helm version, command, the word)
            (GEN3, "3", "sync", "dec"),
            (GEN4, "3", "sync", "decrypt"),
            (GEN4, "4", "sync", "decrypt"),
            (GEN4, "3", "apply", "decrypt"),
            (GEN3, "4", "apply", "dec"),
            (GEN4, "3", "diff", "decrypt"),
            (GEN4, "3", "template", "decrypt"),
        ]
        for plugins, version, cmd, word in cases:
            with self.subTest(plugins=plugins, version=version, cmd=cmd):
                self.setUp()
                code, out, err = self.qd(cmd, plugins=plugins, version=version)
                self.assertEqual(code, 0, out + err)
                # the plug-ins are listed once, each file decrypted once, in
                # the order first needed (the environment's before the releases')
                calls = self.secrets_calls()
                self.assertEqual(calls[0], ["plugin", "list"])
                self.assertEqual(sorted(map(tuple, calls[1:])), sorted(
                    ("secrets", word, f"WORK/{f}") for f in ("env.yaml", "shared.yaml", "own.yaml")))
                self.assertEqual(calls[1], ["secrets", word, "WORK/env.yaml"])
                self.assertEqual(self.beside(), [])
                if cmd == "sync":  # the others show Helm's output, which holds it
                    self.assertNotIn(DB_PASSWORD, out + err)
                if cmd in ("sync", "apply"):
                    self.assertIn(DB_PASSWORD, self.installed("a"))
                    self.assertIn("own-9", self.installed("b"))
                    # both releases read the one decrypted copy
                    ups = {c[3]: c for c in self.calls() if c[0] == "upgrade"}
                    self.assertEqual(ups["a"].count("FD/secret"), 1)
                    self.assertEqual(ups["b"].count("FD/secret"), 2)

    def test_helm_2_forms_do_not_list_plug_ins(self):
        code, out, err = self.qd("sync", plugins=GEN3, version="2")
        self.assertEqual(code, 0, out + err)
        self.assertEqual([c[:2] for c in self.secrets_calls()], [["secrets", "dec"]] * 3)

    def test_without_the_plug_in_one_clear_error_per_file(self):
        self.write("quaydeck.yaml", "releases:\n- name: a\n  chart: ./charts/a\n"
                   "  secrets: [shared.yaml]\n- name: c\n  chart: ./charts/a\n")
        code, out, err = self.qd("sync", plugins=NO_PLUGIN)
        self.assertEqual(code, 1, out + err)
        self.assertIn(f'cannot decrypt secrets file "{self.work}/shared.yaml": the secrets plug-in '
                      'is not installed ("helm plugin list" does not list it)', out + err)
        self.assertEqual(self.secrets_calls(), [["plugin", "list"]])
        self.assertEqual([c for c in self.calls() if c[0] == "upgrade"], [])
        self.assertEqual(self.beside(), [])

    def test_nothing_beside_the_secrets_file_after_a_failure_or_a_signal(self):
        for plugins in (GEN3, GEN4):
            with self.subTest(plugins=plugins, ending="failure"):
                self.setUp()
                fail = {"HELM_STAND_IN_FAIL": f"secrets:{self.work}/own.yaml=1"}
                code, out, err = self.qd("sync", plugins={**plugins, **fail})
                self.assertEqual(code, 1, out + err)
                self.assertEqual(self.beside(), [])
            for word in ("secrets", "upgrade"):
                with self.subTest(plugins=plugins, ending="SIGTERM", held_in=word):
                    self.setUp()
                    env = self.env({"PATH": self.path, "QUAYDECK_HELM_VERSION": "3",
                                    "HELM_STAND_IN_VERSION": "v3.17.3",
                                    "HELM_STAND_IN_DELAY": f"{word}=30", **plugins})
                    p = subprocess.Popen([harness.QUAYDECK, "sync"], cwd=self.work, env=env, text=True,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         start_new_session=True)
                    self.addCleanup(lambda p=p: (p.poll() is None and p.kill(), p.wait()))
                    deadline = time.monotonic() + 30
                    while not any(c[0] == word for c in self.calls()):
                        self.assertLess(time.monotonic(), deadline)
                        time.sleep(0.02)
                    p.send_signal(signal.SIGTERM)
                    out, err = p.communicate(timeout=30)
                    # the environment's file is decrypted before the state file is
                    # loaded, where the signal keeps its default effect
                    want = -signal.SIGTERM if word == "secrets" else 143
                    self.assertEqual(p.returncode, want, out + err)
                    self.assertEqual(self.beside(), [])
                    self.assertEqual(os.listdir(self.tmp), [])


class NoShell(ReleaseTest):
    def test_arguments_reach_helm_unchanged(self):
        # Shell syntax in names and values stays inert: one argument each,
        # nothing expanded, nothing run.
        marker = os.path.join(self.root, "ran")
        tricky = f"$(touch {marker}); `touch {marker}` | * && $HOME"
        self.write("quaydeck.yaml", f"""\
            releases:
            - name: web
              chart: stable/web
              set:
              - name: motd
                value: '{tricky}'
            """)
        code, out, err = self.run_qd("sync", helm=self.fake_helm())
        self.assertEqual(code, 0, out + err)
        self.assertFalse(os.path.exists(marker))
        upgrade = self.calls()[-1]
        self.assertEqual(upgrade[-2:], ["--set", "motd=" + tricky])


class DecryptedOnce(ReleaseTest):
    def test_each_secrets_file_is_decrypted_once_per_run(self):
        # The environment's secrets are loaded by the first rendering pass and
        # kept; apply syncs with the plans its diff made.
        for cmd in ("sync", "apply"):
            with self.subTest(cmd=cmd):
                # a fresh cluster each time: apply finds changes and syncs
                self.setUp()
                self.chart("charts/web")
                self.write("env.yaml", encrypted("k: v\n"))
                self.write("web-secrets.yaml", encrypted("token: t\n"))
                self.write("quaydeck.yaml", "environments:\n  default:\n    secrets: [env.yaml]\n"
                           "releases:\n- name: web\n  chart: ./charts/web\n"
                           "  secrets: [web-secrets.yaml]\n")
                code, out, err = self.run_qd(cmd, helm="stand-in")
                self.assertEqual(code, 0, out + err)
                decrypted = [c[2] for c in self.calls() if c[:2] == ["secrets", "dec"]]
                self.assertEqual(decrypted, ["WORK/env.yaml", "WORK/web-secrets.yaml"])
                ops = [c[0] for c in self.calls() if c[0] in ("diff", "upgrade")]
                self.assertEqual(ops, ["upgrade"] if cmd == "sync" else ["diff", "upgrade"])


if __name__ == "__main__":
    harness.main()
