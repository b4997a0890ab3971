"""status, delete and test: one Helm run per release with only its own flags,
failures named by release, delete in reverse order with its confirmation."""

import harness
from release_helpers import ReleaseTest, plain_releases

QUESTION = ("Affected releases are:\n{}\n\nDo you really want to delete?\n"
            "  Quaydeck will delete all your releases, as shown above.\n\n [y/n]: ")


class StatusDeleteTest(ReleaseTest):
    def setUp(self):
        super().setUp()
        # a and c are installed; b is declared only later, so it never is
        self.installed_first({"quaydeck.yaml": plain_releases("a", "c")})
        self.write("quaydeck.yaml", """\
            helmDefaults:
              timeout: 600
              wait: true
            releases:
            - name: a
              chart: stable/a
              version: 1.0.0
              namespace: ns1
            - name: b
              chart: stable/b
              installed: false
            - name: c
              chart: stable/c
            """)

    def test_flags_of_each_command(self):
        cases = [
            (["status"], [["status", n] for n in "abc"]),
            (["status", "--args", "--debug"], [["status", n, "--debug"] for n in "abc"]),
            (["test"], [["test", n, "--timeout", "300"] for n in "abc"]),
            (["test", "--cleanup", "--timeout", "60", "--concurrency", "1"],
             [["test", n, "--cleanup", "--timeout", "60"] for n in "abc"]),
            (["delete"], [["delete", n] for n in "abc"]),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                # (re)installs a and c; b only gets a status query
                self.assertEqual(self.run_qd("sync", helm="stand-in")[0], 0)
                self.reset_calls()
                code, out, err = self.run_qd(*args, helm="stand-in")
                # b is not installed, so its run fails, and only its run
                self.assertEqual(code, 1, out + err)
                self.assertEqual(err, 'release "b" failed: exit status 1\n')
                self.assertEqual(out.count("err: "), 1, out)
                self.assertIn('err: release "b" failed: exit status 1\n', out)
                self.assertCountEqual(self.calls(), want)

    def test_delete_with_purge_frees_the_installed_releases(self):
        self.write("quaydeck.yaml", plain_releases("a", "c"))
        code, out, err = self.run_qd("delete", "--purge", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertCountEqual(self.calls(), [["delete", "a", "--purge"], ["delete", "c", "--purge"]])
        self.assertIsNone(self.installed("a"))
        self.assertIsNone(self.installed("c"))

    def test_interactive_delete_asks_with_the_releases_in_reverse_order(self):
        self.write("quaydeck.yaml", plain_releases("a", "c"))
        question = QUESTION.format("  c (stable/c)\n  a (stable/a)")
        cases = [
            ("no", "n\n", 0, question, []),
            ("maybe, then yes", "maybe\n YES \n", 0, question * 2,
             [["delete", "a"], ["delete", "c"]]),
        ]
        for name, answer, want_code, want_prompt, want_calls in cases:
            with self.subTest(name):
                self.reset_calls()
                code, out, err = self.run_qd("-i", "delete", helm="stand-in", stdin=answer)
                self.assertEqual((code, err), (want_code, ""), out)
                self.assertTrue(out.startswith(want_prompt), out)
                self.assertCountEqual(self.calls(), want_calls)

    def test_interactive_delete_on_closed_input_ends_with_code_1(self):
        code, out, err = self.run_qd("-i", "delete", helm="stand-in", stdin="")
        self.assertEqual(code, 1)
        self.assertRegex(err, r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d EOF\n$")
        self.assertEqual(self.calls(), [])
        self.assertIsNotNone(self.installed("a"))

    def test_delete_visits_nested_state_files_in_reverse_order(self):
        self.tree({
            "quaydeck.yaml": "quaydecks:\n- one.yaml\n- two.yaml\n",
            "one.yaml": plain_releases("a"),
            "two.yaml": plain_releases("c"),
        })
        code, out, err = self.run_qd("delete", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.calls(), [["delete", "c"], ["delete", "a"]])


if __name__ == "__main__":
    harness.main()
