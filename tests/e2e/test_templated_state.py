"""State files as templates: the two rendering passes and their debug logs,
exec during loading, release templates from a `templates` block through YAML
anchors and merge keys, and failures of the per-release expressions."""

import os

import harness
from release_helpers import ReleaseTest

MERGED = """\
templates:
  default: &default
    chart: stable/{{`{{ .Release.Name }}`}}
    namespace: apps
    labels: {tier: backend}
    values: ["values/{{`{{ .Release.Name }}`}}.yaml"]
releases:
- name: api
  <<: *default
- name: web
  <<: *default
  namespace: front
"""


class TemplatedState(ReleaseTest):
    def sync(self, *args):
        return self.run_qd(*args, "sync", helm="stand-in")

    def test_release_entries_take_the_fields_of_a_merged_template(self):
        self.tree({"quaydeck.yaml": MERGED, "values/api.yaml": "a: 1\n", "values/web.yaml": "w: 2\n"})
        code, out, err = self.sync()
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.installed("api"),
                         "chart: stable/api\nversion: (latest)\nvalues file 1:\n    a: 1\n")
        self.assertEqual(self.installed("web"),
                         "chart: stable/web\nversion: (latest)\nvalues file 1:\n    w: 2\n")
        self.assertEqual((self.namespace_of("api"), self.namespace_of("web")), ("apps", "front"))
        # the merged labels select as if written in the release entries
        self.reset_calls()
        code, out, err = self.run_qd("-l", "tier=backend", "status", helm="stand-in")
        self.assertEqual(code, 0, err)
        self.assertEqual(sorted(c[1] for c in self.calls()), ["api", "web"])

    def test_templates_block(self):
        cases = [
            # strict decoding knows a template entry holds exactly a release's keys
            ("templates:\n  t:\n    chart: x\n    nope: 1\nreleases: [{name: a, chart: b}]\n", 1,
             "failed to read quaydeck.yaml: reading document at index 1: yaml: unmarshal errors:\n"
             "  line 4: field nope not found in type state.TemplateSpec\n"),
            # by itself a template is no release
            ("templates:\n  t: {name: a, chart: stable/a}\n", 2,
             "err: no releases found that matches specified selector() and "
             "environment(default), in any quaydeck\n"),
        ]
        for state, code_want, err_want in cases:
            with self.subTest(state=state):
                self.write("quaydeck.yaml", state)
                code, out, err = self.sync()
                self.assertEqual((code, err), (code_want, err_want), out)
                self.assertEqual(self.helm_calls(), [])

    def test_exec_runs_once_per_load(self):
        self.write("quaydeck.yaml", """\
            releases:
            - name: {{ exec "sh" (list "-c" "echo run >> exec.log; printf web") }}
              chart: stable/web
            """)
        code, out, err = self.sync()
        self.assertEqual((code, err), (0, ""), out)
        with open(os.path.join(self.work, "exec.log")) as f:
            self.assertEqual(f.read(), "run\n")
        self.assertIsNotNone(self.installed("web"))

    def test_debug_run_shows_both_passes_numbered(self):
        # The first pass stops at the chain below (its environment values are
        # not known yet) and is logged; its partial output still yields them.
        state = ("environments: {default: {values: [env.yaml]}}\n"
                 "releases:\n"
                 "- name: {{ .Environment.Values.names.web }}\n"
                 "  chart: stable/web\n")
        self.tree({"quaydeck.yaml": state, "env.yaml": "names: {web: frontend}\n"})
        code, out, err = self.run_qd("--log-level", "debug", "status", helm=self.fake_helm())
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn('first-pass rendering input of "quaydeck.yaml":\n'
                      " 0: environments: {default: {values: [env.yaml]}}\n"
                      " 1: releases:\n"
                      " 2: - name: {{ .Environment.Values.names.web }}\n"
                      " 3:   chart: stable/web\n"
                      " 4: \n", out)
        self.assertIn('second-pass rendering result of "quaydeck.yaml":\n'
                      " 0: environments: {default: {values: [env.yaml]}}\n"
                      " 1: releases:\n"
                      " 2: - name: frontend\n", out)
        self.assertEqual(self.calls(), [["status", "frontend"]])

    def test_release_expressions(self):
        self.write("quaydeck.yaml", """\
            releases:
            - name: web
              chart: stable/web
              values:
              - {note: "{{`{{ x }}`}}"}
            """)
        code, out, err = self.sync()
        self.assertEqual((code, err), (0, ""), out)
        # an inline values map is passed on as written, braces included
        self.assertEqual(self.installed("web"), "chart: stable/web\nversion: (latest)\n"
                                                "values file 1:\n    note: '{{ x }}'\n")

        self.reset_calls()
        self.write("quaydeck.yaml", """\
            releases:
            - name: web
              chart: stable/web
              values: ["{{`{{ .Environment.Values.nope }}`}}.yaml"]
            """)
        code, out, err = self.sync()
        self.assertEqual(code, 1, out)
        self.assertEqual(err, 'failed executing release templates in "quaydeck.yaml": failed '
                              'executing templates in release "quaydeck.yaml"."web": failed '
                              'executing template expressions in release "web".values[0] = '
                              '"{{ .Environment.Values.nope }}.yaml": template: stringTemplate:1:15: '
                              'executing "stringTemplate" at <.Environment.Values.nope>: map has '
                              'no entry for key "nope"\n')
        self.assertEqual(self.helm_calls(), [])


if __name__ == "__main__":
    harness.main()
