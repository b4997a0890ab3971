"""An upgrade interrupted while the real Helm 3 and 4 wait on a Kubernetes
API: SIGTERM to the tool stops Helm, which marks the revision failed, and the
next sync goes on from there; Helm killed outright leaves the release pending,
and the next sync says so and how to recover, which then works."""

import os
import signal
import subprocess
import time

import harness
import kube
import real_helm
from kube import VERSIONS, release

# A Pod that never gets ready while `ready` is false: --wait waits on it.
WAITED = {"pod.yaml": """\
apiVersion: v1
kind: Pod
metadata:
  name: {{ .Release.Name }}-pod
  annotations:
    kube-stand-in/phase: {{ if .Values.ready }}Running{{ else }}Pending{{ end }}
spec:
  containers:
  - name: app
    image: busybox
"""}


def children(pid):
    """The pids of pid's child processes."""
    found = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/children") as f:
            found += [int(c) for c in f.read().split()]
    return found


class Pending(kube.KubeTest):
    def setUp(self):
        super().setUp()
        real_helm.write_chart(os.path.join(self.work, "charts", "waited"), "waited", "0.1.0", WAITED)

    def start_sync(self, v, ns, ready):
        self.write("quaydeck.yaml", "releases:\n" + release("web", ns, chart="waited", extra=(
            f"  wait: true\n  timeout: 120\n  set: [{{name: ready, value: {str(ready).lower()}}}]\n")))
        return subprocess.Popen([harness.QUAYDECK, "--helm-version", v, "--helm-binary", real_helm.PROGRAMS[v],
                                 "sync"], cwd=self.work, env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)

    def finished(self, p):
        """The exit status of a sync started with start_sync."""
        out = p.communicate(timeout=120)[0]
        if p.returncode != 0:
            print(out)
        return p.returncode

    def wait_for_status(self, v, ns, status):
        """Waits until the release's last revision is in `status` (Helm is then waiting)."""
        for _ in range(600):
            history = self.history(v, "web", ns)
            if history and history[-1]["status"] == status:
                return
            time.sleep(0.1)
        self.fail(f"the release never got {status}: {history}")

    def sync(self, v, ready=True):
        self.write("quaydeck.yaml", self.read_state().replace(f"value: {str(not ready).lower()}",
                                                              f"value: {str(ready).lower()}"))
        return self.qd(v, "sync")

    def read_state(self):
        with open(os.path.join(self.work, "quaydeck.yaml")) as f:
            return f.read()

    def test_sigterm_while_helm_waits_leaves_a_failed_revision_the_next_sync_replaces(self):
        for v in VERSIONS:
            with self.subTest(version=v):
                ns = self.cluster.ns(f"term-v{v}")
                self.assertEqual(self.finished(self.start_sync(v, ns, ready=True)), 0)
                p = self.start_sync(v, ns, ready=False)
                self.wait_for_status(v, ns, "pending-upgrade")
                p.send_signal(signal.SIGTERM)
                self.assertEqual(self.finished(p), 128 + signal.SIGTERM)
                self.assertEqual(self.history(v, "web", ns)[-1]["status"], "failed")
                code, out, err = self.sync(v)
                self.assertEqual((code, err), (0, ""), out)
                self.assertEqual([h["status"] for h in self.history(v, "web", ns)],
                                 ["superseded", "failed", "deployed"])

    def test_helm_killed_leaves_the_release_pending_and_the_error_says_how_to_recover(self):
        cases = [  # the state the killed Helm leaves, a sync before it, the way out
            ("pending-upgrade", True, ["rollback", "--selector", "name=web"]),
            ("pending-install", False, ["delete", "--purge", "--selector", "name=web"]),
        ]
        for v in VERSIONS:
            for state, installed_first, way_out in cases:
                with self.subTest(version=v, state=state):
                    ns = self.cluster.ns(f"{state}-v{v}")
                    if installed_first:
                        self.assertEqual(self.finished(self.start_sync(v, ns, ready=True)), 0)
                    p = self.start_sync(v, ns, ready=False)
                    self.wait_for_status(v, ns, state)
                    for child in children(p.pid):  # Helm, lost with no chance to record anything
                        os.kill(child, signal.SIGKILL)
                    self.assertEqual(self.finished(p), 1)
                    code, out, err = self.sync(v)
                    self.assertEqual(code, 1, out + err)
                    self.assertIn(f'release "web" is {state}: an earlier operation on it did not finish, '
                                  f'and Helm refuses another until it is resolved; run `quaydeck '
                                  f'{" ".join(way_out)}`, then sync again', out)
                    code, out, err = self.qd(v, *way_out)
                    self.assertEqual((code, err), (0, ""), out)
                    code, out, err = self.sync(v)
                    self.assertEqual((code, err), (0, ""), out)
                    self.assertEqual(self.history(v, "web", ns)[-1]["status"], "deployed")


if __name__ == "__main__":
    kube.main()
