"""Commands whose standard output is data (template, list, completion,
manual) write their messages, Helm's among them, to standard error."""

import json

import harness

STATE = """\
environments:
  staging:
    values: [staging.yaml]
releases:
- name: web
  chart: ./charts/web
  namespace: '{{ .Environment.Values.ns }}'
"""


class DataStreams(harness.QuaydeckTest):
    def setUp(self):
        super().setUp()
        self.write("quaydeck.yaml", STATE)
        self.write("staging.yaml", "ns: front\n")
        self.write("charts/web/Chart.yaml", "apiVersion: v2\nname: web\nversion: 0.1.0\n")

    def test_data_alone_on_standard_output(self):
        code, out, err = self.run_qd("--log-level", "debug", "-e", "staging", "list", "--output",
                                     "json")
        self.assertEqual(code, 0, err)
        self.assertEqual([r["namespace"] for r in json.loads(out)], ["front"])
        self.assertIn("second-pass rendering result", err)  # the debug lines are there
        for args in (["completion", "bash"], ["manual"], ["manual", "state-file"]):
            with self.subTest(args=args):
                code, out, err = self.run_qd("--log-level", "debug", *args)
                self.assertEqual(code, 0, err)
                self.assertTrue(out.startswith(("#", ".TH")), out[:80])

    def test_a_failing_listing_leaves_standard_output_empty(self):
        code, out, err = self.run_qd("-e", "nope", "list")
        self.assertEqual((code, out), (1, ""))
        self.assertIn('environment "nope" is not defined', err)

    def test_template_manifests_alone_on_standard_output(self):
        code, out, err = self.run_qd("-e", "staging", "template", helm="stand-in")
        self.assertEqual(code, 0, err)
        self.assertTrue(out.startswith("---\n# Source: web/templates/"), out)
        self.assertIn("Building dependency", err)
        self.assertNotIn("Building dependency", out)

    def test_helms_warnings_on_its_standard_error_stay_out_of_the_manifests(self):
        helm = self.write("../bin/helm", """\
#!/bin/sh
case "$1" in
  version) echo v3.17.3 ;;
  template) echo "WARNING: this chart is deprecated" >&2
            printf -- '---\\napiVersion: v1\\nkind: ConfigMap\\nmetadata:\\n  name: web\\n' ;;
esac
""", mode=0o755)
        code, out, err = self.run_qd("-e", "staging", "--helm-version", "3", "template",
                                     "--skip-deps", helm=helm)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, "---\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: web\n\n")
        self.assertIn("WARNING: this chart is deprecated\n", err)

    def test_other_commands_keep_their_messages_on_standard_output(self):
        code, out, err = self.run_qd("-e", "staging", "lint", helm="stand-in")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("Lint OK", out)


if __name__ == "__main__":
    harness.main()
