"""Loading and walking state files: nested files, repositories once per run,
duplicate releases, strict decoding errors and the command-line clashes."""

import re

import harness

STD_LOG_PREFIX = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "


def repo(name):
    return "{name: %s, url: 'https://%s.example'}" % (name, name)


class Nested(harness.QuaydeckTest):
    def test_container_leads_only_to_its_nested_files(self):
        self.tree({
            "quaydeck.yaml": "quaydecks: [sub/*.yaml, other.yaml]\nrepositories: [%s]\n" % repo("own"),
            "sub/b.yaml": "repositories: [%s]\n" % repo("b"),
            "sub/a.yaml": "repositories: [%s]\n" % repo("a"),
            "other.yaml": "repositories: [%s]\n" % repo("o"),
        })
        code, out, err = self.run_qd("repos", helm=self.fake_helm())
        self.assertEqual((code, err), (0, ""))
        sub = self.work + "/sub"
        self.assertEqual([(c["args"], c["cwd"]) for c in self.helm_calls()], [
            (["repo", "add", "a", "https://a.example"], sub), (["repo", "update"], sub),
            (["repo", "add", "b", "https://b.example"], sub), (["repo", "update"], sub),
            (["repo", "add", "o", "https://o.example"], self.work), (["repo", "update"], self.work),
        ])

    def test_repositories_are_added_once_per_run(self):
        self.tree({
            "quaydeck.d/1.yaml": "repositories: [%s]\n" % repo("shared"),
            "quaydeck.d/2.yaml": "repositories: [%s]\n" % repo("shared"),
            "quaydeck.d/3.yaml": "repositories: [%s, %s]\n" % (repo("shared"), repo("new")),
        })
        code, _, err = self.run_qd("repos", helm=self.fake_helm())
        self.assertEqual((code, err), (0, ""))
        self.assertEqual([c["args"][:3] for c in self.helm_calls()], [
            ["repo", "add", "shared"], ["repo", "update"],
            ["repo", "add", "shared"], ["repo", "add", "new"], ["repo", "update"],
        ])

    def test_nested_files_without_match_end_with_no_match(self):
        self.tree({"quaydeck.yaml": "quaydecks: [sub/*.yaml, none/*.yaml]\n", "sub/a.yaml": ""})
        code, out, err = self.run_qd("repos", helm=self.fake_helm())
        self.assertEqual(code, 2)
        self.assertIn("no releases found", err)
        self.assertEqual(self.helm_calls(), [])

    def test_remote_nested_patterns_are_refused(self):
        # A remote reference would glob to nothing and the run would quietly
        # skip those files.
        self.tree({"sub/a.yaml": "repositories: [%s]\n" % repo("a")})
        cases = ["git::https://github.com/org/repo.git//states/x.yaml?ref=v1",
                 "https://example.com/quaydeck.yaml", "s3::bucket/x.yaml", "oci://registry/x"]
        for pattern in cases:
            with self.subTest(pattern=pattern):
                self.write("quaydeck.yaml", "quaydecks: [sub/*.yaml, %r]\n" % pattern)
                code, out, err = self.run_qd("repos", helm=self.fake_helm())
                self.assertEqual(code, 1, out + err)
                self.assertEqual(
                    err, f"failed processing {pattern}: remote state files are not supported\n")
                self.assertEqual(self.helm_calls(), [])
        # a local name with colons is still a pattern
        self.write("quaydeck.yaml", "quaydecks: ['sub/*.yaml', 'sub/x::y/*.yaml', './a:/*.yaml']\n")
        code, out, err = self.run_qd("repos", helm=self.fake_helm())
        self.assertEqual((code, err), (0, ""), out)

    def test_nested_failure_is_wrapped_and_exits_1(self):
        self.tree({"quaydeck.yaml": "quaydecks: [sub/*.yaml]\n", "sub/a.yaml": "bogus: 1\n"})
        code, out, err = self.run_qd("repos", helm=self.fake_helm())
        self.assertEqual(code, 1)
        self.assertEqual(err, "failed processing %s/sub/a.yaml: failed to read a.yaml: reading "
                              "document at index 1: yaml: unmarshal errors:\n  line 1: field "
                              "bogus not found in type state.HelmState\n" % self.work)

    def test_cycles_are_reported_not_followed(self):
        cases = [
            ({"quaydeck.yaml": "quaydecks: [quaydeck.yaml]\n"}, ["quaydeck.yaml", "quaydeck.yaml"]),
            ({"quaydeck.yaml": "quaydecks: [b/b.yaml]\n", "b/b.yaml": "quaydecks: [../quaydeck.yaml]\n"},
             ["quaydeck.yaml", "b/b.yaml", "quaydeck.yaml"]),
        ]
        for files, chain in cases:
            with self.subTest(chain=chain):
                self.setUp()
                self.tree(files)
                code, out, err = self.run_qd("repos", helm=self.fake_helm())
                self.assertEqual(code, 1)
                paths = " -> ".join(self.work + "/" + p for p in chain)
                self.assertTrue(err.endswith(
                    "state file %s/quaydeck.yaml includes itself through nested state files: %s\n"
                    % (self.work, paths)), err)
                self.assertTrue(err.startswith("failed processing "), err)


class ExitCodes(harness.QuaydeckTest):
    def test_failing_helm_gives_its_exit_status(self):
        self.write("quaydeck.yaml", "repositories: [%s]\n" % repo("r"))
        cases = [({"FAKE_HELM_EXIT": "7"}, 7, "exit status 7"),
                 ({"FAKE_HELM_SIGNAL": "9"}, 255, "signal: killed")]
        for env, code_want, msg in cases:
            with self.subTest(env=env):
                code, out, err = self.run_qd("repos", helm=self.fake_helm(), env=env)
                self.assertEqual((code, err), (code_want, msg + "\n"))
                self.assertTrue(out.endswith("err: " + msg + "\n"), out)


class Loading(harness.QuaydeckTest):
    def test_unknown_top_level_key_names_file_document_and_line(self):
        self.write("quaydeck.yaml", "releases: []\n---\nnamespace: a\n\nreleasses: []\n")
        code, out, err = self.run_qd("sync")
        self.assertEqual(code, 1)
        self.assertEqual(err, "failed to read quaydeck.yaml: reading document at index 2: yaml: "
                              "unmarshal errors:\n  line 5: field releasses not found in type "
                              "state.HelmState\n  did you mean \"releases\"?\n")

    def test_duplicate_release_names(self):
        self.write("quaydeck.yaml", "releases: [{name: web, chart: a}, {name: web, chart: b}]\n")
        code, out, err = self.run_qd("status", helm=self.fake_helm())
        msg = ('duplicate release "web" found: there were 2 releases named "web" matching '
               'specified selector')
        self.assertEqual((code, out, err), (1, "err: " + msg + "\n", msg + "\n"))
        self.assertEqual(self.helm_calls(), [])

    def test_option_clashes_end_the_run(self):
        cases = [
            ("namespace: ns\n", ["--namespace", "other"],
             "err: Cannot use option --namespace and set attribute namespace."),
            ("helmDefaults: {kubeContext: c}\n", ["--kube-context", "k"],
             "err: Cannot use option --kube-context and set attribute helmDefaults.kubeContext."),
            ("context: c\n", ["--kube-context", "k"],
             "err: Cannot use option --kube-context and set attribute helmDefaults.kubeContext."),
        ]
        for state, args, msg in cases:
            with self.subTest(args=args, state=state):
                self.setUp()
                self.write("quaydeck.yaml", state + "repositories: [%s]\n" % repo("r"))
                code, out, err = self.run_qd(*args, "repos", helm=self.fake_helm())
                self.assertEqual((code, out), (1, ""))
                self.assertRegex(err, "^" + STD_LOG_PREFIX + re.escape(msg) + "\n$")
                self.assertEqual(self.helm_calls(), [])


if __name__ == "__main__":
    harness.main()
