"""template and lint: local charts used in place, repository charts fetched
into a download directory that is gone afterwards, extra arguments that reach
the template and lint runs but not the fetches, and the error rules."""

import os
import re

import harness
from release_helpers import ReleaseTest, recording_hook

# web: a local chart with inline values and a secrets file; db: a chart of the
# stand-in's file repository (REPO is replaced by its directory).
STATE = """\
repositories:
- name: stable
  url: file://REPO
releases:
- name: web
  chart: ./charts/app
  namespace: ns1
  values:
  - replicas: 2
  secrets:
  - secrets/web.yaml
- name: db
  chart: stable/mysql
  version: 1.2.3
"""

WEB_FLAGS = ["--name", "web", "--namespace", "ns1", "--values", "TMP/values",
             "--values", "FD/secret"]


class TemplateLint(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.repo = os.path.join(self.root, "repo")
        os.makedirs(os.path.join(self.repo, "mysql"))
        with open(os.path.join(self.repo, "mysql", "Chart.yaml"), "w") as f:
            f.write("name: mysql\nversion: 1.2.3\n")
        self.chart("charts/app")
        self.write("secrets/web.yaml", "password: pa55\n")
        self.write("quaydeck.yaml", STATE.replace("REPO", self.repo))

    def download_calls(self):
        """calls() with the download directory written as DL; fails unless
        every run used the same one, inside TMPDIR."""
        dl = re.compile(re.escape(self.tmp) + r"/[^/]*(?=/db/)")
        seen = set()
        out = []
        for c in self.calls():
            args = []
            for a in c:
                m = dl.match(a)
                if m:
                    seen.add(m.group(0))
                    a = "DL" + a[m.end():]
                args.append(a)
            out.append(args)
        self.assertLessEqual(len(seen), 1, seen)
        return out

    def test_template_fetches_repository_charts_and_renders_in_state_order(self):
        self.assertEqual(os.listdir(self.tmp), [])
        code, out, err = self.run_qd("template", "--args", "--debug", helm="stand-in")
        self.assertEqual(code, 0, out + err)
        # Only the manifests on standard output; the messages, Helm's among them, on standard error.
        self.assertNotIn("Adding repo", out)
        self.assertIn("Adding repo stable", err)
        self.assertEqual(self.download_calls(), [
            ["repo", "add", "stable", "file://" + self.repo],
            ["repo", "update"],
            ["dependency", "build", "WORK/charts/app"],
            ["fetch", "stable/mysql", "--version", "1.2.3", "--untar", "--untardir",
             "DL/db/1.2.3/stable/mysql"],
            ["secrets", "dec", "WORK/secrets/web.yaml", "--debug"],
            ["template", "WORK/charts/app"] + WEB_FLAGS + ["--debug"],
            ["template", "DL/db/1.2.3/stable/mysql/mysql", "--name", "db", "--debug"],
        ])
        self.assertIn("# release: db\n# namespace: default\n# chart: mysql 1.2.3\n", out)
        # the download directory, the values file and the decrypted secret are
        # gone (tearDown checks that TMPDIR is empty)

    def test_lint_always_updates_repositories_and_never_builds_dependencies(self):
        code, out, err = self.run_qd("lint", "--args", "--strict", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.download_calls(), [
            ["repo", "add", "stable", "file://" + self.repo],
            ["repo", "update"],
            ["fetch", "stable/mysql", "--version", "1.2.3", "--untar", "--untardir",
             "DL/db/1.2.3/stable/mysql"],
            ["secrets", "dec", "WORK/secrets/web.yaml", "--strict"],
            ["lint", "WORK/charts/app"] + WEB_FLAGS[2:] + ["--strict"],
            ["lint", "DL/db/1.2.3/stable/mysql/mysql", "--strict"],
        ])

    def test_skip_deps_skips_repositories_and_dependencies_of_template_only(self):
        # the repository is registered once so that the fetch can find it
        self.run_qd("repos", helm="stand-in")
        self.reset_calls()
        code, out, err = self.run_qd("template", "--skip-deps", helm="stand-in")
        self.assertEqual(code, 0, out + err)
        self.assertEqual([c[0] for c in self.calls()], ["fetch", "secrets", "template", "template"])
        code, out, err = self.run_qd("lint", "--skip-deps", helm="stand-in")
        self.assertEqual(code, 3)
        self.assertIn("flag provided but not defined: -skip-deps", err)

    def test_fetch_failure_renders_nothing_and_leaves_no_download_directory(self):
        code, out, err = self.run_qd("template", helm="stand-in",
                                     env={"HELM_STAND_IN_FAIL": "fetch=4"})
        self.assertEqual(code, 4, out + err)
        self.assertEqual(out, "")  # template's messages go to standard error
        self.assertTrue(err.endswith("err: exit status 4\nexit status 4\n"), err)
        self.assertEqual([c[0] for c in self.calls()], ["repo", "repo", "dependency", "fetch"])

    def test_missing_values_file_fails_every_release_but_runs_their_cleanup_hooks(self):
        hooks = "  hooks:\n" + recording_hook("[cleanup]")
        state = STATE.replace("REPO", self.repo).replace("version: 1.2.3\n",
                                                         "version: 1.2.3\n" + hooks)
        state = state.replace("namespace: ns1\n", "namespace: ns1\n" + hooks)
        self.write("quaydeck.yaml", state)
        code, out, err = self.run_qd("template", "--values", "missing.yaml", helm="stand-in")
        self.assertEqual(code, 1, out + err)
        missing = f"stat {self.work}/missing.yaml: no such file or directory"
        self.assertEqual(out, "")  # template's messages go to standard error
        self.assertEqual(err.count(f"quaydeck.yaml: basePath={self.work}\n"), 2, err)
        self.assertTrue(err.endswith(missing + "\n"), err)
        for name in ("db", "web"):
            self.assertIn(f'err: release "{name}" in "quaydeck.yaml" failed: {missing}\n', err)
        # flags are still built for every release (the secret decrypted), but nothing is rendered
        self.assertEqual([c[0] for c in self.calls()][-2:], ["fetch", "secrets"])
        self.assertEqual(self.hook_lines(), ["cleanup db template ", "cleanup web template ns1"])

    def test_failing_template_run_stops_the_later_releases(self):
        code, out, err = self.run_qd("template", helm="stand-in",
                                     env={"HELM_STAND_IN_FAIL": f"template:{self.work}/charts/app=1"})
        self.assertEqual(code, 1, out + err)
        self.assertEqual([c[0] for c in self.calls()].count("template"), 1)

    def test_state_without_releases_fetches_and_renders_nothing(self):
        self.write("quaydeck.yaml", "releases: []\n")
        for command in ("template", "lint"):
            self.reset_calls()
            code, out, err = self.run_qd(command, helm="stand-in")
            # no release matched: the traversal reports that nothing was processed
            self.assertEqual(code, 2, out + err)
            self.assertEqual(self.calls(), [])


if __name__ == "__main__":
    harness.main()
