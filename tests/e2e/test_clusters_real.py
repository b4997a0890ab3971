"""A cluster per release with the real Helm 3 and 4: two Kubernetes API
stand-ins play two clusters, reached through two kubeconfig files, and through
one kubeconfig with a context for each. After one sync each release is in its
own cluster only (one of them needing a release of the other cluster), and
delete removes each from its own (Helm keeps its history there). The kubeconfig Helm would use by default
leads nowhere, so a command that missed its cluster fails."""

import os
import re
import shutil
import tempfile
import unittest

import harness
import kube
import real_helm
from kube import VERSIONS


def merged_kubeconfig(clusters):
    """One kubeconfig with a cluster, a user and a context of each name in
    `clusters` ({name: kube.Cluster}) and a current context that leads nowhere."""
    parts = {"clusters": [], "contexts": [], "users": []}
    for name, cluster in clusters.items():
        with open(cluster.kubeconfig) as f:
            server = re.search(r"^\s*server:\s*(\S+)\s*$", f.read(), re.M).group(1)
        parts["clusters"].append(f"- name: {name}\n  cluster:\n    server: {server}\n")
        parts["contexts"].append(f"- name: {name}\n  context:\n    cluster: {name}\n"
                                 f"    user: {name}\n")
        parts["users"].append(f"- name: {name}\n  user: {{}}\n")
    parts["clusters"].append("- name: nowhere\n  cluster:\n    server: https://127.0.0.1:1\n")
    parts["contexts"].append("- name: nowhere\n  context:\n    cluster: nowhere\n    user: east\n")
    return ("apiVersion: v1\nkind: Config\n"
            + "".join(f"{k}:\n" + "".join(v) for k, v in parts.items())
            + "current-context: nowhere\n")


class ClustersPerRelease(harness.QuaydeckTest):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="qd-clusters-")
        cls.clusters = {}
        for name in ("east", "west"):
            cluster = kube.Cluster(os.path.join(cls.shared, name))
            cls.clusters[name] = cluster
            if not cluster.stand_in:
                raise unittest.SkipTest("two clusters are two stand-ins (QD_TEST_KUBECONFIG "
                                        "names one cluster)")

    @classmethod
    def tearDownClass(cls):
        try:
            for c in cls.clusters.values():
                left = c.unhandled()
                assert not left, f"requests the stand-in could not serve: {left}"
        finally:
            for c in cls.clusters.values():
                c.stop()
            shutil.rmtree(cls.shared, ignore_errors=True)

    def setUp(self):
        super().setUp()
        real_helm.write_chart(os.path.join(self.work, "charts", "web"), "web", "0.1.0", kube.WEB)
        self.home = os.path.join(self.root, "helm")
        for name, cluster in self.clusters.items():
            shutil.copy(cluster.kubeconfig, os.path.join(self.work, f"{name}.kubeconfig"))
        self.write("both.kubeconfig", merged_kubeconfig(self.clusters), mode=0o600)

    def qd(self, version, *args):
        # Without a kubeconfig of its own, Helm's default leads nowhere.
        env = {"QUAYDECK_HELM_VERSION": None, **real_helm.helm_env(self.home)}
        return self.run_qd("--helm-version", version, *args, helm=real_helm.PROGRAMS[version],
                           env=env)

    def deployed(self, ns):
        """{cluster name: names of the releases whose ConfigMap it holds in ns}."""
        return {name: sorted(n[:-len("-config")] for n in c.objects("ConfigMap", ns)
                             if n.endswith("-config"))
                for name, c in self.clusters.items()}

    def records(self, ns):
        """{cluster name: names of the releases Helm keeps a record of in ns}."""
        prefix = "sh.helm.release.v1."
        return {name: sorted({n[len(prefix):].rsplit(".v", 1)[0]
                              for n in c.objects("Secret", ns) if n.startswith(prefix)})
                for name, c in self.clusters.items()}

    def test_each_release_in_its_own_cluster_and_deleted_from_it(self):
        layouts = {  # how the releases name their clusters
            "files": ("", "  kubeconfig: east.kubeconfig\n", "  kubeconfig: west.kubeconfig\n"),
            "contexts": ("helmDefaults:\n  kubeconfig: both.kubeconfig\n",
                         "  kubeContext: east\n", "  kubeContext: west\n"),
        }
        for v in VERSIONS:
            for layout, (head, east, west) in layouts.items():
                with self.subTest(version=v, layout=layout):
                    ns = f"{layout}-v{v}"
                    self.write("quaydeck.yaml", head + "releases:\n"
                               + kube.release("crds", ns, extra=east)
                               + kube.release("app", ns, extra=west + "  needs: [crds]\n")
                               + kube.release("edge", ns, extra=east))
                    code, out, err = self.qd(v, "sync")
                    self.assertEqual(code, 0, out + err)
                    where = {"east": ["crds", "edge"], "west": ["app"]}
                    self.assertEqual(self.deployed(ns), where)
                    self.assertEqual(self.records(ns), where)

                    # delete keeps Helm's history: each release's own cluster holds it
                    code, out, err = self.qd(v, "delete")
                    self.assertEqual(code, 0, out + err)
                    self.assertEqual(self.deployed(ns), {"east": [], "west": []})
                    self.assertEqual(self.records(ns), where)


if __name__ == "__main__":
    kube.require()
    harness.main()
