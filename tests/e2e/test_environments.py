"""Environments through the program: values files (one of them a template),
an encrypted secrets file, release fields templated over .Environment and
.Release, an undeclared environment and a key the environment lacks."""

import os
import subprocess

import harness
from release_helpers import ReleaseTest

STATE = """\
environments:
  default:
    values: [env/default.yaml]
  production:
    values: [env/production.yaml, env/common.yaml.gotmpl]
    secrets: [env/production-secrets.yaml]
releases:
- name: web
  chart: stable/{{ .Environment.Values.chart }}
  namespace: web-{{ .Environment.Name }}
  values:
  - values/{{`{{ .Release.Name }}-{{ .Environment.Name }}`}}.yaml
  - replicas: {{ .Environment.Values.replicas }}
    db: {{ .Environment.Values.db | toYaml | nindent 6 }}
    {{- if eq .Environment.Name "production" }}
    region: {{ .Environment.Values.region }}
    rendered-as: "{{ .Environment.Values.renderedAs }}"
    {{- end }}
"""

FILES = {
    "quaydeck.yaml": STATE,
    "env/default.yaml": "chart: nginx-dev\nreplicas: 1\ndb: {host: localhost, user: dev}\n",
    "env/production.yaml": "chart: nginx\nreplicas: 3\n"
                           "db: {host: db.prod, user: app, password: plain}\n",
    # rendered without an environment: its name reads as empty
    "env/common.yaml.gotmpl": 'region: {{ printf "%s-%d" "eu" 1 }}\n'
                              'renderedAs: "{{ .Environment.Name }}"\n',
    "env/production-secrets.yaml": "db: {password: s3cret}\n",
    "values/web-default.yaml": "tag: dev\n",
    "values/web-production.yaml": "tag: v1\n",
}


class Environments(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.tree(FILES)
        # Environment secrets are decrypted by the "helm" on the search path.
        bindir = os.path.join(self.root, "bin")
        os.makedirs(bindir)
        os.symlink(harness.HELM_STAND_IN, os.path.join(bindir, "helm"))
        self.path_env = {"PATH": bindir + os.pathsep + os.environ["PATH"]}
        secrets = os.path.join(self.work, "env/production-secrets.yaml")
        subprocess.run([harness.HELM_STAND_IN, "secrets", "enc", secrets], check=True,
                       env=self.env(), capture_output=True)
        self.reset_calls()

    def sync(self, *args):
        return self.run_qd(*args, "sync", helm="stand-in", env=self.path_env)

    def test_values_helm_receives_per_environment(self):
        cases = [
            ([], "stable/nginx-dev", "web-default",
             "values file 1:\n    tag: dev\n"
             "values file 2:\n    db:\n      host: localhost\n      user: dev\n    replicas: 1\n"),
            (["--environment", "production"], "stable/nginx", "web-production",
             "values file 1:\n    tag: v1\n"
             "values file 2:\n    db:\n      host: db.prod\n      password: s3cret\n"
             "      user: app\n    region: eu-1\n    rendered-as: \"\"\n    replicas: 3\n"),
        ]
        for args, chart, namespace, values in cases:
            with self.subTest(args=args):
                code, out, err = self.sync(*args)
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(self.installed("web"),
                                 f"chart: {chart}\nversion: (latest)\n" + values)
                self.assertEqual(self.namespace_of("web"), namespace)
                # nothing decrypted stays beside the secrets file either
                self.assertEqual(sorted(os.listdir(os.path.join(self.work, "env"))),
                                 ["common.yaml.gotmpl", "default.yaml",
                                  "production-secrets.yaml", "production.yaml"])

    def test_undeclared_environment_is_skipped_and_ends_with_no_match(self):
        # a state file whose templates read no values is skipped without an error
        self.write("quaydeck.yaml", "environments: {production: {}}\n"
                                    "releases: [{name: 'web-{{ .Environment.Name }}', chart: a}]\n")
        code, out, err = self.sync("-e", "staging")
        self.assertEqual((code, err), (2, "err: no releases found that matches specified "
                                          "selector() and environment(staging), in any quaydeck\n"))
        self.assertEqual(out, "could not deduce `environment:` block, configuring only "
                              ".Environment.Name. error: failed to read quaydeck.yaml: "
                              "environment \"staging\" is not defined\n")
        self.assertEqual(self.helm_calls(), [])

    def test_key_missing_from_the_environment_fails_the_second_pass(self):
        self.write("quaydeck.yaml", STATE.replace(".Values.replicas", ".Values.replicaCount"))
        for args in ([], ["-e", "production"]):
            with self.subTest(args=args):
                code, out, err = self.sync(*args)
                self.assertEqual(code, 1, out)
                self.assertRegex(err, r'^error during quaydeck.yaml parsing: template: '
                                      r'stringTemplate:13:\d+: executing "stringTemplate" at '
                                      r'<\.Environment\.Values\.replicaCount>: map has no entry '
                                      r'for key "replicaCount"\n$')
                self.assertEqual([c for c in self.calls() if c[0] != "secrets"], [])

    def test_missing_secrets_file_fails_before_any_helm_run(self):
        # The first pass cannot load the environment and says why; the second
        # pass then lacks its values.
        os.remove(os.path.join(self.work, "env/production-secrets.yaml"))
        code, out, err = self.sync("-e", "production")
        self.assertEqual(code, 1, out)
        self.assertRegex(out, r"^could not deduce `environment:` block, configuring only "
                              r"\.Environment\.Name\. error: failed to read quaydeck.yaml: "
                              r"stat \S*/env/production-secrets.yaml: no such file or directory\n$")
        self.assertIn('map has no entry for key "chart"', err)
        self.assertEqual(self.helm_calls(), [])


class ValuesTemplatesChangingTheEnvironment(ReleaseTest):
    """Values files that change .Environment.Values change their own copy: every
    release sees the environment as loaded, whatever the concurrency."""

    RELEASES = [f"r{i:02d}" for i in range(16)]

    def setUp(self):
        super().setUp()
        self.tree({
            "quaydeck.yaml": "environments:\n  default:\n    values: [env.yaml]\nreleases:\n"
                             + "".join(f"- name: {n}\n  chart: stable/app\n"
                                       f"  values: [count.yaml.gotmpl]\n" for n in self.RELEASES),
            "env.yaml": "a: {count: 0}\n",
            "count.yaml.gotmpl":
                '{{- $_ := setValueAtPath "a.count" (add1 .Environment.Values.a.count) '
                '.Environment.Values -}}\n'
                '{{- $_ := setValueAtPath "top" "set" .Environment.Values -}}\n'
                "count: {{ .Environment.Values.a.count }}\n",
        })

    def test_each_rendering_counts_from_the_loaded_values(self):
        for conc in ("0", "1"):
            with self.subTest(concurrency=conc):
                code, out, err = self.run_qd("sync", "--concurrency", conc, helm="stand-in")
                self.assertEqual((code, err), (0, ""), out)
                for n in self.RELEASES:
                    self.assertEqual(self.installed(n), "chart: stable/app\nversion: (latest)\n"
                                                        "values file 1:\n    count: 1\n", n)


class AbsentEnvironmentValues(ReleaseTest):
    """An environment values file renders without environment values: a nil
    map, which equals nil, encodes as null and takes no entries."""

    STATE = ("environments:\n  default:\n    values: [env.yaml.gotmpl]\nreleases:\n"
             "- name: app\n  chart: stable/app\n  values:\n"
             "  - isNil: {{ .Environment.Values.isNil }}\n"
             "    json: {{ .Environment.Values.json | quote }}\n")

    def test_values_file_sees_a_nil_map(self):
        self.tree({"quaydeck.yaml": self.STATE,
                   "env.yaml.gotmpl": "isNil: {{ eq .Environment.Values nil }}\n"
                                      "json: {{ toJson .Environment.Values | quote }}\n"})
        code, out, err = self.run_qd("sync", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.installed("app"), "chart: stable/app\nversion: (latest)\n"
                                                "values file 1:\n    isNil: true\n"
                                                "    json: \"null\"\n")

    def test_setting_a_value_in_it_fails(self):
        self.tree({"quaydeck.yaml": self.STATE,
                   "env.yaml.gotmpl": '{{ setValueAtPath "a" 1 .Environment.Values }}\n'})
        code, out, err = self.run_qd("sync", helm="stand-in")
        # The first pass reports why the environment cannot be loaded; the
        # second then lacks the key.
        self.assertEqual(code, 1, out)
        self.assertIn("error calling setValueAtPath: assignment to entry in nil map", out)
        self.assertIn('map has no entry for key "isNil"', err)
        self.assertEqual(self.helm_calls(), [])


if __name__ == "__main__":
    harness.main()
