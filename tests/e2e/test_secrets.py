"""Secrets hygiene: no repository password, decrypted secret or env override
value in the tool's own log lines at any level, while Helm's output is shown
as Helm wrote it; temporary files owner-only whatever the umask; no shell
between the tool and the programs it starts."""

import base64
import json
import os
import re
import subprocess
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
# (values files, decrypted secrets, the chart download directory), and does
# the least that secrets dec and fetch must do for the run to go on.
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
                want = {"values": {"0o600"}, "secret": {"0o600"}}
                if cmd == "template":
                    want["charts"] = {"0o700"}
                self.assertEqual(modes, want)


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
