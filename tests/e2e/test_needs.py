"""Releases that need other releases: checked when the state is loaded, added
to a selection on request, run as soon as what they need is done, skipped when
it failed, deleted in the reverse order, listed and drawn."""

import json
import os

import harness
from release_helpers import ReleaseTest

# web needs app needs db; cache needs nothing. Needed releases come last, so
# that file order alone would run them last.
GRAPH = """\
releases:
- name: web
  chart: stable/web
  needs: [app]
- name: app
  chart: stable/app
  namespace: prod
  needs: [db]
- name: db
  chart: stable/db
  namespace: data
- name: cache
  chart: stable/cache
"""


class Needs(ReleaseTest):
    def timeline(self):
        """{release: (start, end)} of the stand-in's release commands, and the
        events in the order they happened."""
        path = os.path.join(self.root, "timeline.jsonl")
        spans, events = {}, []
        with open(path) as f:
            for line in f:
                e = json.loads(line)
                args = e["args"]
                if not args or args[0] not in ("upgrade", "delete"):
                    continue
                name = next(a for a in args[1:] if not a.startswith("-"))
                spans.setdefault(name, {})[e["event"]] = e["ns"]
                events.append((e["event"], name))
        return {n: (s["start"], s["end"]) for n, s in spans.items()}, events

    def run_graph(self, *args, env=None):
        self.write("quaydeck.yaml", GRAPH)
        extra = {"HELM_STAND_IN_TIMELINE": os.path.join(self.root, "timeline.jsonl")}
        extra.update(env or {})
        return self.run_qd(*args, helm="stand-in", env=extra)

    def test_each_release_starts_once_its_needs_are_done(self):
        # db and cache are slow; no release waits for a release it does not need.
        slow = {"HELM_STAND_IN_DELAY": "upgrade:db=0.6,upgrade:cache=1.5"}
        cases = [("sync", []), ("sync", ["--concurrency", "0"]), ("charts", ["--concurrency", "2"]),
                 ("sync", ["--concurrency", "1"])]
        for command, opts in cases:
            with self.subTest(command=command, opts=opts):
                timeline = os.path.join(self.root, "timeline.jsonl")
                if os.path.exists(timeline):
                    os.remove(timeline)
                code, out, err = self.run_graph(command, *opts, env=slow)
                self.assertEqual(code, 0, out + err)
                t, events = self.timeline()
                self.assertEqual(sorted(t), ["app", "cache", "db", "web"])
                self.assertGreater(t["app"][0], t["db"][1])
                self.assertGreater(t["web"][0], t["app"][1])
                if opts == ["--concurrency", "1"]:
                    # One at a time, those ready together in file order.
                    self.assertEqual([n for e, n in events if e == "start"],
                                     ["db", "cache", "app", "web"])
                    self.assertEqual(events[1::2], [("end", n) for _, n in events[0::2]])
                else:
                    # cache starts at once, and app does not wait for it.
                    self.assertLess(t["cache"][0], t["db"][1])
                    self.assertLess(t["app"][0], t["cache"][1])

    def test_apply_syncs_the_changed_releases_in_order(self):
        code, out, err = self.run_graph("apply", env={"HELM_STAND_IN_DELAY": "upgrade:db=0.5"})
        self.assertEqual(code, 0, out + err)
        t, _ = self.timeline()
        self.assertGreater(t["app"][0], t["db"][1])
        self.assertGreater(t["web"][0], t["app"][1])

    def test_failure_skips_what_needs_it(self):
        report = os.path.join(self.root, "report.json")
        code, out, err = self.run_graph("--report", report, "sync",
                                        env={"HELM_STAND_IN_FAIL": "upgrade:db=1"})
        self.assertEqual(code, 1, out + err)
        t, _ = self.timeline()
        self.assertEqual(sorted(t), ["cache", "db"])
        for name in ("app", "web"):
            self.assertIn(f'release "{name}" skipped: it needs "db", which failed', out + err)
        with open(report) as f:
            rows = {r["name"]: r for r in json.load(f)["releases"]}
        self.assertEqual({n: (r["action"], r["result"]) for n, r in rows.items()},
                         {"web": ("skipped", "skipped"), "app": ("skipped", "skipped"),
                          "db": ("failed", "failed"), "cache": ("installed", "ok")})
        self.assertEqual(rows["web"]["error"], 'needs "db", which failed')

    def test_delete_takes_the_graph_apart_backwards(self):
        code, out, err = self.run_graph("sync")
        self.assertEqual(code, 0, out + err)
        os.remove(os.path.join(self.root, "timeline.jsonl"))
        code, out, err = self.run_graph("delete", "--purge")
        self.assertEqual(code, 0, out + err)
        t, _ = self.timeline()
        self.assertEqual(sorted(t), ["app", "cache", "db", "web"])
        self.assertGreater(t["app"][0], t["web"][1])
        self.assertGreater(t["db"][0], t["app"][1])
        for name in ("web", "app", "db", "cache"):
            self.assertIsNone(self.installed(name))

    def test_a_failed_deletion_keeps_what_it_needs(self):
        # web needs app needs db: deleting web fails, so app and db stay, and
        # the messages say which edge held them.
        code, out, err = self.run_graph("sync")
        self.assertEqual(code, 0, out + err)
        report = os.path.join(self.root, "report.json")
        code, out, err = self.run_qd("--report", report, "delete", "--purge", helm="stand-in",
                                     env={"HELM_STAND_IN_FAIL": "delete:web=1"})
        self.assertEqual(code, 1, out + err)
        with open(report) as f:
            rows = {r["name"]: r for r in json.load(f)["releases"]}
        self.assertEqual({n: r["action"] for n, r in rows.items()},
                         {"web": "failed", "app": "skipped", "db": "skipped", "cache": "deleted"})
        self.assertIn('release "app" skipped: "web", which needs it, could not be deleted', out)
        self.assertEqual(rows["app"]["error"], '"web", which needs it, could not be deleted')
        self.assertRegex(rows["db"]["error"], r'^"(web|app)", which needs it, could not be deleted$')
        self.assertNotIn("it needs", out + err)
        for name in ("web", "app", "db"):
            self.assertIsNotNone(self.installed(name))

    def test_selection_adds_needs_only_on_request(self):
        cases = [
            (["sync"], ["web"], "upgrade"),
            (["sync", "--include-needs"], ["db", "app", "web"], "upgrade"),
            (["template", "--include-needs"], ["web", "app", "db"], "template"),
            (["lint", "--include-needs"], None, "lint"),
        ]
        self.write("quaydeck.yaml", GRAPH.replace("stable/", "./charts/"))
        for name in ("web", "app", "db", "cache"):
            self.chart(f"charts/{name}")
        for args, want, word in cases:
            with self.subTest(args=args):
                if os.path.exists(self.helm_log):
                    os.remove(self.helm_log)
                code, out, err = self.run_qd("--selector", "name=web", *args, helm="stand-in")
                self.assertEqual(code, 0, out + err)
                calls = [c for c in self.calls() if c[0] == word]
                if word == "lint":
                    self.assertEqual(sorted(c[1] for c in calls),
                                     sorted(f"WORK/charts/{n}" for n in ("web", "app", "db")))
                    continue
                names = [next(a for a in c[1:] if not a.startswith("-")) for c in calls]
                if word == "template":
                    names = [c[c.index("--name") + 1] for c in calls]
                    self.assertEqual(sorted(names), sorted(want))
                else:
                    self.assertEqual(names, want)

    def test_bad_needs_stop_before_anything_runs(self):
        cases = [
            ("unknown",
             "releases:\n- name: web\n  chart: stable/web\n  needs: [dbx]\n",
             'release "web" needs "dbx", which is no release of this state file'),
            ("unknown namespace",
             "releases:\n- name: web\n  chart: stable/web\n  needs: [other/db]\n"
             "- name: db\n  chart: stable/db\n  namespace: data\n",
             'release "web" needs "other/db", which is no release of this state file'),
            ("cycle",
             "releases:\n- name: a\n  chart: stable/a\n  needs: [b]\n"
             "- name: b\n  chart: stable/b\n  needs: [c]\n"
             "- name: c\n  chart: stable/c\n  needs: [a]\n"
             "- name: d\n  chart: stable/d\n  needs: [a]\n",
             "needs form a cycle: a -> b -> c -> a"),
            ("itself",
             "releases:\n- name: a\n  chart: stable/a\n  needs: [a]\n",
             "needs form a cycle: a -> a"),
            ("ambiguous",
             "releases:\n- name: web\n  chart: stable/web\n  needs: [db]\n"
             "- name: db\n  chart: stable/db\n  namespace: blue\n"
             "- name: db\n  chart: stable/db\n  namespace: green\n",
             'release "web" needs "db", which names releases in several namespaces: write '
             'NAMESPACE/NAME, one of "blue/db", "green/db"'),
        ]
        for name, state, message in cases:
            for command in ("sync", "list"):
                with self.subTest(case=name, command=command):
                    self.write("quaydeck.yaml", state)
                    code, out, err = self.run_qd("--selector", "name=d", command,
                                                 helm="stand-in")
                    self.assertEqual(code, 1, out + err)
                    self.assertIn(message, err)
                    self.assertEqual(self.helm_calls(), [])

    def test_namespace_names_one_of_two(self):
        self.write("quaydeck.yaml",
                   "releases:\n- name: web\n  chart: stable/web\n  needs: [green/db]\n"
                   "- name: db\n  chart: stable/db\n  namespace: blue\n  labels: {c: blue}\n"
                   "- name: db\n  chart: stable/db\n  namespace: green\n  labels: {c: green}\n")
        code, out, err = self.run_qd("--selector", "name=web", "sync", "--include-needs",
                                     helm="stand-in")
        self.assertEqual(code, 0, out + err)
        self.assertEqual(self.namespace_of("db"), "green")

    def test_list_shows_needs(self):
        self.write("quaydeck.yaml", GRAPH)
        code, out, err = self.run_qd("list", helm="stand-in")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), [
            "FILE           NAME   NAMESPACE  CHART         VERSION  INSTALLED  LABELS  NEEDS",
            "quaydeck.yaml  web               stable/web             true               app",
            "quaydeck.yaml  app    prod       stable/app             true               db",
            "quaydeck.yaml  db     data       stable/db              true",
            "quaydeck.yaml  cache             stable/cache           true",
        ])
        code, out, err = self.run_qd("list", "--output", "json", helm="stand-in")
        self.assertEqual(code, 0, err)
        self.assertEqual({r["name"]: r.get("needs") for r in json.loads(out)},
                         {"web": ["app"], "app": ["db"], "db": None, "cache": None})
        code, out, err = self.run_qd("list", "--output", "dot", helm="stand-in")
        self.assertEqual(code, 0, err)
        self.assertEqual(out, """\
digraph needs {
  subgraph "cluster_0" {
    label="quaydeck.yaml";
    "0:0" [label="web"];
    "0:1" [label="prod/app"];
    "0:2" [label="data/db"];
    "0:3" [label="cache"];
  }
  "0:0" -> "0:1";
  "0:1" -> "0:2";
}
""")


if __name__ == "__main__":
    harness.main()
