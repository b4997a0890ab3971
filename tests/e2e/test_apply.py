"""apply: diff first, then sync exactly the changed releases and the unwanted
ones that still exist, with or without the operator's confirmation."""

import os

import harness
from release_helpers import (REPO_AND_TWO_RELEASES, TWO_RELEASE_FILES, ReleaseTest,
                             plain_releases, recording_hook)

STATE = REPO_AND_TWO_RELEASES + """\
- name: c
  chart: stable/c
  installed: {c_installed}
"""
QUESTION = ("Affected releases are:\n{}\n\nDo you really want to apply?\n"
            "  Quaydeck will apply all your changes, as shown above.\n\n [y/n]: ")
STD_LOG_PREFIX = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "


class Apply(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.installed_first({"quaydeck.yaml": STATE.format(c_installed="true"),
                              **TWO_RELEASE_FILES})

    def change_a_and_drop_c(self):
        self.write("a.yaml", "size: 2\n")
        self.write("quaydeck.yaml", STATE.format(c_installed="false"))

    def touched(self):
        """The calls that change the cluster or ask about a release."""
        return sorted(a for a in self.calls() if a[0] in ("upgrade", "delete", "status"))

    def assert_applied(self):
        self.assertEqual(self.touched(), [
            ["delete", "c", "--purge"],
            ["status", "c"],  # from the check for releases to delete
            ["status", "c"],  # from the sync of c
            ["upgrade", "--install", "--reset-values", "a", "stable/a", "--values", "TMP/values"],
        ])
        self.assertIn("size: 2", self.installed("a"))
        self.assertIsNone(self.installed("c"))

    def test_no_affected_releases(self):
        code, out, err = self.run_qd("apply", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("\n\nNo affected releases\n", out)
        self.assertEqual(self.touched(), [])
        self.assertEqual(sum(a[0] == "diff" for a in self.calls()), 3)

    def test_syncs_only_the_changed_and_the_deleted_release(self):
        self.change_a_and_drop_c()
        code, out, err = self.run_qd("apply", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertNotIn("Affected releases", out)
        self.assert_applied()
        # the diff ran with --detailed-exitcode, for the wanted releases only
        diffs = sorted(a[3] for a in self.calls() if a[0] == "diff")
        self.assertEqual(diffs, ["a", "b"])
        self.assertTrue(all("--detailed-exitcode" in a for a in self.calls() if a[0] == "diff"))

        self.reset_calls()
        code, out, err = self.run_qd("apply", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("No affected releases\n", out)
        self.assertEqual(self.touched(), [["status", "c"]])

    def test_interactive_answers(self):
        question = QUESTION.format("  a (stable/a) UPDATED\n  c (stable/c) DELETED")
        cases = [
            ("y\n", 1, True),
            ("  YES \n", 1, True),
            ("maybe\n\nY\n", 3, True),
            ("N\n", 1, False),
        ]
        for answer, asked, applied in cases:
            with self.subTest(answer=answer):
                self.setUp()
                self.change_a_and_drop_c()
                code, out, err = self.run_qd("--interactive", "apply", helm="stand-in",
                                             stdin=answer)
                self.assertEqual(out.count(question), asked, out)
                if applied:
                    self.assertEqual((code, err), (0, ""), out)
                    self.assert_applied()
                else:
                    # the pending change is reported as the diff's exit status
                    self.assertEqual((code, err), (2, "exit status 2\n"), out)
                    self.assertIn("err: exit status 2\n", out)
                    self.assertEqual(self.touched(), [["status", "c"]])
                    self.assertIn("size: 1", self.installed("a"))

    def test_only_deletions_and_no_for_an_answer(self):
        self.write("quaydeck.yaml", STATE.format(c_installed="false"))
        code, out, err = self.run_qd("--interactive", "apply", helm="stand-in", stdin="no\n")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn(QUESTION.format("  c (stable/c) DELETED"), out)
        self.assertIsNotNone(self.installed("c"))

    def test_closed_stdin_ends_the_run(self):
        self.change_a_and_drop_c()
        for stdin in ("", "maybe"):
            with self.subTest(stdin=stdin):
                code, out, err = self.run_qd("--interactive", "apply", helm="stand-in",
                                             stdin=stdin)
                self.assertEqual(code, 1, out)
                self.assertRegex(err, "^" + STD_LOG_PREFIX + "EOF\n$")
                self.assertEqual(self.touched(), [["status", "c"]] * (1 + (stdin != "")))

    def test_diff_and_sync_steps_get_the_same_extra_arguments(self):
        self.change_a_and_drop_c()
        self.write("quaydeck.yaml", "helmDefaults:\n  args: ['--timeout 300']\n"
                   + STATE.format(c_installed="false"))
        code, out, err = self.run_qd("apply", "--args", "--debug --timeout=9", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        # --args first; the default's --timeout loses. The repositories were
        # synced before the extra arguments were set.
        extra = ["--debug", "--timeout=9"]
        later = [a for a in self.calls() if a[0] != "repo"]
        self.assertEqual(sorted(a[0] for a in later),
                         ["delete", "diff", "diff", "secrets", "status", "status", "upgrade"])
        for args in later:
            self.assertEqual(args[-2:], extra, args)
        self.assertEqual([a for a in self.calls() if a[0] == "repo"], [
            ["repo", "add", "stable", "https://charts.example.com/stable"], ["repo", "update"]])

    def test_failed_diff_stops_everything(self):
        self.change_a_and_drop_c()
        self.write("b-secrets.yaml", "token: y\n")
        # one worker: a's failure comes first and decides the exit code
        code, out, err = self.run_qd("apply", "--concurrency", "1", helm="stand-in",
                                     env={"HELM_STAND_IN_FAIL": "diff:a=1"})
        self.assertEqual((code, err), (1, "exit status 1\n"), out)
        self.assertIn("err: exit status 2\n", out)  # b's change is reported too
        self.assertEqual(self.touched(), [["status", "c"]])

    def test_repository_and_dependency_steps(self):
        warning = "--skip-repo-update has been deprecated. Provide --skip-deps instead.\n"
        cases = [
            ([], True, False),
            (["--skip-deps"], False, False),
            (["--skip-repo-update"], False, True),
        ]
        for opts, repos, warned in cases:
            with self.subTest(opts=opts):
                self.reset_calls()
                code, out, err = self.run_qd("apply", *opts, helm="stand-in")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(warning in out, warned, out)
                self.assertEqual(any(a[0] == "repo" for a in self.calls()), repos)


class Hooks(ReleaseTest):
    def test_no_cleanup_after_the_diff_only_after_the_sync(self):
        hooks = "  hooks:\n" + recording_hook("[prepare, cleanup]")
        state = plain_releases("a", "b").replace("chart: stable/a\n", "chart: stable/a\n" + hooks)
        state = state.replace("chart: stable/b\n", "chart: stable/b\n" + hooks)
        self.installed_first({"quaydeck.yaml": state})
        os.remove(os.path.join(self.work, "hooks.log"))
        self.write("quaydeck.yaml", state.replace("stable/a", "stable/a2"))
        code, out, err = self.run_qd("apply", helm="stand-in")
        self.assertEqual(code, 0, out + err)
        self.assertEqual(self.hook_lines(), ["cleanup a sync ", "prepare a apply ",
                                             "prepare b apply "])


if __name__ == "__main__":
    harness.main()
