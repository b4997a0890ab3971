"""Finding the state files: --file, the default names, quaydeck.d, and the
order and directories in which they are visited."""

import re

import harness

NO_MATCH = ("err: no releases found that matches specified selector({}) and "
            "environment({}), in any quaydeck\n")
STD_LOG_PREFIX = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "


class Discovery(harness.QuaydeckTest):
    def test_failures(self):
        cases = [
            ({}, [], 1,
             "no state file found. It must be named quaydeck.d/*.yaml, quaydeck.yaml, or "
             "charts.yaml, or otherwise specified with the --file flag\n"),
            ({"quaydeck.yaml": "", "quaydeck.d/": None}, [], 1,
             "configuration conlict error: you can have either quaydeck.yaml or quaydeck.d, "
             "but not both\n"),
            ({"quaydeck.d/notes.txt": "", "quaydeck.d/sub/a.yaml": ""}, [], 2,
             NO_MATCH.format("", "default")),
            ({"empty/": None}, ["--file", "empty"], 2, NO_MATCH.format("", "default")),
            ({}, ["--file", "nope.yaml"], 1, "specified state file nope.yaml is not found\n"),
            ({"quaydeck.d/": None}, ["-e", "prod", "-l", "a=b", "-l", "c!=d"], 2,
             NO_MATCH.format("a=b, c!=d", "prod")),
        ]
        for files, args, code_want, err_want in cases:
            with self.subTest(files=files, args=args):
                self.setUp()
                self.tree(files)
                code, out, err = self.run_qd(*args, "sync")
                self.assertEqual((code, err), (code_want, err_want))
                self.assertEqual(out, "")

    def test_deprecated_charts_yaml_warns(self):
        self.tree({"charts.yaml": "", "quaydeck.d/": None})
        code, out, err = self.run_qd("sync")
        self.assertEqual(code, 1)
        lines = err.splitlines()
        self.assertEqual(len(lines), 2, err)
        self.assertRegex(lines[0], "^" + STD_LOG_PREFIX + re.escape(
            "warn: charts.yaml is being loaded: charts.yaml is deprecated in favor of "
            "quaydeck.yaml. See ") + r"\S+ for more information$")
        self.assertEqual(lines[1], "configuration conlict error: you can have either "
                                   "charts.yaml or quaydeck.d, but not both")

    def test_quaydeck_yaml_wins_over_charts_yaml_without_warning(self):
        self.tree({"quaydeck.yaml": "", "charts.yaml": ""})
        # an undeclared environment makes every state file a silent skip
        code, out, err = self.run_qd("--log-level", "debug", "-e", "prod", "sync")
        self.assertEqual((code, err), (2, NO_MATCH.format("", "prod")))
        self.assertIn('processing file "quaydeck.yaml" in directory "."', out)
        self.assertNotIn("charts.yaml", out)


class VisitOrder(harness.QuaydeckTest):
    def visits(self, out):
        return re.findall(r'^processing file "([^"]*)" in directory "([^"]*)"$', out, re.M)

    def test_quaydeck_d_sorted_and_only_yaml(self):
        self.tree({"quaydeck.d/b.yaml": "", "quaydeck.d/a.yaml": "", "quaydeck.d/notes.txt": "",
                   "quaydeck.d/sub/c.yaml": "", "quaydeck.d/B.yaml": ""})
        code, out, err = self.run_qd("--log-level", "debug", "-e", "prod", "sync")
        self.assertEqual((code, err), (2, NO_MATCH.format("", "prod")))
        self.assertEqual(self.visits(out), [("B.yaml", "quaydeck.d"), ("a.yaml", "quaydeck.d"),
                                            ("b.yaml", "quaydeck.d")])
        d = self.work + "/quaydeck.d"
        self.assertEqual(re.findall(r'^changing working directory (?:to|back to) "(.*)"$', out, re.M),
                         [d, self.work] * 3)

    def test_file_naming_a_directory(self):
        # pattern characters in the directory's name are taken literally
        for d in ("states", "st[1]", "st[ate", "st*?"):
            with self.subTest(dir=d):
                self.setUp()
                self.tree({d + "/2.yaml": "", d + "/1.yaml": "", "st1/3.yaml": ""})
                code, out, err = self.run_qd("--log-level", "debug", "-e", "prod", "--file",
                                             d + "/", "delete")
                self.assertEqual((code, err), (2, NO_MATCH.format("", "prod")))
                # top-level files keep their sorted order, also for delete
                self.assertEqual(self.visits(out), [("1.yaml", d), ("2.yaml", d)])


if __name__ == "__main__":
    harness.main()
