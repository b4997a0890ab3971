"""The real Helm programs for the tests that run them: build/helm-3 and
build/helm-4 (linked by the build from what scripts/bootstrap cached), a Helm
home of their own, a cluster address where nothing answers, and a chart
repository served on the loopback interface."""

import base64
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading

import harness

SKIPPED = 77  # ctest's skip status for these tests (tests/e2e/CMakeLists.txt)
PROGRAMS = {v: os.path.join(harness.BUILD_DIR, f"helm-{v}") for v in ("3", "4")}
USER, PASSWORD = "quay", "deck-pass"

# A cluster on a port where nothing listens: every command that needs one ends,
# after Helm has parsed its whole command line, with "cluster unreachable".
KUBECONFIG = """\
apiVersion: v1
kind: Config
clusters:
- name: none
  cluster: {server: "https://127.0.0.1:1"}
contexts:
- name: none
  context: {cluster: none, user: none}
current-context: none
users:
- name: none
  user: {token: none}
"""


def require_programs():
    """Exits with the skip status, saying why, when a program is missing; under
    CI (CI set) a missing program fails instead."""
    gone = [p for p in PROGRAMS.values() if not os.access(p, os.X_OK)]
    if not gone:
        return
    reason = (f"real Helm missing: {', '.join(gone)} (scripts/bootstrap fetches it, "
              "the build's configure step links it)")
    if os.environ.get("CI"):
        sys.exit("FAIL: " + reason)
    print("SKIPPED: " + reason, file=sys.stderr)
    sys.exit(SKIPPED)


def helm_env(root, kubeconfig=None):
    """Helm's homes below root (created), and the kubeconfig given or else one
    below root for the cluster where nothing answers."""
    env = {k: os.path.join(root, k.lower()) for k in ("HELM_CONFIG_HOME", "HELM_CACHE_HOME", "HELM_DATA_HOME")}
    for d in env.values():
        os.makedirs(d, exist_ok=True)
    if kubeconfig:
        env["KUBECONFIG"] = kubeconfig
        return env
    env["KUBECONFIG"] = os.path.join(root, "kubeconfig")
    with open(env["KUBECONFIG"], "w") as f:
        f.write(KUBECONFIG)
    os.chmod(env["KUBECONFIG"], 0o600)
    return env


def write_chart(directory, name, version, templates, dependencies=""):
    os.makedirs(os.path.join(directory, "templates"), exist_ok=True)
    with open(os.path.join(directory, "Chart.yaml"), "w") as f:
        f.write(f"apiVersion: v2\nname: {name}\nversion: {version}\n{dependencies}")
    for file, text in templates.items():
        with open(os.path.join(directory, "templates", file), "w") as f:
            f.write(text)


def configmap(name, **data):
    """A ConfigMap template named `name` whose data are template expressions."""
    lines = "".join(f"  {k}: {v}\n" for k, v in data.items())
    return (f"apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: {name}\n"
            f"  namespace: {{{{ .Release.Namespace }}}}\ndata:\n{lines}")


class _Handler(http.server.SimpleHTTPRequestHandler):
    """Serves the repository directory; below /private/ only with the credentials."""

    def do_GET(self):
        hold = getattr(self.server, "hold", None)
        if hold:
            hold()
        if self.path.startswith("/private/"):
            want = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
            if self.headers.get("Authorization") != want:
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="charts"')
                self.end_headers()
                return
        super().do_GET()

    def log_message(self, *args):
        pass


class ChartRepository:
    """Charts packaged with `helm package`, indexed with `helm repo index`, served
    over HTTP on 127.0.0.1: public/ for anyone, private/ with credentials.
    Set `server.hold` to a callable to have every request wait on it first."""

    def __init__(self, root, charts):
        """charts: {"public" or "private": [(name, version, templates)]}."""
        self.dir = os.path.join(root, "served")
        self.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), lambda *a: _Handler(*a, directory=self.dir))
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        env = dict(os.environ, **helm_env(os.path.join(root, "packaging")))
        helm = PROGRAMS["3"]
        for area, entries in charts.items():
            out = os.path.join(self.dir, area)
            os.makedirs(out)
            for name, version, templates in entries:
                src = os.path.join(root, "sources", area, name)
                write_chart(src, name, version, templates)
                subprocess.run([helm, "package", src, "--destination", out], env=env, check=True,
                               capture_output=True)
            subprocess.run([helm, "repo", "index", out, "--url", f"{self.url}/{area}"], env=env,
                           check=True, capture_output=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


class RepositoryTest(harness.QuaydeckTest):
    """Tests sharing one chart repository for the whole class: CHARTS, as
    ChartRepository takes them, served from `repo` until the class is done."""
    CHARTS = {}

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="qd-real-helm-")
        cls.repo = ChartRepository(cls.shared, cls.CHARTS)

    @classmethod
    def tearDownClass(cls):
        cls.repo.stop()
        shutil.rmtree(cls.shared, ignore_errors=True)
