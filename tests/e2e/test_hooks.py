"""Hooks of template and lint: commands and arguments rendered with the
environment, namespace, event, release and command; a failing prepare hook
stops the command, a failing cleanup hook only warns."""

import os

import harness
from release_helpers import ReleaseTest, tmpl

DATA = (".Event.Name", ".QuaydeckCommand", ".Release.Name", ".Release.Chart",
        ".Environment.Name", ".Environment.Values.region", ".Namespace")


def hook(events, name=None, command=tmpl(".Environment.Values.shell"), args=None):
    """One hooks entry; by default it appends DATA, rendered, to hooks.log."""
    if args is None:
        args = ["-c", 'echo "$@" >> hooks.log', "hook"] + [tmpl(d) for d in DATA]
    lines = [f"name: {name}"] if name else []
    lines += [f"events: {events}", f"command: '{command}'",
              "args: [" + ", ".join(f"'{a}'" for a in args) + "]"]
    return "  - " + "\n    ".join(lines) + "\n"


def state(*hooks):
    return ("environments:\n  default:\n    values: [env.yaml]\n"
            "releases:\n- name: web\n  chart: ./charts/app\n  hooks:\n" + "".join(hooks))


class Hooks(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.chart("charts/app")
        self.write("env.yaml", "region: eu\nshell: sh\n")

    def base_path_lines(self, n):
        return f"quaydeck.yaml: basePath={self.work}\n" * n

    def test_prepare_and_cleanup_hooks_see_the_release_and_the_command(self):
        self.write("quaydeck.yaml", state(hook("[prepare, cleanup]", name="record"),
                                          hook("[other]", name="never")))
        for command in ("template", "lint"):
            with self.subTest(command):
                if os.path.exists(os.path.join(self.work, "hooks.log")):
                    os.remove(os.path.join(self.work, "hooks.log"))
                # at warn level the basePath lines still reach standard error
                code, out, err = self.run_qd("-q", "-n", "team", command, helm="stand-in")
                self.assertEqual((code, out), (0, ""), err)
                self.assertEqual(err, self.base_path_lines(2))
                self.assertEqual(self.hook_lines(), [
                    f"cleanup {command} web ./charts/app default eu team",
                    f"prepare {command} web ./charts/app default eu team",
                ])

    def test_failing_prepare_hook_stops_the_command_and_the_later_hooks(self):
        self.write("quaydeck.yaml", state(hook("[prepare]", name="check", command="false",
                                               args=[tmpl(".Release.Name")]),
                                          hook("[prepare]", name="record")))
        code, out, err = self.run_qd("template", helm="stand-in")
        self.assertEqual(code, 1, out + err)
        failure = "hook[check]: command `false` failed: exit status 1"
        self.assertEqual(err, self.base_path_lines(1) + failure + "\n")
        self.assertIn(f'err: release "web" in "quaydeck.yaml" failed: {failure}\n', out)
        self.assertEqual(self.hook_lines(), [])
        self.assertNotIn("template", [c[0] for c in self.calls()])

    def test_failing_cleanup_hook_is_only_a_warning(self):
        self.write("quaydeck.yaml", state(hook("[cleanup]", command="false", args=[])))
        code, out, err = self.run_qd("lint", helm="stand-in")
        self.assertEqual((code, err), (0, self.base_path_lines(1)), out)
        self.assertIn("warn: hook[false]: command `false` failed: exit status 1\n", out)
        self.assertEqual([c[0] for c in self.calls()], ["lint"])

    def test_unnamed_hook_with_a_missing_key_is_named_by_its_unrendered_command(self):
        self.write("quaydeck.yaml", state(hook("[prepare]", args=[tmpl(".Release.Nope")])))
        code, out, err = self.run_qd("template", helm="stand-in")
        self.assertEqual(code, 1, out + err)
        name = "hook[{{ .Environment.Values.shell }}]: template: "
        self.assertTrue(err.startswith(self.base_path_lines(1) + name), err)
        self.assertIn("Nope", err)
        self.assertEqual(self.hook_lines(), [])


if __name__ == "__main__":
    harness.main()
