"""--helm-version: every operation in the forms of Helm 3 and 4, run end to end
against the stand-in playing that version; auto asks the program once; Helm 2's
forms (the default) get a hint when a later Helm refuses them."""

import re

import harness
from release_helpers import ReleaseTest

STATE = """\
repositories:
- name: local
  url: ./repo
helmDefaults:
  timeout: 120
  tillerNamespace: kube-system
  force: true
  recreatePods: true
releases:
- name: web
  namespace: prod
  chart: ./charts/web
  set: [{name: tier, value: front}]
- name: db
  namespace: data
  chart: local/db
  version: 0.2.0
"""
HINT = "this Helm rejects Helm 2 command forms; run with --helm-version auto"
PLAYED = {"2": "v2.17.0", "3": "v3.17.3", "4": "v4.1.4"}


class HelmVersionsTest(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.write("quaydeck.yaml", STATE)
        self.chart("charts/web")
        self.chart("repo/db", version="0.2.0")

    def qd(self, version, *args, played=None, env=None):
        """quaydeck --helm-version VERSION ARGS against the stand-in playing `played`."""
        e = {"HELM_STAND_IN_VERSION": PLAYED[played or version]}
        e.update(env or {})
        return self.run_qd("--helm-version", version, *args, helm="stand-in", env=e)

    def comparable_calls(self):
        # The chart download directory has a random name.
        dl = re.compile(re.escape(self.tmp) + r"/charts\w*")
        return [[dl.sub("DL", a) for a in c] for c in self.calls()]

    def test_every_command_in_the_forms_of_each_version(self):
        for v in ("3", "4"):
            force = ["--force-replace", "--server-side=false"] if v == "4" else ["--force", "--recreate-pods"]
            web = ["--timeout", "120s", *force, "--create-namespace", "--namespace", "prod", "--set", "tier=front"]
            db = ["--version", "0.2.0", "--timeout", "120s", *force, "--create-namespace", "--namespace", "data"]
            steps = [
                (["sync"], [["repo", "add", "local", "./repo"], ["repo", "update"],
                            ["dependency", "build", "WORK/charts/web"],
                            ["upgrade", "--install", "--reset-values", "web", "WORK/charts/web", *web],
                            ["upgrade", "--install", "--reset-values", "db", "local/db", *db]]),
                # The default engine (auto) looks for the plug-in first.
                (["diff", "--skip-deps", "--detailed-exitcode"],
                 [["plugin", "list"], ["diff", "upgrade", "--allow-unreleased", "web", "WORK/charts/web", "--namespace", "prod",
                   "--set", "tier=front", "--detailed-exitcode"],
                  ["diff", "upgrade", "--allow-unreleased", "db", "local/db", "--version", "0.2.0",
                   "--namespace", "data", "--detailed-exitcode"]]),
                (["status"], [["status", "web", "--namespace", "prod"], ["status", "db", "--namespace", "data"]]),
                (["test", "--cleanup"], [["test", "web", "--timeout", "300s", "--namespace", "prod"],
                                         ["test", "db", "--timeout", "300s", "--namespace", "data"]]),
                (["template", "--skip-deps"],
                 [["pull", "local/db", "--version", "0.2.0", "--untar", "--untardir", "DL/db/0.2.0/local/db"],
                  ["template", "web", "WORK/charts/web", "--namespace", "prod", "--set", "tier=front"],
                  ["template", "db", "DL/db/0.2.0/local/db/db", "--namespace", "data"]]),
                (["lint"], [["repo", "add", "local", "./repo"], ["repo", "update"],
                            ["pull", "local/db", "--version", "0.2.0", "--untar", "--untardir", "DL/db/0.2.0/local/db"],
                            ["lint", "WORK/charts/web", "--namespace", "prod", "--set", "tier=front"],
                            ["lint", "DL/db/0.2.0/local/db/db", "--namespace", "data"]]),
                (["delete"], [["uninstall", "db", "--keep-history", "--namespace", "data"],
                              ["uninstall", "web", "--keep-history", "--namespace", "prod"]]),
            ]
            for args, want in steps:
                with self.subTest(version=v, args=args):
                    self.reset_calls()
                    code, out, err = self.qd(v, *args)
                    self.assertEqual(code, 0, out + err)
                    # template's messages go to standard error, its manifests to standard output
                    if args[0] == "template":
                        out, err = err, ""
                    self.assertEqual(err, "", out)
                    self.assertCountEqual(self.comparable_calls(), want)
                    self.assertNotIn("Error:", out)
                    # tiller, and in Helm 4 recreatePods, dropped: one warning each per run
                    self.assertLessEqual(out.count("--tiller-namespace is dropped"), 1, out)
                    if args[0] == "sync":
                        self.assertEqual(out.count("--recreate-pods is dropped"), 1 if v == "4" else 0, out)
                    if args[0] == "test":
                        self.assertEqual(out.count(f"--cleanup is dropped: Helm {v} has no such option"), 1, out)
            self.assertIsNone(self.installed("web"))
            self.assertIsNone(self.installed("db"))

    def test_apply_and_installed_false_in_later_forms(self):
        for v in ("3", "4"):
            with self.subTest(version=v):
                self.write("quaydeck.yaml", STATE)
                self.assertEqual(self.qd(v, "apply", "--skip-deps")[0], 0)
                self.assertEqual(self.namespace_of("web"), "prod")
                self.write("quaydeck.yaml", STATE.replace("  version: 0.2.0\n", "  version: 0.2.0\n  installed: false\n"))
                self.reset_calls()
                code, out, err = self.qd(v, "apply", "--skip-deps")
                self.assertEqual((code, err), (0, ""), out)
                calls = self.comparable_calls()
                self.assertIn(["status", "db", "--namespace", "data"], calls)
                self.assertIn(["uninstall", "db", "--namespace", "data"], calls)
                self.assertIsNone(self.installed("db"))
                code, out, err = self.qd(v, "delete", "--purge")
                self.assertEqual(code, 1, out)  # db is gone already
                self.assertIsNone(self.installed("web"))

    def test_create_namespace_can_be_switched_off(self):
        cases = [  # helmDefaults.createNamespace, the release's, does the sync succeed
            (None, None, True),
            ("false", None, False),
            (None, "false", False),
            ("false", "true", True),
        ]
        for i, (default, own, ok) in enumerate(cases):
            with self.subTest(default=default, own=own):
                ns = f"ns{i}"  # the stand-in keeps namespaces once made
                state = f"helmDefaults:\n  createNamespace: {default}\n" if default else ""
                state += f"releases:\n- name: web\n  chart: ./charts/web\n  namespace: {ns}\n"
                state += f"  createNamespace: {own}\n" if own else ""
                self.write("quaydeck.yaml", state)
                code, out, err = self.qd("3", "charts")
                self.assertEqual(code == 0, ok, out + err)
                if not ok:
                    self.assertIn(f'namespaces "{ns}" not found', out)
                self.qd("3", "delete")

    def test_auto_and_the_environment_choose_the_version(self):
        self.write("quaydeck.yaml", "releases:\n- name: web\n  chart: ./charts/web\n  namespace: prod\n")
        # The probe never reaches a cluster: --client for Helm 2 (and 3), which
        # Helm 4 refuses and then answers without.
        client, plain = ["version", "--short", "--client"], ["version", "--short"]
        status3 = ["status", "web", "--namespace", "prod"]
        cases = [  # --helm-version, QUAYDECK_HELM_VERSION (None: unset), played, the calls
            ("auto", "2", "4", [client, plain, status3]),
            (None, "auto", "3", [client, status3]),
            (None, "3", "3", [status3]),
            ("2", "4", "2", [["status", "web"]]),
            ("auto", "2", "2", [client, ["status", "web"]]),
            # the default: ask, and a Helm 2 answer keeps Helm 2's forms
            (None, None, "2", [client, ["status", "web"]]),
            (None, None, "4", [client, plain, status3]),
        ]
        for option, env, played, want in cases:
            with self.subTest(option=option, env=env, played=played):
                self.reset_calls()
                args = (["--helm-version", option] if option else []) + ["status"]
                e = {"HELM_STAND_IN_VERSION": PLAYED[played], "QUAYDECK_HELM_VERSION": env}
                code, out, err = self.run_qd(*args, helm="stand-in", env=e)
                self.assertEqual(code, 1, out + err)  # web is not installed
                self.assertEqual(self.calls(), want)

    def test_a_helm_2_answer_keeps_every_helm_2_call(self):
        # Each command pinned to 2, then with the version asked of a Helm 2,
        # each from the same installed state: the same calls, byte for byte,
        # after the one probe.
        steps = [["sync"], ["diff", "--skip-deps"], ["status"], ["test", "--cleanup"],
                 ["template", "--skip-deps"], ["lint"], ["delete", "--purge"]]
        for args in steps:
            with self.subTest(args=args):
                got = {}
                for pin in ("2", None):
                    env = {"QUAYDECK_HELM_VERSION": pin, "HELM_STAND_IN_VERSION": PLAYED["2"]}
                    self.assertEqual(self.run_qd("sync", helm="stand-in", env=env)[0], 0)
                    self.reset_calls()
                    code, out, err = self.run_qd(*args, helm="stand-in", env=env)
                    got[pin] = (code, err, self.comparable_calls())
                pinned, asked = got["2"], got[None]
                self.assertEqual(asked[2][0], ["version", "--short", "--client"])
                self.assertEqual(pinned[:2], asked[:2])
                self.assertCountEqual(pinned[2], asked[2][1:])  # releases run in parallel

    def test_bad_versions_are_clear_errors(self):
        cases = [
            (["--helm-version", "5"], {}, 3, '--helm-version: invalid Helm version "5": expected 2, 3, 4 or auto\n'),
            ([], {"QUAYDECK_HELM_VERSION": "v3"}, 3,
             'QUAYDECK_HELM_VERSION: invalid Helm version "v3": expected 2, 3, 4 or auto\n'),
            (["--helm-version", "auto"], {"FAKE_HELM_OUTPUT": "helm 3\n"}, 1,
             'cannot tell the Helm version: "FAKE version --short --client" printed "helm 3\\n", '
             'not v2., v3. or v4.\n'),
        ]
        fake = self.fake_helm()
        cases = [(a, e, c, w.replace("FAKE", fake)) for a, e, c, w in cases]
        for args, env, code_want, err_want in cases:
            with self.subTest(args=args, env=env):
                self.reset_calls()
                code, out, err = self.run_qd(*args, "status", helm=fake, env=env)
                self.assertEqual((code, err), (code_want, err_want), out)
                self.assertEqual([c[0] for c in self.calls()], ["version"] if code_want == 1 else [])

    def test_a_helm_that_stalls_or_floods_fails_the_probe_in_bounded_time(self):
        cases = [  # the program's script, the end of the error
            ("sleep 60", "no answer within 5s"),
            ("yes v3.17.3", "printed more than 65536 bytes"),
        ]
        for script, why in cases:
            with self.subTest(script=script):
                helm = self.write("../bin/helm", f"#!/bin/sh\n{script}\n", mode=0o755)
                code, out, err = self.run_qd("status", helm=helm, env={"QUAYDECK_HELM_VERSION": None},
                                             timeout=30)
                self.assertEqual((code, err), (1, f'cannot tell the Helm version: "{helm} version --short '
                                                  f'--client": {why}\n'), out)

    def test_helm2_forms_refused_by_a_later_helm_get_the_hint(self):
        self.write("quaydeck.yaml", "helmDefaults: {timeout: 60}\nreleases:\n- name: web\n  chart: ./charts/web\n")
        for args in (["delete", "--purge"], ["test"], ["template"], ["charts"]):
            with self.subTest(args=args):
                code, out, err = self.qd("2", *args, played="3")
                self.assertEqual(code, 1, out + err)
                self.assertIn(HINT, err)
                # template's err: line is on standard error too
                self.assertEqual(out.count(HINT), 0 if args == ["template"] else 1, out)
                self.assertEqual(err.count(HINT), 2 if args == ["template"] else 1, err)
        code, out, err = self.qd("2", "status", played="3")
        self.assertNotIn(HINT, out + err, "a release that is not there is no refused form")


if __name__ == "__main__":
    harness.main()
