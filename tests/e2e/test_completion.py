"""Shell completion: the scripts `quaydeck completion bash|zsh|fish` print,
driven the way each shell drives them, and the environment names they ask
the program for."""

import json
import os
import re
import shlex
import subprocess

import harness

QD = harness.QUAYDECK
CLASSIC = ["repos", "charts", "diff", "template", "lint", "sync", "apply", "status",
           "delete", "test"]
COMMANDS = CLASSIC + ["rollback", "list", "report", "completion", "manual", "help"]
LEVELS = ["debug", "info", "warn", "error", "dpanic", "panic", "fatal"]

# Environments declared across two documents, one of them only when the
# template sees the default environment. Nothing here may run or be read
# while the names are listed: exec and readFile would touch and fail.
STATE = """\
environments:
  default:
    values: [missing-values.yaml]
  production: {}
{{ if eq .Environment.Name "default" }}
  staging: {}
{{ end }}
releases:
- name: app
  chart: {{ exec "touch" (list "exec-ran") }}stable/app
  namespace: {{ readFile "missing.txt" }}ns
---
environments:
  production: {}
  qa: {}
"""


def help_options(out, section):
    """The long option names of a help screen's section, in order."""
    body = out.split(section + ":\n", 1)[1]
    return re.findall(r"^   --([a-z-]+)", body, re.M)


class Completion(harness.QuaydeckTest):
    def setUp(self):
        super().setUp()
        self.tree({"quaydeck.yaml": STATE,
                   "other/o.yaml": "environments:\n  other1: {}\n",
                   "dirs/quaydeck.d/b.yaml": "environments: {beta: {}, alpha: {}}\n",
                   "dirs/quaydeck.d/a.yaml": "environments: {alpha: {}, zeta: {}}\n"})
        self.helm = self.fake_helm()
        self.scripts = {}
        for shell, name in (("bash", "qd.bash"), ("zsh", "_quaydeck"), ("fish", "qd.fish")):
            code, out, err = self.run_qd("completion", shell)
            self.assertEqual((code, err), (0, ""), shell)
            self.scripts[shell] = self.write("../scripts/" + name, out)

    def tearDown(self):
        self.assertFalse(os.path.exists(os.path.join(self.work, "exec-ran")), "exec ran")
        self.assertEqual([f for f in os.listdir(self.work) if f.startswith("PWNED")], [])
        self.assertEqual(self.helm_calls(), [])
        super().tearDown()

    def bash(self, cases, cwd=None):
        """Runs the bash function for each (words, index of the current word) and
        returns the COMPREPLY of each, as lists."""
        lines = [f"source {shlex.quote(self.scripts['bash'])}"]
        for words, cword in cases:
            lines.append(f"COMP_WORDS=({' '.join(shlex.quote(w) for w in words)}); "
                         f"COMP_CWORD={cword}; COMPREPLY=(); _quaydeck; "
                         "printf '%s\\x1f' \"${COMPREPLY[@]}\"; echo")
        p = subprocess.run(["bash", "--norc", "--noprofile", "-c", "\n".join(lines)],
                           cwd=cwd or self.work, env=self.env(), capture_output=True,
                           text=True, timeout=60)
        self.assertEqual(p.stderr, "")
        got = [[w for w in line.split("\x1f") if w] for line in p.stdout.split("\n")[:-1]]
        self.assertEqual(len(got), len(cases))
        return got

    def test_bash_completes_commands_options_and_values(self):
        h = ["--helm-binary", self.helm]
        cases = [
            ([QD, ""], COMMANDS),
            ([QD, "s"], ["sync", "status"]),
            ([QD, "li"], ["lint", "list"]),
            ([QD, "c"], ["charts", "completion"]),
            ([QD, "list", "--output", ""], ["table", "json", "dot"]),
            ([QD, "--e"], ["--environment"]),
            ([QD, "-e", ""], ["default", "production", "staging", "qa"]),
            ([QD] + h + ["-e", "p"], ["production"]),
            # bash splits --environment=st at "="
            ([QD, "--environment", "=", "st"], ["staging"]),
            ([QD, "--environment", "="], ["default", "production", "staging", "qa"]),
            # the state file --file names, in either form
            ([QD, "-f", "other/o.yaml", "-e", ""], ["other1"]),
            ([QD, "--file", "=", "other", "--environment", ""], ["other1"]),
            ([QD, "-f", "dirs/quaydeck.d", "-e", ""], ["alpha", "zeta", "beta"]),
            ([QD, "-e", "qa", "-q", "--environment", ""],
             ["default", "production", "staging", "qa"]),
            ([QD, "-f", "nowhere.yaml", "-e", ""], []),
            ([QD, "--log-level", "bogus", "-e", ""], []),
            ([QD, "--log-level", ""], LEVELS),
            ([QD, "--log-level", "=", "d"], ["debug", "dpanic"]),
            ([QD, "--helm-version", ""], ["2", "3", "4", "auto"]),
            ([QD, "-q", "sync", "--c"], ["--concurrency"]),
            ([QD, "--log-level", "warn", "diff", "--s"],
             ["--sync-repos", "--skip-deps", "--suppress-secrets"]),
            ([QD, "sync", "-e"], []),
            ([QD, "completion", ""], ["bash", "zsh", "fish"]),
            ([QD, "h", "de"], ["delete"]),
            ([QD, "sync", "--values", "quay"], ["quaydeck.yaml"]),
            ([QD, "-f", "oth"], ["other"]),
            ([QD, "test", "--timeout", ""], []),
            ([QD, "sync", "extra", "-"], []),
            ([QD, "--", "sy"], ["sync"]),
        ]
        got = self.bash([(w, len(w) - 1) for w, _ in cases])
        for (words, want), result in zip(cases, got):
            with self.subTest(words=words[1:]):
                self.assertEqual(result, want)

    def test_bash_default_discovery_of_quaydeck_d(self):
        got = self.bash([([QD, "-e", ""], 2)], cwd=os.path.join(self.work, "dirs"))
        self.assertEqual(got, [["alpha", "zeta", "beta"]])

    def test_options_are_those_of_the_help_screens(self):
        code, out, _ = self.run_qd("--help")
        self.assertEqual(code, 0)
        cases = [([QD, "--"], ["--" + o for o in help_options(out, "GLOBAL OPTIONS")])]
        for cmd in CLASSIC + ["list"]:
            code, out, _ = self.run_qd(cmd, "--help")
            cases.append(([QD, cmd, "--"], ["--" + o for o in help_options(out, "OPTIONS")]))
        got = self.bash([(w, len(w) - 1) for w, _ in cases])
        for (words, want), result in zip(cases, got):
            with self.subTest(words=words[1:]):
                self.assertGreater(len(want), 1)
                self.assertEqual(result, want)

    def test_zsh(self):
        # compadd and friends stubbed to print what the function hands them.
        stubs = ("compdef() { }; compadd() { [[ $1 == -- ]] && shift; print -r -- \"$*\" }; "
                 "compset() { print -r -- \"compset $*\" }; _files() { print -r -- files }")
        cases = [
            ([QD, ""], " ".join(COMMANDS)),
            ([QD, "-e", ""], "default production staging qa"),
            ([QD, "-f", "other/o.yaml", "-e", ""], "other1"),
            ([QD, "--environment=pro"], "compset -P *=\ndefault production staging qa"),
            ([QD, "--log-level", ""], " ".join(LEVELS)),
            ([QD, "-q", "sync", "--c"], "--values --concurrency --args --skip-deps --include-needs --help -h"),
            ([QD, "completion", ""], "bash zsh fish"),
            ([QD, "-f", ""], "files"),
        ]
        lines = [stubs, f"source {shlex.quote(self.scripts['zsh'])}"]
        for words, _ in cases:
            lines.append(f"words=({' '.join(shlex.quote(w) for w in words)}); "
                         f"CURRENT={len(words)}; _quaydeck; print -r -- '--end--'")
        p = subprocess.run(["zsh", "-f", "-c", "\n".join(lines)], cwd=self.work, env=self.env(),
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(p.stderr, "")
        got = p.stdout.split("--end--\n")[:-1]
        self.assertEqual(len(got), len(cases))
        for (words, want), result in zip(cases, got):
            with self.subTest(words=words[1:]):
                self.assertEqual(result, want + "\n")

    def test_fish(self):
        # fish completes the command name it is given: the program on PATH.
        bindir = os.path.join(self.root, "bin")
        os.symlink(QD, os.path.join(bindir, "quaydeck"))
        cases = [
            ("quaydeck ", sorted(COMMANDS)),
            ("quaydeck s", ["status", "sync"]),
            ("quaydeck -e ", sorted(["default", "production", "staging", "qa"])),
            ("quaydeck -f other/o.yaml -e ", ["other1"]),
            ("quaydeck --environment qa --environment=p", ["--environment=production"]),
            ("quaydeck --log-level ", sorted(LEVELS)),
            ("quaydeck --log-level bogus -e ", []),
            ("quaydeck -q sync --c", ["--concurrency"]),
            ("quaydeck -e prod completion ", ["bash", "fish", "zsh"]),
            ("quaydeck sync --values quay", ["quaydeck.yaml"]),
        ]
        lines = [f"source {shlex.quote(self.scripts['fish'])}"]
        for line, _ in cases:
            lines.append(f"complete -C {shlex.quote(line)} | string replace -r '\\t.*' ''; "
                         "echo --end--")
        env = self.env({"PATH": bindir + os.pathsep + os.environ["PATH"],
                        "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
                        "XDG_DATA_HOME": os.path.join(self.root, "data")})
        p = subprocess.run(["fish", "--no-config", "-c", "\n".join(lines)], cwd=self.work,
                           env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(p.stderr, "")
        got = p.stdout.split("--end--\n")[:-1]
        self.assertEqual(len(got), len(cases))
        for (line, want), result in zip(cases, got):
            with self.subTest(line=line):
                self.assertEqual(sorted(result.split()), want)

    def test_listing_and_failures(self):
        cases = [
            (["completion", "list", "environment"], 0,
             "default\nproduction\nstaging\nqa\n", ""),
            (["-f", "other", "completion", "list", "environment"], 0, "other1\n", ""),
            (["completion", "list", "file"], 3, "", "no values to list for option --file\n"),
            (["completion", "tcsh"], 3, "", "unknown shell \"tcsh\": choose bash, zsh or fish\n"),
            (["completion"], 3, "", "usage: quaydeck completion bash|zsh|fish\n"),
            (["-f", "nope.yaml", "completion", "list", "environment"], 3, "",
             "specified state file nope.yaml is not found\n"),
        ]
        for args, code_want, out_want, err_want in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_qd(*args), (code_want, out_want, err_want))

    def test_help_lists_the_added_commands_after_the_classic_ones(self):
        code, out, _ = self.run_qd("--help")
        self.assertEqual(code, 0)
        self.assertEqual(re.findall(r"^     (\S+)", out, re.M), COMMANDS[:-1] + ["help,"])
        code, out, _ = self.run_qd("help", "completion")
        self.assertEqual(code, 0)
        self.assertIn("quaydeck completion [command options] bash|zsh|fish", out)

    def test_names_are_offered_as_literal_text(self):
        # Environment names are data from a state file: completing them must
        # run nothing, split nothing and glob nothing, in any shell quoting.
        names = ["$(touch PWNED1)", "`touch PWNED2`", "stag ing", "it's \"q\"", "*", "a\nb",
                 "back\\slash", "x;touch PWNED3", "~user"]
        self.write("hostile.yaml", "environments:\n" +
                   "".join(f"  {json.dumps(n)}: {{}}\n" for n in names))
        f = ["-f", "hostile.yaml"]
        cases = [
            # (typed word, how the offer is read back: unquoted, '…' or "…", names offered)
            ("", "", names),
            ("st", "", ["stag ing"]),
            ("stag\\ ", "", ["stag ing"]),
            ("'st", "'", ["stag ing"]),
            ("'it", "'", ["it's \"q\""]),
            ('"it', '"', ["it's \"q\""]),
            ('"$', '"', ["$(touch PWNED1)"]),
            ("\\$", "", ["$(touch PWNED1)"]),
            ("a", "", ["a\nb"]),
            ("*", "", ["*"]),
            ("back", "", ["back\\slash"]),
            ("nomatch", "", []),
        ]
        script = [f"source {shlex.quote(self.scripts['bash'])}"]
        for typed, quote, _ in cases:
            words = " ".join(shlex.quote(w) for w in [QD, *f, "-e", typed])
            # Each offer read back the way the shell reads the command line.
            script.append(f"COMP_WORDS=({words}); COMP_CWORD=4; COMPREPLY=(); _quaydeck; "
                          f"q={shlex.quote(quote)}; "
                          'for r in "${COMPREPLY[@]}"; do eval "w=($q$r$q)"; '
                          "printf '%s\\x1e' \"${#w[@]}:${w[0]}\"; done; printf '\\x1f'")
        p = subprocess.run(["bash", "--norc", "--noprofile", "-c", "\n".join(script)],
                           cwd=self.work, env=self.env(), capture_output=True, text=True,
                           timeout=60)
        self.assertEqual(p.stderr, "")
        got = p.stdout.split("\x1f")[:-1]
        self.assertEqual(len(got), len(cases))
        for (typed, quote, want), result in zip(cases, got):
            with self.subTest(shell="bash", typed=typed):
                self.assertEqual(result.split("\x1e")[:-1], ["1:" + n for n in want])

        stubs = ("compdef() { }; compadd() { [[ $1 == -- ]] && shift; printf '%s\\x1e' \"$@\" }")
        script = [stubs, f"source {shlex.quote(self.scripts['zsh'])}",
                  f"words=({' '.join(shlex.quote(w) for w in [QD, *f, '-e', ''])}); "
                  "CURRENT=5; _quaydeck"]
        p = subprocess.run(["zsh", "-f", "-c", "\n".join(script)], cwd=self.work,
                           env=self.env(), capture_output=True, text=True, timeout=60)
        self.assertEqual((p.stderr, p.stdout.split("\x1e")[:-1]), ("", names))


if __name__ == "__main__":
    harness.main()
