"""Charts from a real OCI registry with the real Helm 3 and 4: Debian's
docker-registry started on 127.0.0.1 (a free port) with htpasswd
authentication; each Helm packages and pushes a chart to it; then quaydeck,
with the registry in `repositories:`, logs in and runs template, lint, sync
and charts (each in a Helm home of its own, so every run must log in) with
releases pinned by version and by digest, installing into the Kubernetes API.
A wrong password fails with Helm's message and exit status 1. Nothing the
runs wrote (output, debug log, report, Helm's argument lists) holds the
password."""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

import kube
import real_helm
from kube import VERSIONS

USER, PASSWORD = "oci-user", "Reg-pa55-9xQ"

# Records each call's arguments, then becomes the real Helm (standard input
# left to it): what Helm was given, as the test greps it.
RECORDER = """#!/usr/bin/env python3
import json, os, sys
with open(os.environ["QD_OCI_ARGS_LOG"], "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\\n")
os.execv(os.environ["QD_OCI_REAL_HELM"], [os.environ["QD_OCI_REAL_HELM"]] + sys.argv[1:])
"""


def _missing_parts():
    return [p for p in ("docker-registry", "htpasswd") if shutil.which(p) is None]


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Registry:
    """docker-registry on 127.0.0.1 with one user; stopped by its pid."""

    def __init__(self, root):
        self.dir = os.path.join(root, "registry")
        os.makedirs(self.dir)
        htpasswd = os.path.join(self.dir, "htpasswd")
        subprocess.run(["htpasswd", "-Bbc", htpasswd, USER, PASSWORD], check=True,
                       capture_output=True)
        self.port = _free_port()
        self.host = f"127.0.0.1:{self.port}"
        config = os.path.join(self.dir, "config.yml")
        with open(config, "w") as f:
            f.write(f"""version: 0.1
log: {{level: error}}
storage: {{filesystem: {{rootdirectory: {self.dir}/data}}}}
http: {{addr: "{self.host}"}}
auth: {{htpasswd: {{realm: qd, path: {htpasswd}}}}}
""")
        self.log = open(os.path.join(self.dir, "log"), "w")
        self.proc = subprocess.Popen(["docker-registry", "serve", config], stdout=self.log,
                                     stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while True:
            try:
                urllib.request.urlopen(f"http://{self.host}/v2/", timeout=2).close()
            except urllib.error.HTTPError as e:
                if e.code == 401:  # up, and asking for the password
                    return
            except OSError:
                pass
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("docker-registry did not start: " + open(self.log.name).read())
            time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class OciRegistry(kube.KubeTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.registry = Registry(cls.shared)
            cls.digests = cls.push_charts()
        except BaseException:
            if getattr(cls, "registry", None):
                cls.registry.stop()
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.registry.stop()
        super().tearDownClass()

    @classmethod
    def push_charts(cls):
        """Helm 3 pushes app 0.1.0, Helm 4 app 0.2.0: {version: digest}."""
        digests = {}
        for helm, version in (("3", "0.1.0"), ("4", "0.2.0")):
            home = tempfile.mkdtemp(dir=cls.shared)
            env = dict(os.environ, **real_helm.helm_env(home))
            chart = os.path.join(home, "app")
            real_helm.write_chart(chart, "app", version, kube.WEB)

            def run(*args, stdin=None):
                p = subprocess.run([real_helm.PROGRAMS[helm], *args], env=env, cwd=home,
                                   input=stdin, capture_output=True, text=True, timeout=120)
                assert p.returncode == 0, f"helm {' '.join(args)}: {p.stdout}{p.stderr}"
                return p.stdout + p.stderr

            run("package", chart)
            run("registry", "login", cls.registry.host, "--username", USER, "--password-stdin",
                *(["--plain-http"] if helm == "4" else []), stdin=PASSWORD)
            out = run("push", f"app-{version}.tgz", f"oci://{cls.registry.host}/charts",
                      "--plain-http")
            digests[version] = next(line.split()[1] for line in out.splitlines()
                                    if line.startswith("Digest:"))
        return digests

    def state(self, ns, password_env="QD_OCI_PASSWORD"):
        self.write("quaydeck.yaml", f"""\
            repositories:
            - name: reg
              url: oci://{self.registry.host}/charts
              username: {USER}
              password: {{{{ requiredEnv "{password_env}" }}}}
              plainHttp: true
            releases:
            - name: by-version
              namespace: {ns}
              chart: reg/app
              version: 0.1.0
              values:
              - data: {{pinned: version}}
            - name: by-digest
              namespace: {ns}
              chart: oci://{self.registry.host}/charts/app
              version: 0.2.0@{self.digests["0.2.0"]}
              values:
              - data: {{pinned: digest}}
            """)

    def run_recorded(self, version, *args, password=PASSWORD):
        """quaydeck --log-level debug --report R ARGS with the real Helm behind the
        recorder, in a fresh Helm home: (code, everything it wrote, args log)."""
        home = tempfile.mkdtemp(dir=self.root)
        recorder = self.write(f"../bin/recorder-{version}", RECORDER, mode=0o755)
        args_log = os.path.join(home, "args.jsonl")
        report = os.path.join(home, "report.json")
        env = {**self.cluster.helm_env(home), "QD_OCI_PASSWORD": password,
               "QD_OCI_ARGS_LOG": args_log, "QD_OCI_REAL_HELM": real_helm.PROGRAMS[version],
               "QUAYDECK_HELM_VERSION": None}
        code, out, err = self.run_qd("--helm-version", version, "--log-level", "debug",
                                     "--report", report, *args, helm=recorder, env=env)
        written = out + err
        if os.path.exists(report):
            with open(report) as f:
                written += f.read()
        calls = []
        if os.path.exists(args_log):
            with open(args_log) as f:
                calls = [json.loads(line) for line in f]
        written += "\n".join(" ".join(c) for c in calls)
        self.assertNotIn(password, written, f"the password leaked in: {' '.join(args)}")
        return code, out + err, calls

    def test_login_template_lint_sync_and_charts_by_version_and_digest(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"oci-v{v}")
                self.state(ns)
                login = ["registry", "login", self.registry.host, "--username", USER,
                         "--password-stdin", "--insecure" if v == "3" else "--plain-http"]
                digest = self.digests["0.2.0"]
                # Helm 3 would take the tag alone from TAG@DIGEST: it gets the digest only.
                pinned = (f"oci://{self.registry.host}/charts/app"
                          + ("" if v == "3" else ":0.2.0") + "@" + digest)

                code, out, calls = self.run_recorded(v, "template")
                self.assertEqual(code, 0, out)
                self.assertEqual([c for c in calls if c[:2] == ["registry", "login"]], [login])
                self.assertFalse([c for c in calls if c[:1] == ["repo"]], "a registry is no repo")
                pulls = [c for c in calls if c[:1] == ["pull"]]
                self.assertEqual(sorted(c[1:4] for c in pulls),
                                 sorted([[f"oci://{self.registry.host}/charts/app", "--version",
                                          "0.1.0"], [pinned, "--plain-http", "--untar"]]))
                self.assertIn("name: by-version-config", out)
                self.assertIn('pinned: "digest"', out)

                code, out, calls = self.run_recorded(v, "lint")
                self.assertEqual(code, 0, out)
                self.assertEqual(len([c for c in calls if c[:1] == ["lint"]]), 2)

                code, out, calls = self.run_recorded(v, "sync")
                self.assertEqual(code, 0, out)
                self.assertEqual(self.config("by-version", ns), {"revision": "1", "pinned": "version"})
                self.assertEqual(self.config("by-digest", ns), {"revision": "1", "pinned": "digest"})
                upgrades = {c[3]: c[4] for c in calls if c[:1] == ["upgrade"]}
                self.assertEqual(upgrades["by-digest"], pinned)

                # charts adds no repository, but still logs in to reach the charts.
                code, out, calls = self.run_recorded(v, "charts")
                self.assertEqual(code, 0, out)
                self.assertEqual([c for c in calls if c[:2] == ["registry", "login"]], [login])
                self.assertEqual(self.config("by-digest", ns), {"revision": "2", "pinned": "digest"})

    def test_a_wrong_password_fails_with_helms_message(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                self.state(self.cluster.ns(f"wrong-v{v}"))
                code, out, calls = self.run_recorded(v, "template", password="not-" + PASSWORD)
                self.assertEqual(code, 1, out)
                # Helm's own words: 3 "...failed with status: 401 Unauthorized",
                # 4 "...response status code 401: unauthorized: ...".
                self.assertRegex(out, r"\nError: .*401.*[Uu]nauthorized")
                self.assertFalse([c for c in calls if c[:1] in (["pull"], ["template"])],
                                 "nothing runs after a failed login")


def main():
    missing = _missing_parts()
    if missing:
        reason = f"no {' or '.join(missing)} (scripts/bootstrap installs docker-registry and apache2-utils)"
        if os.environ.get("CI"):
            sys.exit("FAIL: " + reason)
        print("SKIPPED: " + reason, file=sys.stderr)
        sys.exit(real_helm.SKIPPED)
    kube.main()


if __name__ == "__main__":
    main()
