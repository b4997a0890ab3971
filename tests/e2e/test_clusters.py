"""A cluster per release, with the Helm stand-in: kubeContext and kubeconfig of
a release, of the selected environment and of helmDefaults reach each command
of the release (the release's own first, key by key), its hooks see them as
HELM_KUBECONTEXT and KUBECONFIG, list and the summary show them; a run with
--kube-context is refused for a file that names clusters, naming both."""

import json
import os

import harness
from release_helpers import ReleaseTest

HOOK = """\
  hooks:
  - events: [prepare]
    command: sh
    args: ['-c', 'echo "$0 ${HELM_KUBECONTEXT-none} ${KUBECONFIG-none}" >> hooks.log', '{name}']
"""


def release(name, extra=""):
    return (f"- name: {name}\n  chart: ./charts/app\n  namespace: apps\n{extra}"
            + HOOK.replace("{name}", name))


# east: its own context; west: its own kubeconfig and the environment's
# context; plain: the environment's context over helmDefaults'.
CLUSTERS = ("environments:\n  prod:\n    kubeContext: env-ctx\n"
            "helmDefaults:\n  kubeContext: hd-ctx\n"
            "releases:\n"
            + release("east", "  kubeContext: east-ctx\n")
            + release("west", "  kubeconfig: kube/west.yaml\n")
            + release("plain"))


class Clusters(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.chart("charts/app")

    def qd(self, *args):
        return self.run_qd("--helm-version", "3", *args, helm="stand-in",
                           env={"HELM_STAND_IN_VERSION": "v3.17.3"})

    def upgrades(self):
        return {c[3]: c for c in self.calls() if c[0] == "upgrade"}

    def test_each_release_reaches_its_own_cluster_and_its_hooks_see_it(self):
        self.write("quaydeck.yaml", CLUSTERS)
        code, out, err = self.qd("-e", "prod", "sync")
        self.assertEqual(code, 0, out + err)
        tail = {"east": ["--kube-context", "east-ctx"],
                "west": ["--kube-context", "env-ctx", "--kubeconfig", "WORK/kube/west.yaml"],
                "plain": ["--kube-context", "env-ctx"]}
        for name, call in self.upgrades().items():
            self.assertEqual(call, ["upgrade", "--install", "--reset-values", name,
                                    "WORK/charts/app", "--create-namespace", "--namespace", "apps"]
                             + tail[name])
        self.assertEqual(self.hook_lines(), ["east east-ctx none",
                                             "plain env-ctx none",
                                             f"west env-ctx {self.work}/kube/west.yaml"])

        # delete takes each release to its own cluster too
        self.reset_calls()
        code, out, err = self.qd("-e", "prod", "delete")
        self.assertEqual(code, 0, out + err)
        self.assertEqual(sorted(self.calls()), sorted(
            ["uninstall", n, "--keep-history", "--namespace", "apps"] + t for n, t in tail.items()))

    def test_without_the_environment_helmdefaults_context_fills_in(self):
        self.write("quaydeck.yaml", CLUSTERS)
        code, out, err = self.qd("sync")
        self.assertEqual(code, 0, out + err)
        ups = self.upgrades()
        self.assertEqual(ups["east"][-2:], ["--kube-context", "east-ctx"])
        self.assertEqual(ups["plain"][-2:], ["--kube-context", "hd-ctx"])
        self.assertEqual(ups["west"][-4:], ["--kube-context", "hd-ctx", "--kubeconfig",
                                            "WORK/kube/west.yaml"])

    def test_a_file_without_the_new_keys_keeps_its_commands_and_output(self):
        self.write("quaydeck.yaml", "helmDefaults:\n  kubeContext: hd-ctx\nreleases:\n"
                   + release("plain"))
        code, out, err = self.qd("sync")
        self.assertEqual(code, 0, out + err)
        self.assertEqual(self.upgrades()["plain"][-1], "--kube-context=hd-ctx")
        self.assertEqual(self.hook_lines(), ["plain none none"])
        code, out, err = self.qd("list")
        self.assertEqual(out.splitlines()[0].split(),
                         ["FILE", "NAME", "NAMESPACE", "CHART", "VERSION", "INSTALLED", "LABELS"])
        code, out, err = self.qd("--summary", "sync")
        self.assertNotIn("KUBECONTEXT", err)

    def test_list_and_the_summary_show_each_releases_cluster(self):
        self.write("quaydeck.yaml", CLUSTERS)
        code, out, err = self.qd("-e", "prod", "list")
        self.assertEqual((code, err), (0, ""), out)
        rows = [line.split() for line in out.splitlines()]
        self.assertEqual(rows[0][-2:], ["KUBECONTEXT", "KUBECONFIG"])
        self.assertEqual([r[-1] for r in rows[1:]],
                         ["east-ctx", f"{self.work}/kube/west.yaml", "env-ctx"])
        code, out, err = self.qd("-e", "prod", "list", "--output", "json")
        listed = {r["name"]: r for r in json.loads(out)}
        self.assertEqual(listed["west"]["kubeContext"], "env-ctx")
        self.assertEqual(listed["west"]["kubeconfig"], f"{self.work}/kube/west.yaml")
        self.assertNotIn("kubeconfig", listed["east"])

        report = os.path.join(self.root, "report.json")
        code, out, err = self.qd("-e", "prod", "--summary", "--report", report, "sync")
        self.assertEqual(code, 0, out + err)
        head = [line for line in err.splitlines() if line.startswith("FILE")][0].split()
        self.assertEqual(head[:4], ["FILE", "RELEASE", "NAMESPACE", "KUBECONTEXT"])
        with open(report) as f:
            reported = {r["name"]: r for r in json.load(f)["releases"]}
        self.assertEqual(reported["east"]["kubeContext"], "east-ctx")
        self.assertEqual(reported["west"]["kubeconfig"], f"{self.work}/kube/west.yaml")

    def test_kube_context_option_is_refused_for_a_file_naming_clusters(self):
        cases = [  # the state file, the attribute the refusal names
            (CLUSTERS, "kubeContext of release \"east\""),
            ("releases:\n" + release("west", "  kubeconfig: kube/west.yaml\n"),
             "kubeconfig of release \"west\""),
            ("helmDefaults:\n  kubeconfig: k.yaml\nreleases:\n" + release("plain"),
             "helmDefaults.kubeconfig"),
            ("environments:\n  default:\n    kubeContext: e\nreleases:\n" + release("plain"),
             "environments.default.kubeContext"),
            ("helmDefaults:\n  kubeContext: hd-ctx\nreleases:\n" + release("plain"),
             "helmDefaults.kubeContext"),
        ]
        for state, attribute in cases:
            with self.subTest(attribute):
                self.write("quaydeck.yaml", state)
                self.reset_calls()
                code, out, err = self.qd("--kube-context", "other", "sync")
                self.assertEqual((code, out), (1, ""), err)
                self.assertRegex(err, r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d err: Cannot use option "
                                 "--kube-context and set attribute " + attribute.replace(".", r"\.")
                                 + r"\.\n$")
                self.assertEqual(self.calls(), [])


if __name__ == "__main__":
    harness.main()
