"""--selector over a file of several releases: groups and conditions, the
implicit name, namespace and chart labels (matched after the release
templates are rendered), malformed groups and the no-match end."""

import harness
from release_helpers import ReleaseTest

STATE = """\
releases:
- name: front
  chart: stable/nginx
  labels: {tier: frontend}
- name: proxy
  chart: stable/haproxy
  labels: {tier: frontend, app: proxy}
- name: api
  chart: stable/api
  namespace: backend-{{ .Environment.Name }}
  labels: {tier: backend}
- name: web
  chart: ./charts/web/
  labels: {app: web, chart: mine}
- name: myrelease
  chart: "stable/{{`{{ .Release.Labels.kind }}`}}"
  labels: {kind: cache}
"""

NO_MATCH = ("err: no releases found that matches specified selector({}) and "
            "environment(default), in any quaydeck\n")


class Selectors(ReleaseTest):
    def setUp(self):
        super().setUp()
        self.write("quaydeck.yaml", STATE)

    def status(self, *selectors):
        args = [a for s in selectors for a in ("--selector", s)]
        return self.run_qd(*args, "status", helm=self.fake_helm())

    def selected(self):
        return sorted(c[1] for c in self.calls())

    def test_selected_releases(self):
        cases = [
            (["tier=frontend,tier!=proxy", "tier=backend"], ["api", "front", "proxy"]),
            (["tier=frontend,app!=proxy"], ["front"]),
            (["name=myrelease"], ["myrelease"]),
            (["chart=nginx"], ["front"]),
            # the release template has been rendered before matching
            (["chart=cache"], ["myrelease"]),
            (["namespace=backend-default"], ["api"]),
            # the implicit chart label wins over a declared one
            (["chart=mine"], []),
            # a directory chart ending in "/" has an empty chart label
            (["chart=web"], []),
            (["tier!=proxy,app!=web"], ["api", "front", "myrelease", "proxy"]),
            # a release matching two groups is acted on once
            (["tier=frontend", "name=front"], ["front", "proxy"]),
        ]
        for selectors, want in cases:
            with self.subTest(selectors=selectors):
                self.reset_calls()
                code, out, err = self.status(*selectors)
                self.assertEqual(self.selected(), want)
                if want:
                    self.assertEqual((code, err), (0, ""), out)
                else:
                    self.assertEqual((code, err), (2, NO_MATCH.format(", ".join(selectors))))

    def test_malformed_groups_fail_before_any_helm_run(self):
        for group, piece in [("tier = frontend", "tier = frontend"), ("tier=", "tier="),
                             ("app.kubernetes.io/name=x", "app.kubernetes.io/name=x"),
                             ("", ""), ("chart=stable/nginx", "chart=stable/nginx"),
                             ("tier=frontend,,name=api", ""), ("a=b=c", "a=b=c")]:
            with self.subTest(group=group):
                self.reset_calls()
                code, out, err = self.status("name=front", group)
                msg = f"Malformed label: {piece}. Expected label in form k=v or k!=v"
                self.assertEqual((code, out, err), (1, f"err: {msg}\n", msg + "\n"))
                self.assertEqual(self.helm_calls(), [])

    def test_debug_log_counts_the_selected_releases(self):
        code, out, err = self.run_qd("--log-level", "debug", "-l", "tier=frontend", "-l",
                                     "name=api", "status", helm=self.fake_helm())
        self.assertEqual(code, 0, err)
        self.assertIn("3 release(s) matching tier=frontend,name=api found in quaydeck.yaml\n", out)
        code, out, err = self.run_qd("--log-level", "debug", "status", helm=self.fake_helm())
        self.assertNotIn("matching", out)

    def test_selector_picking_one_of_two_same_named_releases_goes_on(self):
        self.write("quaydeck.yaml", "releases:\n"
                                    "- {name: web, chart: stable/a, labels: {v: one}}\n"
                                    "- {name: web, chart: stable/b, labels: {v: two}}\n")
        code, out, err = self.status("v=two")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(self.calls(), [["status", "web"]])


if __name__ == "__main__":
    harness.main()
