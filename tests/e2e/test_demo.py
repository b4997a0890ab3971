"""make demo as a newcomer sees it: a run that succeeds shows no error lines of
its own making, and every command it shows runs as shown from the top of the
repository. With real Helm 4 and the Kubernetes API stand-in it deploys for
real; without the stand-in it only renders through real Helm."""

import os
import shlex
import subprocess
import tempfile

import harness
import kube

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Demo(harness.QuaydeckTest):
    def demo(self, extra=None):
        """The demo's output lines, checked clean; run as a newcomer does, with no
        Helm version pinned."""
        env = dict(self.env(dict(extra or {}, QUAYDECK_HELM_VERSION=None)),
                   QD_BUILD_DIR=harness.BUILD_DIR, PATH=os.environ["PATH"])
        p = subprocess.run([os.path.join(TOP, "scripts/demo")], env=env, capture_output=True,
                           text=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        lines = p.stdout.splitlines()
        self.assertEqual([l for l in lines if l.startswith("err: ") or "exit status" in l], [])
        return lines

    def test_without_the_kubernetes_api_stand_in_real_helm_4_only_renders(self):
        if not os.access(kube.real_helm.PROGRAMS["4"], os.X_OK):
            self.skipTest("no real Helm 4")
        lines = self.demo({"QD_KUBE_STAND_IN": "/nonexistent"})
        self.assertIn("# Source: cache/templates/service.yaml", lines)

    def test_runs_clean_and_shows_commands_that_run_as_shown(self):
        lines = self.demo()
        self.assertIn("(production differs from what is installed: frontend would change as "
                      "shown; apply below syncs it and deletes cache, which production does not "
                      "install)", lines)
        shown = [shlex.split(l[2:]) for l in lines if l.startswith("$ ")]
        self.assertGreaterEqual(len(shown), 7)
        if os.access(kube.real_helm.PROGRAMS["4"], os.X_OK) and kube.stand_in_dir():
            # real Helm 4 deployed; production's apply upgraded only what changed
            self.assertEqual(lines[-1], "Helm 4 lists: backend revision 1, frontend revision 2")
        # Run as the demo tells a reader to: from the top, a fresh cluster home.
        with tempfile.TemporaryDirectory() as home:
            mine = dict(os.environ, HELM_STAND_IN_HOME=home, TMPDIR=self.tmp)
            for argv in shown:
                if any(a.endswith("helm-4") for a in argv):
                    continue  # real Helm needs the chart server the demo ran for it
                with self.subTest(argv=argv):
                    r = subprocess.run(argv, cwd=TOP, env=mine, capture_output=True, text=True,
                                       timeout=60)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


if __name__ == "__main__":
    harness.main()
