"""Every command with the Helm version asked of the program (--helm-version
auto, and the default with no option), against a Kubernetes API with the real
Helm 3 and 4: Helm 2's forms would miss the release's namespace and fail, so
each success shows the right forms were chosen. A newcomer with only Helm 4 on
the PATH needs no option about versions."""


import kube
from kube import VERSIONS

STATE = "releases:\n- name: web\n  namespace: {ns}\n  chart: ./charts/tested\n  values: [{{data: {{k: v}}}}]\n"


class Auto(kube.KubeTest):
    def lifecycle(self, run, v, ns):
        """sync, status, test, template, lint, delete through run(*args)."""
        self.write("quaydeck.yaml", STATE.format(ns=ns))
        steps = [  # the command, what its output shows
            (["sync"], f"NAMESPACE: {ns}\nSTATUS: deployed\nREVISION: 1\n"),
            (["status"], f"NAMESPACE: {ns}\nSTATUS: deployed\n"),
            (["test"], "Phase:          Succeeded\n"),
            (["template"], "  name: web-config\ndata:\n  revision: \"1\"\n  k: \"v\"\n"),
            (["lint"], "1 chart(s) linted, 0 chart(s) failed"),
            (["delete"], 'release "web" uninstalled'),
        ]
        for args, shown in steps:
            with self.subTest(version=v, args=args):
                code, out, err = run(*args)
                self.assertEqual(code, 0, out + err)
                if args != ["template"]:  # template's messages go to standard error
                    self.assertEqual(err, "", out)
                self.assertIn(shown, out)
                if args == ["sync"]:
                    self.assertEqual(self.config("web", ns), {"revision": "1", "k": "v"})
        self.assertEqual(self.releases(v, ns)["web"]["status"], "uninstalled")

    def test_every_command_asks_the_program_which_forms_to_write(self):
        for v in VERSIONS:
            for mode in ("auto", ""):
                ns = self.cluster.ns(f"ask-{v}-{mode or 'default'}")
                self.lifecycle(lambda *a: self.qd(v, *a, mode=mode), v, ns)

    def test_a_newcomer_with_only_helm_4_on_the_path(self):
        env = self.helm_4_only_env()
        ns = self.cluster.ns("newcomer")
        self.lifecycle(lambda *a: self.run_qd(*a, env=env), "4", ns)
        # list asks Helm nothing: it works with no Helm at all.
        code, out, err = self.run_qd("list", env={"PATH": "/usr/bin:/bin"})
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("web", out)


if __name__ == "__main__":
    kube.main()
