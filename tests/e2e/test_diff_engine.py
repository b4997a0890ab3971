"""The diff engines of diff and apply: which one runs (option, environment,
auto), the built-in engine's Helm runs, its per-object output and JSON, secret
masking, exit codes, and apply syncing only what differs."""

import base64
import json
import os

import harness
from release_helpers import ReleaseTest

STATE = """\
releases:
- name: web
  chart: ./charts/web
  values: [web.yaml]
  secrets: [web-secrets.yaml]
- name: db
  chart: ./charts/db
"""
SECRET = "Zq7hunter2token"
DEPLOY = "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: RELEASE-NAME\nspec:\n  replicas: 1\n"
CREDS = "apiVersion: v1\nkind: Secret\nmetadata:\n  name: RELEASE-NAME-creds\nstringData:\n  token: t1\n  user: u1\n"
NO_PLUGIN = {"HELM_STAND_IN_PLUGINS": "secrets=3.15.0"}


def encrypted(text):
    """A secrets file as the stand-in's plug-in encrypts it."""
    return "#stand-in-encrypted\n" + base64.b64encode(text.encode()).decode() + "\n"


class DiffEngine(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.tree({"quaydeck.yaml": STATE, "web.yaml": "color: blue\n",
                   "web-secrets.yaml": encrypted(f"password: {SECRET}\n"),
                   "charts/web/templates/deploy.yaml": DEPLOY, "charts/web/templates/creds.yaml": CREDS,
                   "charts/db/templates/deploy.yaml": DEPLOY})
        self.chart("charts/web")
        self.chart("charts/db")

    def qd(self, *args, version="3", env=None):
        e = {"HELM_STAND_IN_VERSION": {"2": "v2.17.0", "3": "v3.17.3", "4": "v4.1.4"}[version],
             "QUAYDECK_DIFF_ENGINE": None}
        e.update(env or {})
        return self.run_qd("--helm-version", version, *args, helm="stand-in", env=e)

    def sync(self, version="3"):
        code, out, err = self.qd("sync", "--skip-deps", version=version)
        self.assertEqual(code, 0, out + err)
        self.reset_calls()

    def words(self):
        """The first two words of each call but decryptions, sorted: which Helm commands ran."""
        return sorted(" ".join(c[:2]) for c in self.calls() if c[0] != "secrets")

    def test_which_engine_runs(self):
        builtin = ["get manifest", "get manifest", "upgrade --install", "upgrade --install"]
        plugin = ["diff upgrade", "diff upgrade"]
        # From Helm 3 on the secrets file has the plug-ins listed once a run,
        # and the engine's own check shares that one list.
        listed = ["plugin list"]
        cases = [
            ("auto, plug-in installed", "3", [], {}, sorted([*plugin, *listed])),
            ("auto, no plug-in", "3", [], NO_PLUGIN, sorted([*listed, *builtin])),
            ("auto on Helm 4", "4", [], NO_PLUGIN, sorted([*listed, *builtin])),
            ("builtin", "3", ["--diff-engine", "builtin"], {}, sorted([*listed, *builtin])),
            ("plugin", "3", ["--diff-engine", "plugin"], {}, sorted([*plugin, *listed])),
            ("from the environment", "3", [], {"QUAYDECK_DIFF_ENGINE": "builtin"},
             sorted([*listed, *builtin])),
            ("the option wins over the environment", "3", ["--diff-engine", "plugin"],
             {"QUAYDECK_DIFF_ENGINE": "builtin"}, sorted([*plugin, *listed])),
            ("Helm 2 keeps the plug-in and lists nothing", "2", [], NO_PLUGIN, plugin),
            ("--output json takes the built-in engine", "3", ["--output", "json"], {},
             sorted([*listed, *builtin])),
        ]
        for label, version, opts, env, want in cases:
            with self.subTest(label):
                self.reset_calls()
                # Helm 2 has no namespaces to make; the rest installs nothing.
                code, out, err = self.qd("diff", "--skip-deps", *opts, version=version, env=env)
                self.assertIn(code, (0, 1), out + err)
                self.assertEqual(self.words(), want, out + err)

    def test_builtin_argument_lists(self):
        code, out, err = self.qd("--kube-context", "kc", "diff", "--skip-deps", "--detailed-exitcode",
                                 "--diff-engine", "builtin")
        self.assertEqual(code, 2, out + err)
        web = [c for c in self.calls() if "web" in c]
        self.assertEqual(web, [
            ["get", "manifest", "web", "--kube-context=kc", "--kube-context", "kc"],
            ["upgrade", "--install", "--reset-values", "web", "WORK/charts/web", "--values", "TMP/values",
             "--values", "FD/secret", "--dry-run=server", "--output", "json", "--kube-context=kc",
             "--kube-context", "kc"],
        ])
        self.assertNotIn("--detailed-exitcode", sum(self.calls(), []))

    def test_added_then_unchanged_then_one_object_changed(self):
        opts = ["diff", "--skip-deps", "--detailed-exitcode", "--diff-engine", "builtin"]
        code, out, err = self.qd(*opts)
        self.assertEqual((code, err), (2, "2 releases have changes\n"), out)
        self.assertIn("web: 3 objects differ (3 added, 0 changed, 0 removed)\n"
                      "ConfigMap web-values added\n@@ -0,0 +1,", out)
        self.assertIn("Deployment.apps web added\n@@ -0,0 +1,6 @@\n+apiVersion: apps/v1\n", out)
        self.assertIn("db: 2 objects differ (2 added, 0 changed, 0 removed)\n", out)
        self.sync()
        code, out, err = self.qd(*opts)
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("web: no changes\n", out)
        self.assertIn("db: no changes\n", out)
        self.write("web.yaml", "color: red\n")
        code, out, err = self.qd(*opts, "--context", "1")
        self.assertEqual(code, 2, out + err)
        self.assertIn("web: 1 object differs (0 added, 1 changed, 0 removed)\nConfigMap web-values changed\n"
                      "@@ -6,3 +6,3 @@\n     values file 1:\n-        color: blue\n+        color: red\n     values file 2:\n", out)
        self.assertIn("db: no changes\n", out)

    def test_secrets_are_masked(self):
        self.sync()
        self.write("charts/web/templates/creds.yaml", CREDS.replace("t1", "t2"))
        for opts, shown in [([], "+  token: t2\n"), (["--suppress-secrets"], "+  token: '******** (after)'\n")]:
            with self.subTest(opts=opts):
                code, out, err = self.qd("diff", "--skip-deps", "--diff-engine", "builtin", *opts)
                self.assertEqual(code, 0, out + err)
                self.assertIn("Secret web-creds changed\n", out)
                self.assertIn(shown, out)
                self.assertEqual("t1" in out, not opts, out)
        # A decrypted value that reaches an object is masked wherever it shows.
        self.write("web-secrets.yaml", encrypted(f"password: {SECRET}x\n"))
        code, out, err = self.qd("diff", "--skip-deps", "--diff-engine", "builtin")
        self.assertNotIn(SECRET, out + err)
        self.assertIn("-        password: ********\n+        password: ********\n", out)

    def test_installed_false_release_shows_removed(self):
        self.sync()
        self.write("quaydeck.yaml", STATE + "  installed: false\n")
        code, out, err = self.qd("diff", "--skip-deps", "--detailed-exitcode", "--diff-engine", "builtin")
        self.assertEqual(code, 2, out + err)
        self.assertIn("db: 2 objects differ (0 added, 0 changed, 2 removed)\n", out)
        self.assertIn("Deployment.apps db removed\n", out)
        self.assertNotIn(["upgrade", "--install", "--reset-values", "db"], [c[:4] for c in self.calls()])

    def test_json_output(self):
        self.sync()
        self.write("web.yaml", "color: red\n")
        code, out, err = self.qd("diff", "--skip-deps", "--output", "json", "--suppress-secrets")
        self.assertEqual(code, 0, err)
        doc = json.loads(out)  # standard output is the document alone
        self.assertIn("Comparing web", err)
        rels = {r["name"]: r for r in doc["releases"]}
        self.assertEqual(set(rels), {"web", "db"})
        self.assertEqual({k: rels["web"][k] for k in ("stateFile", "namespace", "chart", "changed")},
                         {"stateFile": "quaydeck.yaml", "namespace": "", "chart": "./charts/web",
                          "changed": True})
        self.assertEqual([{k: c[k] for k in ("group", "kind", "namespace", "name", "change")}
                          for c in rels["web"]["changes"]],
                         [{"group": "", "kind": "ConfigMap", "namespace": "", "name": "web-values",
                           "change": "changed"}])
        self.assertIn("-        color: blue\n+        color: red\n", rels["web"]["changes"][0]["diff"])
        self.assertEqual((rels["db"]["changed"], rels["db"]["changes"]), (False, []))
        code, out, err = self.qd("diff", "--skip-deps", "--output", "json", "--diff-engine", "plugin")
        self.assertEqual(code, 1)
        self.assertIn("--output json needs the built-in diff engine", err)
        self.assertEqual(json.loads(out), {"releases": []})

    def test_report_holds_the_changed_objects(self):
        self.sync()
        self.write("web.yaml", "color: red\n")
        report = os.path.join(self.root, "report.json")
        code, out, err = self.qd("--report", report, "diff", "--skip-deps", "--diff-engine", "builtin")
        self.assertEqual(code, 0, out + err)
        with open(report) as f:
            rels = {r["name"]: r for r in json.load(f)["releases"]}
        self.assertEqual(rels["web"]["action"], "changed")
        self.assertEqual([c["name"] for c in rels["web"]["changes"]], ["web-values"])
        self.assertEqual((rels["db"]["action"], rels["db"]["changes"]), ("unchanged", []))

    def test_apply_syncs_only_the_changed_release(self):
        self.sync()
        self.write("web.yaml", "color: red\n")
        code, out, err = self.qd("apply", "--skip-deps", env=NO_PLUGIN)
        self.assertEqual((code, err), (0, ""), out)
        installs = [c[3] for c in self.calls() if c[:2] == ["upgrade", "--install"] and "--dry-run=server" not in c]
        self.assertEqual(installs, ["web"])
        self.reset_calls()
        code, out, err = self.qd("apply", "--skip-deps", "--diff-engine", "builtin")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("No affected releases", out)
        self.assertTrue(all("--dry-run=server" in c for c in self.calls() if c[0] == "upgrade"))

    def test_errors_people_can_act_on(self):
        cases = [
            ("plugin engine without the plug-in", ["--diff-engine", "plugin"], "3", NO_PLUGIN,
             "the diff plug-in is not installed: install it, or use --diff-engine builtin"),
            ("builtin engine with Helm 2's forms", ["--diff-engine", "builtin"], "2", {},
             "the built-in diff engine needs Helm 3.13 or later (or Helm 4), and this run writes Helm 2's"),
            ("a dry-run Helm refuses", ["--diff-engine", "builtin"], "3", {"HELM_STAND_IN_FAIL": "upgrade:web=1"},
             "Error: injected failure for upgrade web"),
            ("Helm before 3.13", ["--diff-engine", "builtin"], "3", {"HELM_STAND_IN_VERSION": "v3.12.3"},
             "the built-in diff engine needs Helm 3.13 or later (or Helm 4) for --dry-run=server"),
            ("an unknown engine", ["--diff-engine", "magic"], "3", {},
             '--diff-engine: unknown diff engine "magic" (want auto, plugin or builtin)'),
        ]
        for label, opts, version, env, want in cases:
            with self.subTest(label):
                code, out, err = self.qd("diff", "--skip-deps", *opts, version=version, env=env)
                self.assertEqual(code, 1, out + err)
                self.assertIn(want, err)


if __name__ == "__main__":
    harness.main()
