"""Hooks of template and lint: commands and arguments rendered with the
environment, namespace, event, release and command; a failing prepare hook
stops the command, a failing cleanup hook only warns; a slow cleanup hook of
sync or diff does not change the order in which release results count."""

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
        # template's messages go to standard error, err: lines among them
        self.assertEqual(out, "")
        self.assertIn(self.base_path_lines(1), err)
        self.assertTrue(err.endswith(f'err: release "web" in "quaydeck.yaml" failed: {failure}\n'
                                     f"{failure}\n"), err)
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
        self.assertEqual(out, "")  # template's messages go to standard error
        self.assertIn(self.base_path_lines(1), err)
        self.assertIn("\n" + name, err)
        self.assertIn("Nope", err)
        self.assertEqual(self.hook_lines(), [])


class SlowCleanupHooks(ReleaseTest):
    # a's cleanup hook lasts until b's has run, so it outlasts b's Helm run
    STATE = """\
releases:
- name: a
  chart: stable/a
  hooks:
  - events: [cleanup]
    command: sh
    args: ['-c', 'i=0; while [ ! -f b-done ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done']
- name: b
  chart: stable/b
  hooks:
  - events: [cleanup]
    command: touch
    args: [b-done]
"""

    def test_results_keep_the_order_in_which_the_helm_runs_ended(self):
        # a's run fails at once, b's later; the first error reported decides
        # the exit code and the message, whatever a's cleanup hook still does
        cases = [
            ("sync", [], "upgrade", 1, "exit status 4\n"),
            ("diff", ["--detailed-exitcode"], "diff", 2, "exit status 2\n"),
        ]
        self.write("quaydeck.yaml", self.STATE)
        for command, opts, word, code_want, err_want in cases:
            with self.subTest(command):
                b_done = os.path.join(self.work, "b-done")
                if os.path.exists(b_done):
                    os.remove(b_done)
                code, out, err = self.run_qd(command, "--skip-deps", *opts, helm="stand-in", env={
                    "HELM_STAND_IN_FAIL": f"upgrade:a=4,{word}:b=5",
                    "HELM_STAND_IN_DELAY": f"{word}:b=1.5"})
                base_paths = f"quaydeck.yaml: basePath={self.work}\n" * 2
                self.assertEqual((code, err), (code_want, base_paths + err_want), out)
                self.assertTrue(os.path.exists(b_done), out)


if __name__ == "__main__":
    harness.main()
