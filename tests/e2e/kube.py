"""A Kubernetes API for the tests that deploy for real, with the real Helm
programs (build/helm-3, build/helm-4).

QD_TEST_KUBECONFIG names the kubeconfig of a real cluster to run against: the
tests then deploy only into namespaces of their own (qd-RANDOM-...), which they
uninstall and delete at the end (the delete needs kubectl on the PATH). Without
it, each test module starts its own Kubernetes API stand-in (kube-stand-in, from
the shared tools beside the main checkout, or the directory QD_KUBE_STAND_IN
names) on a free port, with a kubeconfig of its own, and stops it by its pid at
the end; the stand-in also stops by itself after a bounded time. With neither a
cluster nor the stand-in, or without the real Helm programs, the module is
skipped with the reason, except under CI (CI set), where it fails.

What a test checks comes from the cluster: the objects (the stand-in's
/stand-in/dump, or kubectl on a real cluster), its request log (stand-in only;
such checks skip on a real cluster) and what Helm itself reports (list, status,
get values, history).
"""

import importlib.machinery
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request
import uuid
import warnings

import harness
import real_helm

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
VERSIONS = ("3", "4")


def _git(*args):
    try:
        return subprocess.run(["git", "-C", TOP, *args], capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def _checkouts():
    """This checkout, the main one of its worktrees, and the repository it was
    cloned from (when that is a local directory): where the shared tools sit beside."""
    roots = [TOP]
    common = _git("rev-parse", "--path-format=absolute", "--git-common-dir")
    if common:
        roots.append(os.path.dirname(common))
    origin = _git("config", "remote.origin.url")
    if origin.startswith("/"):
        roots.append(origin)
    return roots


def stand_in_dir():
    """Where kube-stand-in is, or None."""
    given = os.environ.get("QD_KUBE_STAND_IN")
    candidates = [given] if given else [
        os.path.join(root, "..", "shared", "tools", "kube-stand-in") for root in _checkouts()]
    for d in candidates:
        if os.path.exists(os.path.join(d, "start")) and os.path.exists(os.path.join(d, "server.py")):
            return os.path.realpath(d)
    return None


def _skip_or_fail(reason):
    if os.environ.get("CI"):
        sys.exit("FAIL: " + reason)
    print("SKIPPED: " + reason, file=sys.stderr)
    sys.exit(real_helm.SKIPPED)


def require():
    """Exits with the skip status, saying why, when no cluster can be had or
    the real Helm programs are missing; under CI either fails instead."""
    real_helm.require_programs()
    if not os.environ.get("QD_TEST_KUBECONFIG") and not stand_in_dir():
        _skip_or_fail("no Kubernetes API: set QD_TEST_KUBECONFIG to a cluster's kubeconfig, or "
                      "QD_KUBE_STAND_IN to kube-stand-in (looked for ../shared/tools/kube-stand-in)")


def _load_start(d):
    loader = importlib.machinery.SourceFileLoader("kube_stand_in_start", os.path.join(d, "start"))
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


class Cluster:
    """One Kubernetes API for a test module."""

    def __init__(self, root):
        self.root = root
        self.proc = None
        self.used = set()
        real = os.environ.get("QD_TEST_KUBECONFIG")
        if real:
            self.kubeconfig = real
            self.prefix = "qd-" + uuid.uuid4().hex[:6] + "-"
            self.url = None
            return
        self.prefix = ""
        self.dir = os.path.join(root, "kube")
        self._start = _load_start(stand_in_dir())
        # It stops by itself after ten minutes should this process die first.
        with warnings.catch_warnings():  # its port file is read unclosed
            warnings.simplefilter("ignore", ResourceWarning)
            self.proc, port, self.kubeconfig = self._start.launch(self.dir, max_seconds=600)
        self.url = f"http://127.0.0.1:{port}"

    @property
    def stand_in(self):
        return self.url is not None

    def ns(self, name):
        """A namespace of this module's own."""
        self.used.add(self.prefix + name)
        return self.prefix + name

    def helm_env(self, home):
        """Helm's homes below home (created) and this cluster's kubeconfig."""
        return real_helm.helm_env(home, self.kubeconfig)

    def stop(self):
        if self.proc is not None:
            self._start.stop(self.dir, self.proc)
            self.proc = None
            return
        home = os.path.join(self.root, "cleanup-home")
        env = dict(os.environ, **self.helm_env(home))
        helm = real_helm.PROGRAMS["4"]
        for ns in sorted(self.used):
            names = subprocess.run([helm, "list", "-q", "--deployed", "--failed", "--pending",
                                    "--uninstalled", "-n", ns], env=env, capture_output=True,
                                   text=True).stdout.split()
            for n in names:
                subprocess.run([helm, "uninstall", n, "-n", ns], env=env, capture_output=True)
            if shutil.which("kubectl"):
                subprocess.run(["kubectl", "delete", "namespace", ns, "--wait=false"], env=env,
                               capture_output=True)

    # ---- what is in the cluster ----

    def _kubectl(self, doing, *args):
        """kubectl ARGS against the real cluster: its standard output; the test
        is skipped ("DOING a real cluster needs kubectl") without kubectl."""
        if not shutil.which("kubectl"):
            raise unittest.SkipTest(f"{doing} a real cluster needs kubectl")
        return subprocess.run(["kubectl", *args], env=dict(os.environ, KUBECONFIG=self.kubeconfig),
                              capture_output=True, text=True, check=True).stdout

    def _get(self, path):
        with urllib.request.urlopen(self.url + path, timeout=30) as r:
            return json.load(r)

    def objects(self, kind, namespace):
        """{name: object} of one kind in one namespace."""
        if self.stand_in:
            return {o["metadata"]["name"]: o for o in self._get("/stand-in/dump")["objects"]
                    if o.get("kind") == kind and o["metadata"].get("namespace") == namespace}
        out = self._kubectl("reading objects of", "get", kind, "-n", namespace, "-o", "json")
        return {o["metadata"]["name"]: o for o in json.loads(out)["items"]}

    def namespaces(self):
        if self.stand_in:
            return {o["metadata"]["name"] for o in self._get("/stand-in/dump")["objects"]
                    if o.get("kind") == "Namespace"}
        out = self._kubectl("reading namespaces of", "get", "namespaces", "-o", "name")
        return {line.split("/", 1)[1] for line in out.split()}

    def create_namespace(self, name):
        if self.stand_in:
            body = json.dumps({"apiVersion": "v1", "kind": "Namespace", "metadata": {"name": name}})
            req = urllib.request.Request(self.url + "/api/v1/namespaces", data=body.encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
            urllib.request.urlopen(req, timeout=30).close()
            return
        self._kubectl("making a namespace in", "create", "namespace", name)

    def request_seq(self):
        """The number of the last request the stand-in logged."""
        log = self.requests()
        return log[-1]["seq"] if log else 0

    def requests(self, since=0):
        """The stand-in's request log after request number `since`, without the
        tests' own questions and without the ends of watches (logged when a
        stream closes, which may be long after its request): [{seq, method,
        path, ...}]."""
        if not self.stand_in:
            raise unittest.SkipTest("the request log is the stand-in's")
        return [r for r in self._get(f"/stand-in/requests?since={since}")["requests"]
                if not r["path"].startswith("/stand-in/") and r.get("note") != "watch end"]

    def unhandled(self):
        return self._get("/stand-in/unhandled").get("unhandled") if self.stand_in else []


# Charts of the tests' own (a real cluster runs them too): ConfigMaps whose
# data come from values, a test hook whose outcome a value picks, and a chart
# whose manifest the API refuses.
WEB = {"cm.yaml": """\
apiVersion: v1
kind: ConfigMap
metadata:
  name: {{ .Release.Name }}-config
data:
  revision: {{ .Release.Revision | quote }}
{{- range $k, $v := .Values.data }}
  {{ $k }}: {{ $v | quote }}
{{- end }}
"""}
TESTED = dict(WEB, **{"test.yaml": """\
apiVersion: v1
kind: Pod
metadata:
  name: {{ .Release.Name }}-test
  annotations:
    helm.sh/hook: test
    kube-stand-in/phase: {{ if .Values.passes }}Succeeded{{ else }}Failed{{ end }}
spec:
  restartPolicy: Never
  containers:
  - name: check
    image: busybox
    command: ["sh", "-c", "exit {{ if .Values.passes }}0{{ else }}1{{ end }}"]
"""})
# Renders and lints, but a ConfigMap without a name is Invalid to the API.
INVALID = {"cm.yaml": "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  labels: {broken: \"yes\"}\n"
           "data:\n  a: b\n"}


def release(name, ns, chart="web", extra=""):
    """One entry of a state file's releases; extra: further indented key lines."""
    return f"- name: {name}\n  namespace: {ns}\n  chart: ./charts/{chart}\n{extra}"


class KubeTest(harness.QuaydeckTest):
    """A test against the module's cluster: charts/web, charts/tested and
    charts/invalid in the work directory, a Helm home per test."""

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="qd-kube-")
        cls.cluster = Cluster(cls.shared)

    @classmethod
    def tearDownClass(cls):
        try:
            left = cls.cluster.unhandled()
            assert not left, f"requests the stand-in could not serve: {left}"
        finally:
            cls.cluster.stop()
            shutil.rmtree(cls.shared, ignore_errors=True)

    def setUp(self):
        super().setUp()
        self.home = os.path.join(self.root, "helm")
        for name, templates in (("web", WEB), ("tested", TESTED), ("invalid", INVALID)):
            real_helm.write_chart(os.path.join(self.work, "charts", name), name, "0.1.0", templates)
        self.write("charts/tested/values.yaml", "passes: true\n")

    def env(self, extra=None):
        e = {"QUAYDECK_HELM_VERSION": None}
        e.update(self.cluster.helm_env(self.home))
        e.update(extra or {})
        return super().env(e)

    def helm_4_only_env(self):
        """The environment of a newcomer with only Helm 4 on the PATH (as helm)."""
        bindir = os.path.join(self.root, "bin")
        os.makedirs(bindir)
        os.symlink(real_helm.PROGRAMS["4"], os.path.join(bindir, "helm"))
        return {"PATH": bindir + os.pathsep + "/usr/bin:/bin"}

    def qd(self, version, *args, mode=None, env=None):
        """quaydeck [--helm-version MODE] ARGS with the real Helm `version`;
        MODE defaults to the version, "" leaves the option out."""
        mode = version if mode is None else mode
        opts = ["--helm-version", mode] if mode else []
        return self.run_qd(*opts, *args, helm=real_helm.PROGRAMS[version], env=env)

    def helm(self, version, *args, check=True):
        """Runs the real Helm against the cluster; returns its standard output."""
        p = subprocess.run([real_helm.PROGRAMS[version], *args], env=self.env(), capture_output=True,
                           text=True, timeout=120)
        if check and p.returncode != 0:
            self.fail(f"helm {' '.join(args)}: {p.stdout}{p.stderr}")
        return p.stdout if check else p

    def releases(self, version, namespace):
        """{name: helm list's entry} in namespace, uninstalled ones too."""
        out = self.helm(version, "list", "--deployed", "--failed", "--pending", "--uninstalled",
                        "-n", namespace, "-o", "json")
        return {r["name"]: r for r in json.loads(out)}

    def values(self, version, name, namespace):
        """The user-supplied values of the release, as Helm keeps them."""
        return json.loads(self.helm(version, "get", "values", name, "-n", namespace, "-o", "json"))

    def history(self, version, name, namespace):
        p = self.helm(version, "history", name, "-n", namespace, "-o", "json", check=False)
        return json.loads(p.stdout) if p.returncode == 0 else None

    def config(self, name, namespace):
        """The data of the release's ConfigMap, or None."""
        cm = self.cluster.objects("ConfigMap", namespace).get(name + "-config")
        return None if cm is None else cm.get("data", {})


def main():
    require()
    harness.main()
