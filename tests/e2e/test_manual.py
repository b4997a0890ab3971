"""The manual page `quaydeck manual` prints: it renders without warnings and
says what the help screens say, option for option."""

import os
import re
import subprocess

import harness


def normalized(text):
    return " ".join(text.split())


def help_rows(out, section):
    """(forms, usage) of each option row of a help screen's section; a usage
    that goes on over several lines (the selector's) is joined."""
    body = out.split(section + ":\n", 1)[1]
    rows = []
    for line in body.split("\n"):
        m = re.match(r"^   (-\S.*?)  +(\S.*)$", line)
        if m:
            rows.append([m.group(1), m.group(2)])
        elif line.strip() and rows and not line.startswith("   -"):
            rows[-1][1] += " " + line.strip()
    return rows


class ManualPage(harness.QuaydeckTest):
    def setUp(self):
        super().setUp()
        code, out, err = self.run_qd("manual")
        self.assertEqual((code, err), (0, ""))
        self.page = self.write("quaydeck.1", out)

    def render(self):
        p = subprocess.run(["man", "-l", "--warnings", self.page], capture_output=True,
                           text=True, timeout=60,
                           env=self.env({"MANWIDTH": "80", "LC_ALL": "C", "MAN_KEEP_FORMATTING": ""}))
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        return p.stdout

    def test_renders_without_warnings(self):
        p = subprocess.run(["groff", "-ww", "-man", "-z", self.page], capture_output=True,
                           text=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        text = self.render()
        self.assertTrue(text.startswith("QUAYDECK(1)"), text[:80])
        headings = re.findall(r"^([A-Z][A-Z ]+)$", text, re.M)
        self.assertEqual(headings, ["NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS",
                                    "GLOBAL OPTIONS", "ENVIRONMENT", "EXIT STATUS", "FILES",
                                    "SEE ALSO"])
        self.assertIn("quaydeck - deploy declared Helm releases", text)
        self.assertLessEqual(max(len(line) for line in text.split("\n")), 80)

    def test_says_what_the_help_screens_say(self):
        text = normalized(self.render())
        code, out, _ = self.run_qd("--help")
        rows = help_rows(out, "GLOBAL OPTIONS")
        self.assertGreater(len(rows), 10)
        commands = re.findall(r"^     (\S+?)(?:, \S+)? {2,}(\S.*)$", out.split("COMMANDS:\n")[1], re.M)
        self.assertEqual(len(commands), 16)
        for name, usage in commands:
            if name != "help":
                code, cmd_out, _ = self.run_qd(name, "--help")
                rows += help_rows(cmd_out, "OPTIONS")
            self.assertIn(normalized(usage), text)
        for forms, usage in rows:
            with self.subTest(option=forms):
                self.assertIn(normalized(forms) + " " + normalized(usage), text)

    def test_exit_status_and_files(self):
        text = normalized(self.render())
        for fragment in ["EXIT STATUS 0 success 1 ", " 3 an unknown or malformed option",
                         "130, 143 interrupted by SIGINT or SIGTERM",
                         "FILES quaydeck.yaml the default state file",
                         "ENVIRONMENT PATH searched for helm", "TMPDIR directory of the temporary"]:
            self.assertIn(fragment, text)


if __name__ == "__main__":
    harness.main()
