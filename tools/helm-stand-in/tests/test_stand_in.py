#!/usr/bin/env python3
"""Drives the Helm stand-in binary (path in argv[1]) through every command form."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

STAND_IN = None


class StandInTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="stand-in-"))
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.home = os.path.join(self.root, "home")
        self.log = os.path.join(self.root, "calls.jsonl")
        self.work = os.path.join(self.root, "work")
        os.makedirs(self.work)

    def helm(self, *args, env=None, cwd=None, input=None):
        e = {k: v for k, v in os.environ.items() if not k.startswith("HELM_STAND_IN_")}
        e.update(HELM_STAND_IN_HOME=self.home, HELM_STAND_IN_LOG=self.log)
        e.update(env or {})
        p = subprocess.run([STAND_IN, *args], cwd=cwd or self.work, env=e, capture_output=True,
                           text=True, timeout=60, input=input)
        return p.returncode, p.stdout, p.stderr

    def write(self, rel, content=""):
        path = os.path.join(self.work, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(content)
        return path

    def read(self, rel):
        with open(os.path.join(self.work, rel)) as f:
            return f.read()

    def chart(self, rel, name="app", version="0.1.0"):
        self.write(f"{rel}/Chart.yaml", f"name: {name}\nversion: {version}\n")
        self.write(f"{rel}/templates/deployment.yaml", "kind: Deployment\n")
        return os.path.join(self.work, rel)

    def calls(self):
        with open(self.log) as f:
            return [json.loads(line) for line in f]

    # ---- call log ----

    def test_every_call_is_one_json_line(self):
        odd = 'quote " backslash \\ newline \n tab \t ünïcode \x01'
        self.helm("status", odd, "--kube-context", "c1")
        self.helm("frobnicate")
        self.assertEqual(self.calls(), [
            {"args": ["status", odd, "--kube-context", "c1"], "cwd": self.work},
            {"args": ["frobnicate"], "cwd": self.work},
        ])

    def test_parallel_calls_never_interleave(self):
        big = "x" * 5000  # larger than a pipe's atomic write size
        with ThreadPoolExecutor(max_workers=16) as pool:
            list(pool.map(lambda i: self.helm("status", f"r{i}", big), range(64)))
        calls = self.calls()
        self.assertEqual(sorted(c["args"][1] for c in calls), sorted(f"r{i}" for i in range(64)))
        self.assertTrue(all(c["args"][2] == big for c in calls))

    def test_timeline_marks_start_and_end(self):
        timeline = os.path.join(self.root, "timeline.jsonl")
        env = {"HELM_STAND_IN_TIMELINE": timeline, "HELM_STAND_IN_DELAY": "status=0.2",
               "HELM_STAND_IN_FAIL": "status=4"}
        self.assertEqual(self.helm("status", "web", env=env)[0], 4)
        self.helm("frobnicate", env=env)
        with open(timeline) as f:
            events = [json.loads(line) for line in f]
        self.assertEqual([(e["event"], e["args"]) for e in events],
                         [("start", ["status", "web"]), ("end", ["status", "web"]),
                          ("start", ["frobnicate"]), ("end", ["frobnicate"])])
        self.assertGreaterEqual(events[1]["ns"] - events[0]["ns"], 200_000_000)
        self.assertLessEqual(events[1]["ns"], events[2]["ns"])

    # ---- releases ----

    def test_status_delete_and_test_follow_installation(self):
        for args in (("status", "web"), ("delete", "web", "--purge"), ("test", "web", "--cleanup")):
            code, _, err = self.helm(*args)
            self.assertEqual((code, err), (1, 'Error: release: "web" not found\n'), args)
        self.assertEqual(self.helm("upgrade", "--install", "--reset-values", "web", "stable/nginx")[0], 0)
        self.assertEqual(self.helm("status", "web")[0], 0)
        code, out, _ = self.helm("test", "web", "--cleanup", "--timeout", "300")
        self.assertEqual(code, 0)
        self.assertIn("PASSED", out)
        self.assertEqual(self.helm("delete", "web", "--purge")[:2], (0, 'release "web" deleted\n'))
        self.assertEqual(self.helm("status", "web")[0], 1)

    def test_upgrade_records_chart_version_namespace_and_values(self):
        values = self.write("v.yaml", "replicas: 2\n")
        self.write("cert.pem", "PEM\n")
        code, out, _ = self.helm("upgrade", "--install", "--reset-values", "web", "stable/nginx",
                                 "--version", "1.2.3", "--namespace", "web-ns", "--values", values,
                                 "--set", "image.tag=v1", "--set-file", "tls.crt=cert.pem")
        self.assertEqual(code, 0)
        code, out, _ = self.helm("status", "web")
        self.assertEqual(code, 0)
        for want in ("NAMESPACE: web-ns", "chart: stable/nginx", "version: 1.2.3", "replicas: 2",
                     "set image.tag=v1", "set-file tls.crt:", "PEM"):
            self.assertIn(want, out)

    def test_diff_detailed_exitcode(self):
        self.chart("charts/app")
        base = ["web", "stable/nginx", "--version", "1.0", "--namespace", "ns"]

        def diff(*extra, detailed=True, values="a: 1\n", path="v1.yaml"):
            vpath = self.write(path, values)
            flags = ["--detailed-exitcode"] if detailed else []
            return self.helm("diff", "upgrade", "--allow-unreleased", *base, "--values", vpath, *extra, *flags)

        self.assertEqual(diff()[0], 2, "a release not installed counts as changed")
        self.assertEqual(diff(detailed=False)[0], 0)
        self.helm("upgrade", "--install", "--reset-values", *base, "--values", self.write("v0.yaml", "a: 1\n"))
        cases = [
            ("same content under another path", {"path": "other.yaml"}, 0),
            ("values content", {"values": "a: 2\n"}, 2),
            ("a --set added", {"extra": ["--set", "k=v"]}, 2),
            ("namespace is not compared", {"extra": ["--namespace", "elsewhere"]}, 0),
            ("version", {"extra": ["--version", "2.0"]}, 2),
        ]
        for label, kw, want in cases:
            code, out, err = diff(*kw.get("extra", []), values=kw.get("values", "a: 1\n"),
                                  path=kw.get("path", "v1.yaml"))
            self.assertEqual(code, want, f"{label}: {out}{err}")
        code, out, _ = diff(values="a: 2\n")
        self.assertIn("-     a: 1\n+     a: 2\n", out)
        code, out, _ = self.helm("diff", "upgrade", "--allow-unreleased", "web", os.path.join(self.work, "charts/app"),
                                 "--version", "1.0", "--values", self.write("v.yaml", "a: 1\n"),
                                 "--detailed-exitcode")
        self.assertEqual(code, 2, "another chart")

    def test_manifest_dry_run_and_get_manifest(self):
        chart = self.chart("charts/app")
        self.write("charts/app/templates/svc.yaml", "kind: Service\nmetadata:\n  name: RELEASE-NAME-svc\n")
        v3 = {"HELM_STAND_IN_VERSION": "v3.17.3"}
        base = ["upgrade", "--install", "--reset-values", "web", chart, "--values", self.write("v.yaml", "a: 1\n")]
        code, _, err = self.helm("get", "manifest", "web", env=v3)
        self.assertEqual((code, err), (1, "Error: release: not found\n"))
        code, out, err = self.helm(*base, "--dry-run=server", "--output", "json", env=v3)
        self.assertEqual(code, 0, err)
        rel = json.loads(out)
        self.assertEqual((rel["name"], rel["namespace"], rel["version"]), ("web", "default", 1))
        self.assertIn("name: web-values\n", rel["manifest"])
        self.assertIn("      a: 1\n", rel["manifest"])
        self.assertIn("# Source: app/templates/svc.yaml\nkind: Service\nmetadata:\n  name: web-svc\n", rel["manifest"])
        self.assertEqual(self.helm("status", "web", env=v3)[0], 1, "a dry run installs nothing")
        self.assertEqual(self.helm(*base, env=v3)[0], 0)
        code, out, _ = self.helm("get", "manifest", "web", env=v3)
        self.assertEqual((code, out), (0, rel["manifest"]))
        self.assertEqual(self.helm("get", "manifest", "web", "--namespace", "other", env=v3)[0], 1)
        for version in ("v3.12.3", "v2.17.0"):
            code, _, err = self.helm(*base, "--dry-run=server", "--output", "json",
                                     env={"HELM_STAND_IN_VERSION": version})
            self.assertEqual(code, 1, version)
            self.assertIn('invalid argument "server" for "--dry-run" flag', err)

    def test_rollback_puts_back_the_values_and_objects_of_the_revision(self):
        chart = self.chart("charts/app")
        manifests = []
        for a in ("1", "2"):
            values = self.write("v.yaml", f"a: {a}\n")
            self.assertEqual(self.helm("upgrade", "--install", "--reset-values", "web", chart,
                                       "--values", values)[0], 0)
            manifests.append(self.helm("get", "manifest", "web")[1])
        self.assertNotEqual(manifests[0], manifests[1])
        cases = [  # (rollback's arguments, the revision it puts back)
            ((), 0),
            (("2",), 1),
            (("1",), 0),
        ]
        for args, back in cases:
            with self.subTest(args=args):
                self.assertEqual(self.helm("rollback", "web", *args)[0], 0)
                self.assertEqual(self.helm("get", "manifest", "web")[1], manifests[back])
                self.assertIn(f"a: {back + 1}", self.helm("status", "web")[1])
        self.assertEqual(self.helm("rollback", "web", "9")[:3:2],
                         (1, "Error: release has no 9 version\n"))

    def test_a_pending_release_blocks_upgrades_until_rolled_back_or_deleted(self):
        v3 = {"HELM_STAND_IN_VERSION": "v3.17.3"}
        chart = self.chart("charts/app")
        upgrade = ("upgrade", "--install", "--reset-values", "web", chart)
        history = ("history", "web", "--max", "1", "--output", "json")
        for _ in range(2):
            self.assertEqual(self.helm(*upgrade, env=v3)[0], 0)
        self.assertEqual(json.loads(self.helm(*history, env=v3)[1]),
                         [{"revision": 2, "status": "deployed", "description": "stand-in"}])
        for state, recover in (("pending-upgrade", ("rollback", "web")), ("pending-install", ("uninstall", "web"))):
            with self.subTest(state=state):
                self.assertEqual(self.helm(*upgrade, env=v3)[0], 0)
                self.write(os.path.join(self.home, "releases", "web", "status"), state + "\n")
                self.assertEqual(json.loads(self.helm(*history, env=v3)[1])[0]["status"], state)
                self.assertIn(f"STATUS: {state.upper()}", self.helm("status", "web", env=v3)[1])
                self.assertEqual(self.helm(*upgrade, env=v3)[:3:2], (1, "Error: UPGRADE FAILED: another operation "
                                                                       "(install/upgrade/rollback) is in progress\n"))
                self.assertEqual(self.helm(*recover, env=v3)[0], 0)
                self.assertEqual(self.helm(*upgrade, env=v3)[0], 0)
        self.assertEqual(self.helm("history", "nope", "--output", "json", env=v3)[:3:2],
                         (1, "Error: release: not found\n"))

    def test_plugins_listed_and_required(self):
        code, out, _ = self.helm("plugin", "list")
        self.assertEqual([line.split()[0] for line in out.splitlines()], ["NAME", "diff", "secrets"])
        only = {"HELM_STAND_IN_PLUGINS": "secrets=4.0.1"}
        code, out, _ = self.helm("plugin", "list", env=only)
        self.assertEqual(out.splitlines()[1].split()[:2], ["secrets", "4.0.1"])
        code, _, err = self.helm("diff", "upgrade", "--allow-unreleased", "web", "stable/x", env=only)
        self.assertEqual((code, err), (1, 'Error: unknown command "diff" for "helm"\n'))
        code, _, err = self.helm("secrets", "dec", self.write("s.yaml", "a: 1\n"), env={"HELM_STAND_IN_PLUGINS": ""})
        self.assertEqual((code, err), (1, 'Error: unknown command "secrets" for "helm"\n'))

    def test_missing_inputs_fail_like_helm(self):
        cases = [
            (("upgrade", "--install", "--reset-values", "web", "stable/x", "--values", "nope.yaml"),
             "Error: open nope.yaml: no such file or directory\n"),
            (("upgrade", "--install", "--reset-values", "web", "./charts/missing"),
             'Error: path "./charts/missing" not found\n'),
            (("diff", "upgrade", "--allow-unreleased", "web", "stable/x", "--set-file", "k=gone"),
             "Error: open gone: no such file or directory\n"),
            (("status", "../escape"), 'Error: release: "../escape" not found\n'),
        ]
        for args, err in cases:
            self.assertEqual(self.helm(*args)[0::2], (1, err), args)
        self.assertFalse(os.path.exists(os.path.join(self.home, "releases", "web")))

    # ---- repositories and charts ----

    def test_repo_add_update_and_fetch(self):
        self.chart("repo/backend", name="backend", version="1.4.0")
        self.assertEqual(self.helm("repo", "add", "demo", "./repo")[0], 0)
        self.assertEqual(self.helm("repo", "add", "byurl", "file://" + os.path.join(self.work, "repo"))[0], 0)
        self.assertEqual(self.helm("repo", "add", "remote", "https://charts.example.com",
                                   "--username", "u", "--password", "p")[0], 0)
        code, _, err = self.helm("repo", "add", "broken", "./no-such-dir")
        self.assertEqual(code, 1, err)
        code, out, _ = self.helm("repo", "update")
        self.assertEqual(code, 0)
        for name in ("demo", "byurl", "remote"):
            self.assertIn(f'Successfully got an update from the "{name}" chart repository', out)

        other = os.path.join(self.root, "elsewhere")  # fetch works from any directory
        os.makedirs(other)
        dl = os.path.join(self.root, "dl/backend/1.4.0/demo/backend")
        code, _, err = self.helm("fetch", "demo/backend", "--version", "1.4.0", "--untar", "--untardir", dl,
                                 cwd=other)
        self.assertEqual(code, 0, err)
        self.assertTrue(os.path.isfile(os.path.join(dl, "backend", "Chart.yaml")))
        self.assertTrue(os.path.isfile(os.path.join(dl, "backend", "templates", "deployment.yaml")))
        failing = [
            ("demo/backend", "--version", "9.9.9"),
            ("demo/nothing",),
            ("unknown/backend",),
            ("./charts/app",),
            ("remote/backend",),
        ]
        for ref in failing:
            code, _, err = self.helm("fetch", *ref, "--untar", "--untardir", os.path.join(self.root, "dl2"))
            self.assertEqual(code, 1, ref)
            self.assertTrue(err.startswith("Error: "), err)
        self.assertFalse(os.path.exists(os.path.join(self.root, "dl2", "backend")))

    def test_received_log_shows_the_password_from_stdin_and_values_contents(self):
        received = os.path.join(self.root, "received.jsonl")
        values = self.write("v.yaml", "pw: s3cr3t\n")
        env = {"HELM_STAND_IN_RECEIVED": received, "HELM_STAND_IN_VERSION": "v3.17.3"}
        add = ["repo", "add", "r", "https://charts.example.com", "--username", "u", "--password-stdin"]
        code, _, err = self.helm(*add, env=env, input="pa55word\n")
        self.assertEqual(code, 0, err)
        self.assertEqual(self.helm("template", "web", self.chart("charts/web"), "--values", values,
                                   "--values", "/no/such.yaml", env=env)[0], 1)
        with open(received) as f:
            got = [json.loads(line) for line in f]
        self.assertEqual(got, [{"args": add, "stdin": "pa55word", "values": []},
                               {"args": got[1]["args"], "stdin": None, "values": ["pw: s3cr3t\n", None]}])
        # Without a user, and in Helm 2, which has no such option.
        for version, user, message in (("v3.17.3", [], "Error: --password-stdin needs --username"),
                                       ("v2.17.0", ["--username", "u"], "Error: unknown flag: --password-stdin")):
            code, _, err = self.helm("repo", "add", "r", "https://x", "--password-stdin", *user,
                                     env={"HELM_STAND_IN_VERSION": version}, input="pw")
            self.assertEqual((code, err.strip()), (1, message))

    def test_registry_login_on_stdin_and_oci_charts(self):
        oci = os.path.join(self.root, "oci")
        os.makedirs(os.path.join(oci, "r.example:5000", "charts"))
        shutil.copytree(self.chart("src/app", version="1.2.0"),
                        os.path.join(oci, "r.example:5000", "charts", "app"))
        env = {"HELM_STAND_IN_VERSION": "v3.17.3", "HELM_STAND_IN_OCI_DIR": oci,
               "HELM_STAND_IN_REGISTRY_PASSWORD": "right"}

        def login(password, *extra):
            e = {k: v for k, v in os.environ.items() if not k.startswith("HELM_STAND_IN_")}
            e.update(HELM_STAND_IN_HOME=self.home, **env)
            p = subprocess.run([STAND_IN, "registry", "login", "r.example:5000", "--username",
                                "me", *extra], input=password, env=e, capture_output=True,
                               text=True, timeout=60)
            return p.returncode, p.stdout, p.stderr

        ref = "oci://r.example:5000/charts/app"
        pull = ["pull", ref, "--version", "1.2.0", "--untar", "--untardir", "d1"]
        code, _, err = self.helm(*pull, env=env)
        self.assertEqual(code, 1)
        self.assertIn("401 Unauthorized", err, "no login yet")
        self.assertEqual(login("wrong\n", "--password-stdin"),
                         (1, "", "Error: login attempt to https://r.example:5000/v2/ failed with "
                                 "status: 401 Unauthorized\n"))
        self.assertEqual(login("right", "--password", "right")[0], 1, "stdin only")
        self.assertEqual(login("right\n", "--password-stdin"), (0, "Login Succeeded\n", ""))

        self.assertEqual(self.helm(*pull, env=env)[0], 0)
        self.assertTrue(os.path.exists(os.path.join(self.work, "d1", "app", "Chart.yaml")))
        code, _, err = self.helm("pull", ref, "--version", "9.9.9", "--untar", "--untardir", "d2",
                                 env=env)
        self.assertEqual((code, err), (1, "Error: r.example:5000/charts/app:9.9.9: not found\n"))
        self.assertEqual(self.helm("pull", ref + ":1.2.0@sha256:abc", "--untar", "--untardir",
                                   "d3", env=env)[0], 0)
        code, out, _ = self.helm("upgrade", "--install", "web", ref, "--version", "1.2.0", env=env)
        self.assertEqual(code, 0, out)
        self.assertIn("kind: Deployment", self.helm("get", "manifest", "web", env=env)[1])
        env["HELM_STAND_IN_VERSION"] = "v2.17.0"
        self.assertEqual(self.helm("registry", "login", "r.example:5000", env=env)[0], 1)

    def test_dependency_template_and_lint_need_a_chart(self):
        chart = self.chart("charts/app", name="app", version="0.3.0")
        for sub in ("build", "update"):
            self.assertEqual(self.helm("dependency", sub, chart)[0], 0)
            code, _, err = self.helm("dependency", sub, "./charts/none")
            self.assertEqual(code, 1)
            self.assertIn("Chart.yaml", err)
        values = self.write("v.yaml", "color: blue\n")
        code, out, _ = self.helm("template", chart, "--name", "web", "--namespace", "ns", "--values", values,
                                 "--set", "x=1")
        self.assertEqual(code, 0)
        for want in ("release: web", "namespace: ns", "chart: app 0.3.0", "color: blue", "set x=1"):
            self.assertIn(want, out)
        self.assertEqual(self.helm("template", "./charts/none")[0], 1)
        code, out, _ = self.helm("lint", chart, "--values", values)
        self.assertEqual((code, out.splitlines()[-1]), (0, "1 chart(s) linted, no failures"))
        code, out, err = self.helm("lint", "./charts/none")
        self.assertEqual(code, 1)
        self.assertIn("1 chart(s) failed", err)

    # ---- secrets ----

    def test_secrets_enc_dec_round_trip(self):
        plain = "password: hunter2\nnested:\n  k: ünï\n"
        path = self.write("secrets.yaml", plain)
        self.assertEqual(self.helm("secrets", "enc", path)[0], 0)
        encrypted = self.read("secrets.yaml")
        self.assertTrue(encrypted.startswith("#stand-in-encrypted\n"))
        self.assertNotIn("hunter2", encrypted)
        self.assertEqual(self.helm("secrets", "dec", path), (0, "", ""))
        self.assertEqual(self.read("secrets.yaml.dec"), plain)
        self.assertEqual(os.stat(path + ".dec").st_mode & 0o777, 0o600)

        self.write("plain.yaml", "a: 1\n")
        self.assertEqual(self.helm("secrets", "dec", "plain.yaml")[0], 0)
        self.assertEqual(self.read("plain.yaml.dec"), "a: 1\n")

        code, _, err = self.helm("secrets", "dec", "missing.yaml")
        self.assertEqual((code, err), (1, "Error: file does not exist: missing.yaml\n"))
        self.assertFalse(os.path.exists(os.path.join(self.work, "missing.yaml.dec")))

    def test_secrets_plugin_generations(self):
        plain = "password: hunter2\n"
        path = self.write("secrets.yaml", plain)
        self.assertEqual(self.helm("secrets", "enc", path)[0], 0)
        four = {"HELM_STAND_IN_PLUGINS": "secrets=4.6.0"}
        cases = [
            # (plug-in listed, command word, exit, stdout, stderr)
            ({}, "decrypt", 1, "", 'Error: unknown command "decrypt" for "helm"\n'),
            (four, "dec", 1, "", 'Error: unknown command "dec" for "helm"\n'),
            (four, "decrypt", 0, plain, f"[helm-secrets] Decrypt: {path}\n"),
            ({"HELM_STAND_IN_PLUGINS": ""}, "decrypt", 1, "",
             'Error: unknown command "secrets" for "helm"\n'),
        ]
        for env, word, code, out, err in cases:
            with self.subTest(env=env, word=word):
                self.assertEqual(self.helm("secrets", word, path, env=env), (code, out, err))
                self.assertEqual(os.listdir(self.work), ["secrets.yaml"], "nothing written beside it")
        code, out, _ = self.helm("plugin", "list", env=four)
        self.assertEqual(out.splitlines()[1].split()[:2], ["secrets", "4.6.0"])

    # ---- faults ----

    def test_injected_failures_match_word_and_release(self):
        env = {"HELM_STAND_IN_FAIL": "upgrade:web=3,status:*=5"}
        up = ("upgrade", "--install", "--reset-values")
        self.assertEqual(self.helm(*up, "web", "stable/x", env=env)[0], 3)
        self.assertEqual(self.helm("status", "web")[0], 1, "the failed upgrade installed nothing")
        self.assertEqual(self.helm(*up, "db", "stable/x", env=env)[0], 0)
        self.assertEqual(self.helm("status", "db", env=env)[0], 5)
        self.assertEqual(self.helm("status", "db")[0], 0)
        self.assertEqual(self.helm("repo", "update", env={"HELM_STAND_IN_FAIL": "*=7"})[0], 7)
        self.assertEqual(len(self.calls()), 6, "failing calls are logged too")

    def test_kill_noise_and_delay(self):
        code, _, _ = self.helm("upgrade", "--install", "--reset-values", "web", "stable/x",
                               env={"HELM_STAND_IN_KILL": "upgrade:web=9"})
        self.assertEqual(code, -9)
        self.assertEqual(self.helm("status", "web")[0], 1)

        code, out, err = self.helm("status", "web", env={"HELM_STAND_IN_NOISE": "status=1048576"})
        self.assertEqual(code, 1)
        self.assertEqual(len(out), 1048576)
        self.assertEqual(len(err), 1048576 + len('Error: release: "web" not found\n'))

        start = time.monotonic()
        self.helm("repo", "update", env={"HELM_STAND_IN_DELAY": "repo=0.3"})
        self.assertGreaterEqual(time.monotonic() - start, 0.3)

    def test_unknown_forms_fail(self):
        for args in ((), ("frob",), ("repo", "remove", "x"), ("dependency", "list", "x"), ("secrets", "view", "f")):
            code, _, err = self.helm(*args)
            self.assertEqual(code, 1, args)
            self.assertTrue(err.startswith("Error: unknown command"), err)

    def test_version_short_names_the_version_played(self):
        for env, want in (({}, "v2.17.0\n"), ({"HELM_STAND_IN_VERSION": "v4.1.4"}, "v4.1.4\n"),
                          ({"HELM_STAND_IN_VERSION": "3"}, "v3.0.0\n"), ({"HELM_STAND_IN_VERSION": "v4"}, "v4.0.0\n")):
            self.assertEqual(self.helm("version", "--short", env=env), (0, want, ""))

    def test_each_version_refuses_the_forms_of_the_others(self):
        chart = self.chart("charts/app")
        up = ("upgrade", "--install", "--reset-values", "web", chart)
        cases = [  # version, arguments, the error ("" accepted)
            ("v3.17.3", ("delete", "web", "--purge"), "unknown flag: --purge"),
            ("v4.1.4", ("test", "web", "--cleanup"), "unknown flag: --cleanup"),
            ("v3.17.3", ("template", chart, "--name", "web"), "unknown flag: --name"),
            ("v3.17.3", ("status", "web", "--tiller-namespace", "kube-system"), "unknown flag: --tiller-namespace"),
            ("v3.17.3", up + ("--timeout", "300"),
             'invalid argument "300" for "--timeout" flag: time: missing unit in duration "300"'),
            ("v4.1.4", up + ("--recreate-pods",), "unknown flag: --recreate-pods"),
            ("v3.17.3", up + ("--force-replace",), "unknown flag: --force-replace"),
            ("v2.17.0", up + ("--create-namespace",), "unknown flag: --create-namespace"),
            ("v2.17.0", ("test", "web", "--timeout", "300s"),
             'invalid argument "300s" for "--timeout" flag: strconv.ParseInt: parsing "300s": invalid syntax'),
            ("v2.17.0", ("uninstall", "web"), 'unknown command "uninstall web" for "helm"'),
            ("v2.17.0", ("pull", "r/app"), 'unknown command "pull r/app" for "helm"'),
            ("v3.17.3", up + ("--timeout", "300s", "--recreate-pods", "--force"), ""),
            ("v4.1.4", up + ("--timeout", "5m", "--force-replace", "--wait"), ""),
        ]
        for version, args, error in cases:
            code, _, err = self.helm(*args, env={"HELM_STAND_IN_VERSION": version})
            if error:
                self.assertEqual((code, err), (1, f"Error: {error}\n"), (version, args))
            else:
                self.assertEqual(code, 0, (version, args, err))

    def test_later_versions_keep_releases_in_namespaces(self):
        chart = self.chart("charts/app")
        v3 = {"HELM_STAND_IN_VERSION": "v3.17.3"}
        up = ("upgrade", "--install", "--reset-values", "web", chart, "--namespace", "prod")
        code, _, err = self.helm(*up, env=v3)
        self.assertEqual((code, err), (1, 'Error: create: failed to create: namespaces "prod" not found\n'))
        self.assertEqual(self.helm(*up, "--create-namespace", env=v3)[0], 0)
        self.assertEqual(self.helm(*up, env=v3)[0], 0, "the namespace exists now")
        self.assertEqual(self.helm("status", "web", env=v3)[0], 1, "not in the default namespace")
        self.assertEqual(self.helm("test", "web", "--namespace", "prod", "--timeout", "300s", env=v3)[0], 0)
        code, out, _ = self.helm("template", "web", chart, "--namespace", "prod", env=v3)
        self.assertIn("# release: web\n# namespace: prod\n", out)
        self.assertEqual(self.helm("uninstall", "web", "--namespace", "prod", "--keep-history", env=v3),
                         (0, 'release "web" uninstalled\n', ""))
        self.assertEqual(self.helm("status", "web", "--namespace", "prod", env=v3)[0], 1)

    def test_home_must_be_set(self):
        code, _, err = self.helm("status", "web", env={"HELM_STAND_IN_HOME": ""})
        self.assertEqual((code, err), (1, "Error: HELM_STAND_IN_HOME is not set\n"))


if __name__ == "__main__":
    STAND_IN = os.path.realpath(sys.argv.pop(1))
    unittest.main(verbosity=2)
