"""sync and charts: repositories, dependency builds, values of every kind,
the state namespace, releases to delete, failures of single releases and the
additional values files."""

import os

import harness
from release_helpers import ReleaseTest, plain_releases, recording_hook

STATE = """\
namespace: forced
repositories:
- name: stable
  url: https://charts.example.com/stable
releases:
- name: web
  chart: stable/web
  namespace: own
  values:
  - values/web.yaml
  - replicas: 2
    image: {tag: "1.0"}
  secrets:
  - secrets/web.yaml
  set:
  - name: ingress.hosts
    values: ["a.example", "b,c"]
  - name: config
    file: files/config.txt
  - name: motd
    value: "{hi}"
  env:
  - name: token
    value: QD_TOKEN
- name: api
  chart: ./charts/api
  version: 1.2.3
"""


class Sync(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.chart("charts/api")
        self.write("values/web.yaml", "color: blue\n")
        self.write("secrets/web.yaml", "password: pa55\n")
        self.write("files/config.txt", "k=v\n")

    def test_several_releases_with_every_kind_of_value(self):
        self.write("quaydeck.yaml", STATE)
        code, out, err = self.run_qd("sync", helm="stand-in", env={"QD_TOKEN": "t0k"})
        self.assertEqual((code, err), (0, ""), out)
        calls = self.calls()
        # repositories and dependencies come first, in this order
        self.assertEqual(calls[:3], [
            ["repo", "add", "stable", "https://charts.example.com/stable"],
            ["repo", "update"],
            ["dependency", "build", "WORK/charts/api"],
        ])
        self.assertCountEqual(calls[3:], [
            ["secrets", "dec", "WORK/secrets/web.yaml"],
            ["upgrade", "--install", "--reset-values", "web", "stable/web",
             "--namespace", "forced", "--values", "TMP/values", "--values", "TMP/values",
             "--values", "FD/secret", "--set", "ingress.hosts={a.example,b\\,c}",
             "--set-file", "config=WORK/files/config.txt", "--set", "motd=\\{hi\\}",
             "--set", "token=t0k"],
            ["upgrade", "--install", "--reset-values", "api", "WORK/charts/api",
             "--version", "1.2.3", "--namespace", "forced"],
        ])
        # the values reached helm with their content
        self.assertEqual(self.installed("web"), (
            "chart: stable/web\nversion: (latest)\n"
            "values file 1:\n    color: blue\n"
            "values file 2:\n    image:\n      tag: \"1.0\"\n    replicas: 2\n"
            "values file 3:\n    password: pa55\n"
            "set ingress.hosts={a.example,b\\,c}\n"
            "set-file config:\n    k=v\n"
            "set motd=\\{hi\\}\n"
            "set token=t0k\n"))
        self.assertEqual(self.namespace_of("web"), "forced")
        self.assertFalse(os.path.exists(self.work + "/secrets/web.yaml.dec"))

    def test_inline_values_reach_helm_as_read_while_environment_keys_stay_text(self):
        # Inline values are read as YAML 1.1 (n, y and on are booleans, merge
        # keys are expanded); an environment values file keeps its keys as text.
        self.write("env.yaml", "n: 1\ny: on\n")
        self.write("env.yaml.gotmpl", "{{ .Environment.Values | toYaml }}")
        self.write("quaydeck.yaml", """\
            environments:
              default:
                values: [env.yaml]
            releases:
            - name: api
              chart: ./charts/api
              values:
              - env.yaml.gotmpl
              - base: &b {n: 1, y: [y, on, 'no']}
                other: {<<: *b, k: yes}
            """)
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.installed("api").split("values file 1:\n", 1)[1], (
            '    "n": 1\n    "y": true\n'
            "values file 2:\n"
            "    base:\n      false: 1\n      true:\n      - true\n      - true\n      - \"no\"\n"
            "    other:\n      false: 1\n      true:\n      - true\n      - true\n      - \"no\"\n"
            "      k: true\n"))

    def test_extra_arguments_start_after_repositories_and_dependencies(self):
        self.write("quaydeck.yaml", STATE)
        code, out, err = self.run_qd("--kube-context", "kc", "sync", "--args", "--wait",
                                     helm="stand-in", env={"QD_TOKEN": ""})
        self.assertEqual((code, err), (0, ""), out)
        # the option also becomes the state's kubeContext default, merged as
        # "--kube-context=kc" into the extra arguments
        for args in self.calls():
            tail = ["--wait", "--kube-context=kc", "--kube-context", "kc"]
            if args[0] in ("repo", "dependency"):
                tail = ["--kube-context", "kc"]
            self.assertEqual(args[-len(tail):], tail, args)
            self.assertNotIn("--wait", args[:-len(tail)], args)

    def test_charts_runs_only_the_releases(self):
        self.write("quaydeck.yaml", STATE)
        code, out, err = self.run_qd("charts", "--args", "--wait", helm="stand-in",
                                     env={"QD_TOKEN": "x"})
        self.assertEqual((code, err), (0, ""), out)
        words = sorted(a[0] for a in self.calls())
        self.assertEqual(words, ["secrets", "upgrade", "upgrade"])
        self.assertTrue(all(a[-1] == "--wait" for a in self.calls()))

    def test_missing_environment_variable_fails_before_any_upgrade(self):
        self.write("quaydeck.yaml", STATE)
        code, out, err = self.run_qd("charts", helm="stand-in")
        self.assertEqual(code, 1)
        msg = ("Environment Variables not found. Please make sure they are set and try "
               "again:\n\tQD_TOKEN")
        self.assertEqual(err, msg + "\n")
        self.assertIn(f'err: release "web" in "quaydeck.yaml" failed: {msg}\n', out)
        self.assertNotIn("upgrade", [a[0] for a in self.calls()])


class NotInstalled(ReleaseTest):
    STATE = """\
releases:
- name: keep
  chart: stable/keep
- name: gone
  chart: stable/gone
  installed: {gone}
- name: never
  chart: stable/never
  installed: false
"""

    def test_deleted_only_when_it_exists(self):
        self.write("quaydeck.yaml", self.STATE.format(gone="true"))
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIsNotNone(self.installed("gone"))
        self.reset_calls()

        self.write("quaydeck.yaml", self.STATE.format(gone="false"))
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertCountEqual(self.calls(), [
            ["upgrade", "--install", "--reset-values", "keep", "stable/keep"],
            ["status", "gone"],
            ["delete", "gone", "--purge"],
            ["status", "never"],
        ])
        self.assertIsNone(self.installed("gone"))
        self.assertIsNone(self.installed("never"))
        self.assertIsNotNone(self.installed("keep"))

    def test_unanswered_status_of_an_unwanted_release_is_its_error(self):
        self.write("quaydeck.yaml", self.STATE.format(gone="false"))
        cases = [
            ({"HELM_STAND_IN_FAIL": "status:never=3"}, "exit status 3"),
            ({"HELM_STAND_IN_KILL": "status:never=9"}, "signal: killed"),
        ]
        for env, msg in cases:
            with self.subTest(msg):
                code, out, err = self.run_qd("sync", helm="stand-in", env=env)
                self.assertEqual((code, err), (1, msg + "\n"), out)
                self.assertIn(f'err: release "never" in "quaydeck.yaml" failed: {msg}\n', out)
                self.assertEqual(out.count("err: "), 1, out)

    def test_missing_values_of_an_unwanted_release_still_fail(self):
        self.write("quaydeck.yaml", """\
releases:
- name: keep
  chart: stable/keep
- name: never
  chart: stable/never
  installed: false
  values: [nope.yaml]
""")
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual(code, 1)
        self.assertEqual(err, f"stat {self.work}/nope.yaml: no such file or directory\n")
        self.assertEqual(self.calls(), [])


class Failures(ReleaseTest):
    STATE = plain_releases("a", "b", "c")

    def test_failing_upgrade_of_one_release(self):
        self.write("quaydeck.yaml", self.STATE)
        code, out, err = self.run_qd("sync", "--concurrency", "1", helm="stand-in",
                                     env={"HELM_STAND_IN_FAIL": "upgrade:b=5"})
        # a release error is no child exit: the tool exits 1, not 5
        self.assertEqual((code, err), (1, "exit status 5\n"))
        self.assertIn('err: release "b" in "quaydeck.yaml" failed: exit status 5\n', out)
        self.assertIn("Error: injected failure for upgrade b", out)
        self.assertEqual(sorted(a[3] for a in self.calls()), ["a", "b", "c"])
        self.assertIsNotNone(self.installed("a"))
        self.assertIsNone(self.installed("b"))
        self.assertIsNotNone(self.installed("c"))

    def test_every_failed_release_is_reported(self):
        self.write("quaydeck.yaml", self.STATE)
        code, out, err = self.run_qd("sync", helm="stand-in",
                                     env={"HELM_STAND_IN_FAIL": "upgrade:a=1,upgrade:c=2"})
        self.assertEqual(code, 1)
        self.assertRegex(err, r"^exit status [12]\n$")
        self.assertIn('err: release "a" in "quaydeck.yaml" failed: exit status 1\n', out)
        self.assertIn('err: release "c" in "quaydeck.yaml" failed: exit status 2\n', out)
        self.assertIsNotNone(self.installed("b"))


class AdditionalValues(ReleaseTest):
    STATE = plain_releases("a", "b")

    def test_made_absolute_and_appended(self):
        self.write("quaydeck.yaml", self.STATE)
        self.write("extra.yaml", "x: 1\n")
        code, out, err = self.run_qd("sync", "--values", "extra.yaml", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertCountEqual(self.calls(), [
            ["upgrade", "--install", "--reset-values", r, "stable/" + r,
             "--values", "WORK/extra.yaml"] for r in ("a", "b")])

    def test_missing_file_fails_every_release(self):
        self.write("quaydeck.yaml", self.STATE)
        code, out, err = self.run_qd("sync", "--values", "missing.yaml", helm="stand-in")
        self.assertEqual(code, 1)
        msg = f"stat {self.work}/missing.yaml: no such file or directory"
        self.assertEqual(err, msg + "\n")
        for r in ("a", "b"):
            self.assertIn(f'err: release "{r}" in "quaydeck.yaml" failed: {msg}\n', out)
        self.assertEqual(self.calls(), [])


class Hooks(ReleaseTest):
    def base_path_lines(self, err):
        return err.count(f"quaydeck.yaml: basePath={self.work}\n")

    def test_prepare_and_cleanup_with_rendered_arguments(self):
        self.write("quaydeck.yaml", "namespace: ns1\nreleases:\n"
                   "- name: a\n  chart: stable/a\n  hooks:\n"
                   + recording_hook("[prepare, cleanup]")
                   + recording_hook("[other]") +
                   "- name: b\n  chart: stable/b\n  hooks:\n" + recording_hook("[cleanup]"))
        code, out, err = self.run_qd("sync", "--skip-deps", helm="stand-in")
        self.assertEqual(code, 0, out + err)
        # the cleanup hooks see the state namespace that the sync applied
        self.assertEqual(self.hook_lines(), ["cleanup a sync ns1", "cleanup b sync ns1",
                                             "prepare a sync "])
        # one line per hook run, at any log level
        self.assertEqual(self.base_path_lines(err), 3, err)
        self.assertEqual(err.replace(f"quaydeck.yaml: basePath={self.work}\n", ""), "")

        self.reset_calls()
        code, out, err = self.run_qd("charts", helm="stand-in")
        self.assertEqual(code, 0, out + err)
        self.assertEqual(self.base_path_lines(err), 2, err)  # cleanup only

    def test_failing_prepare_hooks_stop_the_sync(self):
        state = "releases:\n" + "".join(
            f"- name: {r}\n  chart: stable/{r}\n  hooks:\n"
            + recording_hook("[prepare]", name=f"check-{r}", command="false") for r in "ab")
        self.write("quaydeck.yaml", state)
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual(code, 1)
        for r in "ab":
            self.assertIn(f'err: release "{r}" in "quaydeck.yaml" failed: hook[check-{r}]: '
                          "command `false` failed: exit status 1\n", out)
        self.assertTrue(err.endswith("hook[check-a]: command `false` failed: exit status 1\n"),
                        err)
        self.assertEqual(self.calls(), [])

    def test_failing_cleanup_hook_is_only_a_warning(self):
        self.write("quaydeck.yaml", "releases:\n- name: a\n  chart: stable/a\n  hooks:\n"
                   + recording_hook("[cleanup]", command="false"))
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual(code, 0, out + err)
        self.assertIn("warn: hook[false]: command `false` failed: exit status 1\n\n", out)
        self.assertIsNotNone(self.installed("a"))


if __name__ == "__main__":
    harness.main()
