"""Options, commands, help, version and the usage failures of the command line."""

import os
import re

import harness


class HelpAndVersion(harness.QuaydeckTest):
    def test_no_arguments_prints_help(self):
        code, out, err = self.run_qd()
        self.assertEqual(code, 0)
        self.assertEqual(err, "")
        for section in ("NAME:", "USAGE:", "VERSION:", "COMMANDS:", "GLOBAL OPTIONS:"):
            self.assertIn(section, out)
        self.assertIn("quaydeck [global options] command [command options] [arguments...]", out)
        # the first back-quoted word of a usage text is the value placeholder
        self.assertIn("--file quaydeck.yaml, -f quaydeck.yaml", out)
        commands = re.findall(r"^     (\S+)", out, re.M)
        # the classic ten, then the added ones, help last
        self.assertEqual(commands, ["repos", "charts", "diff", "template", "lint", "sync",
                                    "apply", "status", "delete", "test", "rollback", "list", "report",
                                    "completion", "manual", "help,"])

    def test_version(self):
        for flag in ("--version", "-v"):
            code, out, err = self.run_qd(flag)
            self.assertEqual((code, out, err), (0, "quaydeck version v0.45.3\n", ""))

    def test_command_help_shows_options_and_defaults(self):
        code, out, _ = self.run_qd("test", "--help")
        self.assertEqual(code, 0)
        self.assertIn("quaydeck test - test releases from state file (helm test)", out)
        self.assertIn("--timeout value", out)
        self.assertIn("(default: 300)", out)
        code, out2, _ = self.run_qd("help", "test")
        self.assertEqual((code, out2), (0, out))


class UsageFailures(harness.QuaydeckTest):
    def test_failures_exit_3(self):
        cases = [
            (["sync", "extra"], "err: extraneous arguments: extra\n", "NAME:"),
            (["sync", "a", "b"], "err: extraneous arguments: a, b\n", "NAME:"),
            (["--log-level", "VERBOSE", "sync"], 'unrecognized level: "VERBOSE"\n',
             'unrecognized level: "VERBOSE"\n\nNAME:'),
            (["sync", "--version"], "flag provided but not defined: -version\n",
             "Incorrect Usage.\n\nNAME:\n   quaydeck sync -"),
            (["--nope", "sync"], "flag provided but not defined: -nope\n",
             "Incorrect Usage.\n\nNAME:\n   quaydeck -"),
            (["-f", "a.yaml", "--file", "b.yaml", "sync"],
             "both forms of one option given: -f and -file\n", "Incorrect Usage."),
            (["test", "--timeout", "soon"],
             'invalid value "soon" for flag -timeout: parse error\n', "Incorrect Usage."),
            (["x"], "No help topic for 'x'\n", ""),
            (["help", "x"], "No help topic for 'x'\n", ""),
        ]
        for args, err_want, out_head in cases:
            with self.subTest(args=args):
                code, out, err = self.run_qd(*args)
                self.assertEqual(code, 3)
                self.assertEqual(err, err_want)
                self.assertTrue(out.startswith(out_head), out[:200])

    def test_file_before_the_command_is_a_global_option(self):
        code, out, err = self.run_qd("--file", "missing.yaml", "sync")
        self.assertEqual(code, 1)
        self.assertEqual(err, "specified state file missing.yaml is not found\n")


class GlobalValues(harness.QuaydeckTest):
    def test_environment_defaults_to_default(self):
        self.write("quaydeck.yaml", "releases: []\n")
        no_match = ("err: no releases found that matches specified selector() and "
                    "environment({}), in any quaydeck\n")
        for args, env in (([], "default"), (["-e", ""], "default"),
                          (["--environment="], "default"), (["-e", "prod"], "prod")):
            with self.subTest(args=args):
                code, _, err = self.run_qd(*args, "status")
                self.assertEqual((code, err), (2, no_match.format(env)))

    def test_helm_binary_is_set_on_every_state_files_executor(self):
        self.tree({"quaydeck.d/a.yaml": "repositories: [{name: r1, url: 'https://r1.example'}]\n",
                   "quaydeck.d/b.yaml": "repositories: [{name: r2, url: 'https://r2.example'}]\n"})
        helm = self.fake_helm()
        on_path = {"PATH": os.path.dirname(helm) + os.pathsep + os.environ["PATH"]}
        cases = [
            ([], on_path),                    # "helm" from the search path
            (["--helm-binary", ""], on_path),
            (["--helm-binary", helm], {}),  # no helm on the search path
        ]
        for args, env in cases:
            with self.subTest(args=args):
                if os.path.exists(self.helm_log):
                    os.remove(self.helm_log)
                code, out, err = self.run_qd(*args, "repos", env=env)
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual([c["args"][:3] for c in self.helm_calls()],
                                 [["repo", "add", "r1"], ["repo", "update"],
                                  ["repo", "add", "r2"], ["repo", "update"]])


class Logging(harness.QuaydeckTest):
    def setUp(self):
        super().setUp()
        self.tree({"quaydeck.d/a.yaml": ""})

    def test_levels(self):
        debug_line = 'processing file "'
        cases = [
            (["--log-level", "debug"], True),
            (["--log-level", "DEBUG"], True),
            (["--quiet", "--log-level", "debug"], False),
            (["-q"], False),
            ([], False),
        ]
        for args, shows_debug in cases:
            with self.subTest(args=args):
                _, out, _ = self.run_qd(*args, "--file", "quaydeck.d", "status")
                self.assertEqual(debug_line in out, shows_debug, out)


if __name__ == "__main__":
    harness.main()
