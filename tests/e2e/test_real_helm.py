"""quaydeck with --helm-version 3 and 4 against the real Helm v3.17.3 and
v4.1.4: charts rendered and linted from a local directory, a file://
dependency and a loopback chart repository (with and without credentials);
every command that needs a cluster gets as far as "cluster unreachable",
never a flag or argument error; Helm 2's forms get the hint."""

import json
import os
import re
import subprocess
import shutil
import tempfile
import unittest

import harness
import real_helm
from real_helm import PASSWORD, PROGRAMS, USER

VERSIONS = ("3", "4")
REFUSED = re.compile(r"unknown (flag|command|shorthand)|invalid argument|accepts \d|requires|"
                     r"flag needs an argument", re.I)
UNREACHABLE = re.compile(r"kubernetes cluster unreachable", re.I)
HINT = "this Helm rejects Helm 2 command forms; run with --helm-version auto"


def state(url, credentials=True, extra_release=""):
    private = f"  username: {USER}\n  password: {PASSWORD}\n" if credentials else ""
    return f"""\
repositories:
- name: public
  url: {url}/public
- name: private
  url: {url}/private
{private}releases:
- name: web
  namespace: prod
  chart: ./charts/web
  values: [web.yaml]
- name: db
  namespace: data
  chart: public/db
  version: 0.2.0
  set: [{{name: size, value: "3"}}]
- name: vault
  chart: private/vault
  version: 1.0.0
  values: [{{secretName: s1}}]
{extra_release}"""


def kubernetes_objects(docs):
    """"APIVERSION KIND NAME" of each YAML document, read by the project's own
    YAML reader (build/tmplrender's fromYaml); fails the test for a document
    that is not YAML or lacks any of them."""
    template = ('{{ $d := fromYaml .text }}{{ if hasKey $d "Error" }}{{ fail $d.Error }}{{ end }}'
                '{{ required "apiVersion" $d.apiVersion }} {{ required "kind" $d.kind }} '
                '{{ required "metadata.name" $d.metadata.name }}')
    cases = [{"name": str(i), "template": template, "data": {"text": d}} for i, d in enumerate(docs)]
    p = subprocess.run([os.path.join(harness.BUILD_DIR, "tmplrender")], input=json.dumps(cases),
                       capture_output=True, text=True, check=True, timeout=60)
    results = [json.loads(line) for line in p.stdout.splitlines()]
    bad = [(docs[int(r["name"])], r.get("error")) for r in results if r["failed"]]
    assert not bad, f"not Kubernetes objects: {bad}"
    return [r["output"] for r in results]


class RealHelmTest(real_helm.RepositoryTest):
    CHARTS = {
        "public": [("db", "0.2.0", {"cm.yaml": real_helm.configmap(
            "{{ .Release.Name }}-db", size="{{ .Values.size | quote }}")})],
        "private": [("vault", "1.0.0", {"cm.yaml": real_helm.configmap(
            "{{ .Release.Name }}-vault", secret="{{ .Values.secretName | quote }}")})],
    }

    def setUp(self):
        super().setUp()
        self.write("quaydeck.yaml", state(self.repo.url))
        self.write("web.yaml", "tier: front\n")
        web = os.path.join(self.work, "charts", "web")
        real_helm.write_chart(web, "web", "0.1.0",
                              {"cm.yaml": real_helm.configmap("{{ .Release.Name }}", tier="{{ .Values.tier | quote }}")},
                              "dependencies:\n- name: lib\n  version: 0.1.0\n  repository: file://../lib\n")
        real_helm.write_chart(os.path.join(self.work, "charts", "lib"), "lib", "0.1.0",
                              {"cm.yaml": real_helm.configmap("{{ .Release.Name }}-lib", part='"lib"')})

    def qd(self, version, *args, mode=None):
        """quaydeck --helm-version MODE ARGS with the real Helm `version` and a fresh Helm home."""
        home = tempfile.mkdtemp(prefix=f"helm-{version}-", dir=self.root)
        env = real_helm.helm_env(home)
        return self.run_qd("--helm-version", mode or version, *args, helm=PROGRAMS[version], env=env)

    def test_template_renders_local_dependency_and_repository_charts_with_their_values(self):
        for v in VERSIONS:
            for mode in (v, "auto"):
                with self.subTest(version=v, mode=mode):
                    shutil.rmtree(os.path.join(self.work, "charts", "web", "charts"), ignore_errors=True)
                    code, out, err = self.qd(v, "template", mode=mode)
                    self.assertEqual(code, 0, out + err)
                    for doc in ('name: web\n  namespace: prod\ndata:\n  tier: "front"',
                                'name: web-lib\n  namespace: prod\ndata:\n  part: "lib"',
                                'name: db-db\n  namespace: data\ndata:\n  size: "3"',
                                'name: vault-vault\n  namespace: default\ndata:\n  secret: "s1"'):
                        self.assertIn(doc, out)
                    # dependency build from the file:// repository
                    self.assertTrue(os.path.exists(os.path.join(self.work, "charts/web/charts/lib-0.1.0.tgz")))
                    self.assertIsNone(REFUSED.search(out), out)

    def test_template_output_is_only_kubernetes_objects(self):
        # `quaydeck template > out.yaml` gives a stream other tools can read: every
        # document is YAML and a Kubernetes object; the messages went to standard error.
        for v in VERSIONS:
            with self.subTest(version=v):
                shutil.rmtree(os.path.join(self.work, "charts", "web", "charts"), ignore_errors=True)
                code, out, err = self.qd(v, "template")
                self.assertEqual(code, 0, out + err)
                self.assertIn("Adding repo public", err)
                docs = [d for d in re.split(r"^---[ \t]*$", out, flags=re.M) if d.strip()]
                self.assertEqual(sorted(kubernetes_objects(docs)), [
                    "v1 ConfigMap db-db", "v1 ConfigMap vault-vault", "v1 ConfigMap web",
                    "v1 ConfigMap web-lib"])

    def test_lint_of_local_and_repository_charts(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                code, out, err = self.qd(v, "lint")
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual(out.count("1 chart(s) linted, 0 chart(s) failed"), 3, out)

    def test_repositories_with_and_without_credentials(self):
        cases = [  # the private repository's credentials, does `repos` succeed
            (True, True),
            (False, False),
        ]
        for v in VERSIONS:
            for credentials, ok in cases:
                with self.subTest(version=v, credentials=credentials):
                    self.write("quaydeck.yaml", state(self.repo.url, credentials))
                    code, out, err = self.qd(v, "repos")
                    self.assertEqual(code == 0, ok, out + err)
                    self.assertIn('"public" has been added', out)
                    self.assertEqual('"private" has been added' in out, ok, out)
                    if not ok:
                        self.assertIn("401", out)
                    self.assertNotIn(PASSWORD, out + err)

    def test_cluster_commands_pass_helms_option_check(self):
        self.write("quaydeck.yaml", """\
            helmDefaults:
              tillerNamespace: kube-system
              timeout: 120
              recreatePods: true
            releases:
            - name: web
              namespace: prod
              chart: ./charts/web
              version: 0.1.0
              devel: true
              verify: true
              wait: true
              force: true
              values: [web.yaml, {replicas: 2}]
              set: [{name: tier, value: back}]
            - name: old
              namespace: prod
              chart: ./charts/lib
              installed: false
            """)
        commands = [["charts"], ["sync", "--skip-deps"], ["status"], ["delete"], ["delete", "--purge"],
                    ["test"], ["test", "--timeout", "60", "--cleanup"]]
        for v in VERSIONS:
            for args in commands:
                with self.subTest(version=v, args=args):
                    code, out, err = self.qd(v, *args)
                    self.assertEqual(code, 1, out + err)
                    self.assertIsNone(REFUSED.search(out), out)
                    # one run per release (for old, installed: false, a status query)
                    self.assertEqual(len(UNREACHABLE.findall(out)), 2, out)

    def test_helm2_forms_meet_helm_4_with_the_hint(self):
        self.write("quaydeck.yaml", "helmDefaults: {timeout: 60}\nreleases:\n- name: web\n  chart: ./charts/lib\n")
        for args in (["delete", "--purge"], ["test"], ["template"], ["charts"]):
            with self.subTest(args=args):
                code, out, err = self.qd("4", *args, mode="2")
                self.assertEqual(code, 1, out + err)
                # template's messages, Helm's among them, go to standard error
                self.assertIsNotNone(REFUSED.search(err if args == ["template"] else out), out)
                self.assertIn(HINT, err)


if __name__ == "__main__":
    real_helm.require_programs()
    harness.main()
