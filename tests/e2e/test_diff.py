"""diff: one comparison per wanted release, exit codes with and without
--detailed-exitcode (also through a nested state file), the flags it appends,
and the repository and dependency steps."""

import harness
from release_helpers import REPO_AND_TWO_RELEASES, TWO_RELEASE_FILES, ReleaseTest, recording_hook

STATE = REPO_AND_TWO_RELEASES + """\
- name: off
  chart: stable/off
  installed: false
"""


class Diff(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.installed_first({"quaydeck.yaml": STATE, **TWO_RELEASE_FILES})

    def diff_calls(self):
        return sorted((a for a in self.calls() if a[0] == "diff"), key=lambda a: a[3])

    def test_no_changes(self):
        code, out, err = self.run_qd("diff", "--detailed-exitcode", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("a: no changes\n", out)
        self.assertEqual(self.diff_calls(), [
            ["diff", "upgrade", "--allow-unreleased", "a", "stable/a", "--values", "TMP/values",
             "--detailed-exitcode"],
            ["diff", "upgrade", "--allow-unreleased", "b", "stable/b", "--values", "FD/secret",
             "--detailed-exitcode"],
        ])

    def test_one_changed_release(self):
        self.write("a.yaml", "size: 2\n")
        cases = [
            (["--detailed-exitcode"], 2, "1 release has changes\n"),
            ([], 0, ""),
        ]
        for opts, code_want, err_want in cases:
            with self.subTest(opts=opts):
                code, out, err = self.run_qd("diff", *opts, helm="stand-in")
                self.assertEqual((code, err), (code_want, err_want), out)
                self.assertIn("a: changed\n", out)
                self.assertIn("-     size: 1\n", out)
                self.assertIn("+     size: 2\n", out)
                # Changes are no error: no err: line.
                self.assertEqual(out.count("err: "), 0, out)
        # nothing was upgraded
        self.assertIn("size: 1", self.installed("a"))

    def test_failed_diff_exits_with_its_status(self):
        code, out, err = self.run_qd("diff", "--detailed-exitcode", helm="stand-in",
                                     env={"HELM_STAND_IN_FAIL": "diff:b=3"})
        self.assertEqual((code, err), (3, "exit status 3\n"), out)
        self.assertIn("err: exit status 3\n", out)

    def test_diff_that_cannot_start_exits_1(self):
        code, out, err = self.run_qd("diff", "--skip-deps",
                                     helm=self.work + "/no-such-helm")
        self.assertEqual(code, 1, out)
        self.assertIn("no-such-helm", err)

    def test_flags_end_with_detailed_exitcode_then_suppress_secrets(self):
        self.write("extra.yaml", "e: 1\n")
        code, out, err = self.run_qd("--kube-context", "kc", "diff", "--skip-deps",
                                     "--suppress-secrets", "--detailed-exitcode", "--values",
                                     "extra.yaml", "--args", "--wait", helm="stand-in")
        self.assertEqual(code, 2, out + err)  # extra.yaml is new to both releases
        tail = ["--values", "WORK/extra.yaml", "--detailed-exitcode", "--suppress-secrets",
                "--wait", "--kube-context=kc", "--kube-context", "kc"]
        for args in self.diff_calls():
            self.assertEqual(args[-len(tail):], tail, args)

    def test_repositories_and_dependencies(self):
        warning = ("--sync-repos has been removed and `quaydeck diff` updates repositories by "
                   "default. Provide `--skip-repo-update` to opt-out.\n")
        cases = [
            ([], True, False),
            (["--sync-repos"], True, True),
            (["--skip-deps", "--sync-repos"], False, False),
        ]
        for opts, repos, warned in cases:
            with self.subTest(opts=opts):
                self.reset_calls()
                code, out, err = self.run_qd("diff", *opts, helm="stand-in")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(warning in out, warned, out)
                words = [a[0] for a in self.calls()]
                self.assertEqual(words[:2] == ["repo", "repo"], repos, words)
                self.assertEqual(words.count("diff"), 2, words)


class Hooks(ReleaseTest):
    def test_prepare_and_cleanup_hooks_of_compared_releases(self):
        self.write("quaydeck.yaml", "releases:\n"
                   "- name: a\n  chart: stable/a\n  hooks:\n"
                   + recording_hook("[prepare, cleanup]") +
                   "- name: off\n  chart: stable/off\n  installed: false\n  hooks:\n"
                   + recording_hook("[prepare, cleanup]"))
        code, out, err = self.run_qd("diff", helm="stand-in")
        self.assertEqual(code, 0, out + err)
        # every release is prepared; only compared ones are cleaned up after
        self.assertEqual(self.hook_lines(), ["cleanup a diff ", "prepare a diff ",
                                             "prepare off diff "])


class Nested(ReleaseTest):
    def test_detailed_exitcode_through_a_nested_file_exits_1(self):
        self.write("quaydeck.yaml", "quaydecks:\n- sub/quaydeck.yaml\n")
        self.write("sub/quaydeck.yaml", "releases:\n- name: a\n  chart: stable/a\n")
        code, out, err = self.run_qd("diff", "--detailed-exitcode", helm="stand-in")
        self.assertEqual(code, 1, out)
        self.assertEqual(err, f"failed processing {self.work}/sub/quaydeck.yaml: "
                              "1 release has changes\n")
        self.assertIn("a: new release\n", out)


if __name__ == "__main__":
    harness.main()
