"""The repos command: repositories registered in file order with their
certificate and credential flags, one refresh, extra arguments and the kube
context on every run, and secrets kept out of the log."""

import os

import harness

PASSWORD = "hunter2-s3cret"
STATE = f"""\
repositories:
- name: stable
  url: https://charts.example.com/stable
- name: private
  url: https://charts.example.com/private
  certFile: certs/client.crt
  keyFile: certs/client.key
  username: deployer
  password: {PASSWORD}
- name: halfway
  url: https://charts.example.com/halfway
  certFile: only.crt
  username: nobody
helmDefaults:
  args:
  - --tiller-namespace=kube-tools
  - --timeout 99
releases:
- name: web
  chart: stable/web
"""
NO_MATCH = ("err: no releases found that matches specified selector() and "
            "environment(default), in any quaydeck\n")


class Repos(harness.QuaydeckTest):
    def args_of(self, cwd=""):
        """The argument lists of the helm calls, which all ran in work/CWD."""
        calls = self.helm_calls()
        for c in calls:
            self.assertEqual(c["cwd"], os.path.normpath(os.path.join(self.work, cwd)))
        return [c["args"] for c in calls]

    def test_adds_in_file_order_then_updates_once(self):
        self.write("quaydeck.yaml", STATE)
        code, out, err = self.run_qd("--kube-context", "ctx1", "repos", "--args",
                                     "--debug --timeout 30", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        # --args first, then helmDefaults (its --timeout loses), then the kube
        # context: once as the state's default (the option sets it) and once
        # from the executor itself
        tail = ["--debug", "--timeout", "30", "--tiller-namespace=kube-tools",
                "--kube-context=ctx1", "--kube-context", "ctx1"]
        self.assertEqual(self.args_of(), [
            ["repo", "add", "stable", "https://charts.example.com/stable"] + tail,
            ["repo", "add", "private", "https://charts.example.com/private",
             "--cert-file", "certs/client.crt", "--key-file", "certs/client.key",
             "--username", "deployer", "--password", PASSWORD] + tail,
            # half a certificate pair and half a credential pair are left out
            ["repo", "add", "halfway", "https://charts.example.com/halfway"] + tail,
            ["repo", "update"] + tail,
        ])
        self.assertIn("Adding repo private https://charts.example.com/private\n", out)

    def test_password_never_logged(self):
        self.write("quaydeck.yaml", STATE)
        for level in ("debug", "info"):
            with self.subTest(level=level):
                code, out, err = self.run_qd("--log-level", level, "repos", helm="stand-in")
                self.assertEqual(code, 0, out + err)
                self.assertNotIn(PASSWORD, out + err)
        # ... while Helm itself was handed it
        self.assertIn(PASSWORD, self.args_of()[1])

    def test_state_without_repositories_is_no_match(self):
        self.write("quaydeck.yaml", "releases:\n- name: web\n  chart: stable/web\n")
        code, out, err = self.run_qd("repos", helm="stand-in")
        self.assertEqual((code, out, err), (2, "", NO_MATCH))
        self.assertEqual(self.helm_calls(), [])

    def test_failed_add_skips_update(self):
        self.write("quaydeck.yaml", STATE)
        code, out, err = self.run_qd("repos", helm=self.fake_helm(),
                                     env={"FAKE_HELM_EXIT": "3"})
        self.assertEqual((code, err), (3, "exit status 3\n"))
        self.assertEqual([a[:3] for a in self.args_of()],
                         [["repo", "add", "stable"], ["repo", "add", "private"],
                          ["repo", "add", "halfway"]])
        self.assertEqual(out.count("err: exit status 3\n"), 3, out)

    def test_repositories_synced_once_per_run(self):
        repo = "- name: {0}\n  url: https://charts.example.com/{0}\n"
        self.tree({
            "quaydeck.d/a.yaml": "repositories:\n" + repo.format("stable"),
            "quaydeck.d/b.yaml": "repositories:\n" + repo.format("stable"),
            "quaydeck.d/c.yaml": "repositories:\n" + repo.format("stable") + repo.format("extra"),
        })
        code, out, err = self.run_qd("repos", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual([a[:3] for a in self.args_of("quaydeck.d")], [
            ["repo", "add", "stable"], ["repo", "update"],
            # c.yaml brings a new repository, so all of its repositories are added again
            ["repo", "add", "stable"], ["repo", "add", "extra"], ["repo", "update"],
        ])


if __name__ == "__main__":
    harness.main()
