"""The release lifecycle keys with the real Helm 3 and 4 against a Kubernetes
API: waitForJobs makes a failing Job fail the upgrade, rollbackOnFailure puts
the previous revision back when it does; serverSide and takeOwnership reach
the Helm that has them."""

import json
import os
import urllib.request

import kube
import real_helm
from kube import VERSIONS, release

# A ConfigMap from values and a Job that fails when jobFails is set (the
# stand-in's Job controller reads the phase annotation).
JOBBED = dict(kube.WEB, **{"job.yaml": """\
apiVersion: batch/v1
kind: Job
metadata:
  name: {{ .Release.Name }}-migrate
  annotations:
    kube-stand-in/phase: {{ if .Values.jobFails }}Failed{{ else }}Succeeded{{ end }}
spec:
  backoffLimit: 0
  template:
    spec:
      restartPolicy: Never
      containers:
      - name: migrate
        image: busybox
"""})


class Lifecycle(kube.KubeTest):
    def setUp(self):
        super().setUp()
        real_helm.write_chart(os.path.join(self.work, "charts", "jobbed"), "jobbed", "0.1.0", JOBBED)

    def sync(self, v, ns, keys, color, job_fails):
        # Helm 3 waits out the timeout on a failed Job: a short one then.
        timeout = 5 if job_fails else 60
        self.write("quaydeck.yaml", "releases:\n" + release("web", ns, chart="jobbed", extra=(
            f"  values: [web.yaml]\n  wait: true\n  timeout: {timeout}\n" + "".join(f"  {k}\n" for k in keys))))
        self.write("web.yaml", f"jobFails: {str(job_fails).lower()}\ndata: {{color: {color}}}\n")
        return self.qd(v, "sync")

    def test_wait_for_jobs_and_rollback_on_failure(self):
        cases = [  # keys, does the second sync (a failing Job) fail, last revision: status, color
            # Helm 4's --wait watches Jobs too, waitForJobs or not.
            ([], {"3": False, "4": True}, "deployed", "red"),
            (["waitForJobs: true"], True, "failed", "red"),
            (["waitForJobs: true", "rollbackOnFailure: true", "cleanupOnFail: true"], True, "deployed", "blue"),
        ]
        for v in VERSIONS:
            for i, (keys, fails, status, color) in enumerate(cases):
                if isinstance(fails, dict):
                    fails = fails[v]
                    status = "failed" if fails else status
                with self.subTest(version=v, keys=keys):
                    ns = self.cluster.ns(f"life{i}-v{v}")
                    code, out, err = self.sync(v, ns, keys, "blue", job_fails=False)
                    self.assertEqual((code, err), (0, ""), out)
                    code, out, err = self.sync(v, ns, keys, "red", job_fails=True)
                    self.assertEqual(code, 1 if fails else 0, out + err)
                    history = self.history(v, "web", ns)
                    self.assertEqual(history[-1]["status"], status, history)
                    self.assertEqual(self.config("web", ns)["color"], color)
                    if status == "deployed" and color == "blue":
                        # Helm's own record of the rollback to revision 1
                        self.assertEqual([h["status"] for h in history],
                                         ["superseded", "failed", "deployed"], history)
                        self.assertIn("Rollback to 1", history[-1]["description"])

    def stray_configmap(self, ns):
        """A ConfigMap made outside Helm, named as the release's own will be."""
        self.cluster.create_namespace(ns)
        obj = {"apiVersion": "v1", "kind": "ConfigMap",
               "metadata": {"name": "web-config", "namespace": ns}, "data": {"owner": "someone"}}
        if not self.cluster.stand_in:
            self.write("stray.json", json.dumps(obj))
            self.cluster._kubectl("making an object in", "create", "-f", os.path.join(self.work, "stray.json"))
            return
        req = urllib.request.Request(f"{self.cluster.url}/api/v1/namespaces/{ns}/configmaps",
                                     data=json.dumps(obj).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
        urllib.request.urlopen(req, timeout=30).close()

    def test_take_ownership_and_server_side(self):
        cases = [  # keys, does the sync succeed
            ([], False),
            (["takeOwnership: true"], True),
            (["takeOwnership: true", "serverSide: \"true\""], True),
        ]
        dropped = "--server-side is dropped: Helm 3 has no such option of helm upgrade"
        for v in VERSIONS:
            for i, (keys, adopts) in enumerate(cases):
                with self.subTest(version=v, keys=keys):
                    ns = self.cluster.ns(f"owner{i}-v{v}")
                    self.stray_configmap(ns)
                    self.write("quaydeck.yaml", "releases:\n" + release("web", ns, extra="".join(
                        f"  {k}\n" for k in keys)))
                    code, out, err = self.qd(v, "sync")
                    self.assertEqual(code, 0 if adopts else 1, out + err)
                    self.assertEqual(out.count(dropped), 1 if v == "3" and len(keys) == 2 else 0, out)
                    if adopts:
                        self.assertEqual(self.releases(v, ns)["web"]["status"], "deployed")
                        cm = self.cluster.objects("ConfigMap", ns)["web-config"]
                        self.assertEqual(cm["metadata"]["annotations"]["meta.helm.sh/release-name"], "web")
                    else:
                        self.assertIn("web-config", out)  # Helm's refusal names the object


if __name__ == "__main__":
    kube.main()
