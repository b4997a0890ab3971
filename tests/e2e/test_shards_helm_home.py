"""Slices of a sharded run started at once on one machine with real Helm 3
and 4 and one shared Helm home: each registers and refreshes the repositories
and builds the dependencies of one shared local chart, and none fails on what
another is writing. Helm locks its repository list only while it adds to it;
its readers and the index cache take no lock, so the slices work on copies of
their own and leave the shared home as it was."""

import os
import shutil
import subprocess
import threading

import harness
import real_helm
from real_helm import PROGRAMS

SLICES = 8


def state(url):
    releases = "".join(f"- name: svc{i}\n  chart: charts/svc\n  namespace: ns{i % 3}\n"
                       for i in range(12))
    # One local chart with a repository dependency, used by releases that
    # land in different slices: its dependencies are built by several at once.
    releases += "".join(f"- name: app{i}\n  chart: ./app\n" for i in range(4))
    return f"repositories:\n- name: charts\n  url: {url}/public\nreleases:\n{releases}"


class SharedHelmHome(real_helm.RepositoryTest):
    CHARTS = {"public": [
        ("svc", "0.1.0", {"cm.yaml": real_helm.configmap("{{ .Release.Name }}", a='"1"')}),
        ("db", "0.2.0", {"cm.yaml": real_helm.configmap("{{ .Release.Name }}-db", b='"2"')}),
    ]}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A large index, as public repositories have: it takes Helm long
        # enough to write for a reader to meet it half-written.
        with open(os.path.join(cls.repo.dir, "public", "index.yaml"), "a") as f:
            f.write(("#" + "x" * 1000 + "\n") * 4000)

    def setUp(self):
        super().setUp()
        self.write("quaydeck.yaml", state(self.repo.url))
        real_helm.write_chart(os.path.join(self.work, "app"), "app", "0.1.0",
                              {"cm.yaml": real_helm.configmap("{{ .Release.Name }}-app", c='"3"')},
                              f"dependencies:\n- name: db\n  version: 0.2.0\n  repository: "
                              f"{self.repo.url}/public\n")

    def run_slices_at_once(self, version, env):
        results = [None] * SLICES

        def one(k):
            argv = [harness.QUAYDECK, "--helm-binary", PROGRAMS[version], "--helm-version",
                    version, "--shard", f"{k + 1}/{SLICES}", "template"]
            p = subprocess.run(argv, cwd=self.work, env=self.env(env), capture_output=True,
                               text=True, timeout=240)
            results[k] = (p.returncode, p.stdout, p.stderr)

        threads = [threading.Thread(target=one, args=(k,)) for k in range(SLICES)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return results

    def test_slices_at_once_share_one_helm_home_without_clashing(self):
        for version in ("3", "4"):
            home = os.path.join(self.root, f"home-{version}")
            env = real_helm.helm_env(home)
            # A repository the user added before: its charts stay reachable.
            subprocess.run([PROGRAMS[version], "repo", "add", "mine", self.repo.url + "/public"],
                           env=dict(os.environ, **env), check=True, capture_output=True)
            listed = os.path.join(env["HELM_CONFIG_HOME"], "repositories.yaml")
            with open(listed) as f:
                before = f.read()
            for round_ in range(2):
                with self.subTest(helm=version, round=round_):
                    results = self.run_slices_at_once(version, env)
                    for code, out, err in results:
                        self.assertEqual(code, 0, out + err)
                    rendered = "".join(out for _, out, _ in results)
                    for i in range(12):
                        self.assertEqual(rendered.count(f"name: svc{i}\n"), 1)
                    for i in range(4):
                        self.assertEqual(rendered.count(f"name: app{i}-db\n"), 1)
            with open(listed) as f:
                self.assertEqual(f.read(), before)
            shutil.rmtree(os.path.join(self.work, "app", "charts"), ignore_errors=True)


if __name__ == "__main__":
    real_helm.require_programs()
    harness.main()
