"""Sharded runs (--shard K/N, QUAYDECK_SHARD) for CI matrices: every selected
release in exactly one slice, releases joined by needs never split, an empty
slice that does not fail its job, the plan of list --shards, and only the
repositories a slice needs."""

import json
import os

import harness
from release_helpers import ReleaseTest, recording_hook

# Two state files: web needs app needs db in the first, and loose releases.
FIRST = """\
repositories:
- name: stable
  url: https://charts.example.com/stable
releases:
- name: web
  chart: stable/web
  needs: [app]
- name: app
  chart: stable/app
  namespace: prod
  needs: [data/db]
- name: db
  chart: stable/db
  namespace: data
""" + "".join(f"- name: svc{i}\n  chart: stable/svc\n  labels: {{tier: t{i % 2}}}\n"
              for i in range(9))
SECOND = """\
repositories:
- name: other
  url: https://charts.example.com/other
releases:
- name: lone
  chart: other/lone
"""
STATE = {"quaydeck.d/a.yaml": FIRST, "quaydeck.d/b.yaml": SECOND}
ALL = {("quaydeck.d/a.yaml", n) for n in ["web", "app", "db"] + [f"svc{i}" for i in range(9)]}
ALL |= {("quaydeck.d/b.yaml", "lone")}


class Shards(ReleaseTest):
    def upgraded(self):
        return {next(a for a in c[1:] if not a.startswith("-"))
                for c in self.calls() if c[0] == "upgrade"}

    def listed(self, *args, env=None):
        code, out, err = self.run_qd(*args, "list", "--output", "json", env=env)
        self.assertEqual(code, 0, out + err)
        return {(r["stateFile"], r["name"]) for r in json.loads(out)}

    def test_slices_are_disjoint_complete_and_keep_needs_together(self):
        self.tree(STATE)
        for n in (1, 2, 3, 5, 13, 20):
            with self.subTest(n=n):
                slices = [self.listed("--shard", f"{k}/{n}") for k in range(1, n + 1)]
                self.assertEqual(set().union(*slices), ALL)
                self.assertEqual(sum(len(s) for s in slices), len(ALL))
                chain = {("quaydeck.d/a.yaml", r) for r in ("web", "app", "db")}
                self.assertEqual(sum(1 for s in slices if s & chain), 1)
                # The stated bound: the share, three standard deviations and
                # the largest group (3).
                share = 13 / n
                self.assertLessEqual(max(len(s) for s in slices), share + 3 * share ** 0.5 + 3)
        # The environment variable says the same as the option, and a second
        # run the same again.
        self.assertEqual(self.listed(env={"QUAYDECK_SHARD": "2/3"}), self.listed("--shard", "2/3"))

    def test_a_new_release_moves_no_other(self):
        second = SECOND
        self.tree(STATE)
        before = {k: self.listed("--shard", f"{k}/4") for k in range(1, 5)}
        for i in range(6):
            second += f"- name: added{i}\n  chart: other/added\n"
            self.tree({**STATE, "quaydeck.d/b.yaml": second})
            after = {k: self.listed("--shard", f"{k}/4") for k in range(1, 5)}
            new = ("quaydeck.d/b.yaml", f"added{i}")
            self.assertEqual({k: s - {new} for k, s in after.items()}, before, i)
            before = after

    def test_the_slice_is_cut_after_the_selector_and_include_needs(self):
        self.tree(STATE)
        selected = {("quaydeck.d/a.yaml", f"svc{i}") for i in range(0, 9, 2)}
        slices = [self.listed("--selector", "tier=t0", "--shard", f"{k}/2") for k in (1, 2)]
        self.assertEqual(slices[0] | slices[1], selected)
        self.assertFalse(slices[0] & slices[1])
        # --include-needs brings db and app with web: they stay in web's slice.
        parts = []
        for k in (1, 2):
            code, out, err = self.run_qd("--selector", "name=web", "--shard", f"{k}/2",
                                         "sync", "--include-needs", helm="stand-in")
            parts.append((code, out + err))
        self.assertEqual(sorted(c for c, _ in parts), [0, 0], parts)
        full = [p for _, p in parts if "has no releases" not in p]
        self.assertEqual(len(full), 1, parts)
        self.assertEqual(self.upgraded(), {"web", "app", "db"})

    def test_plan_lists_every_slice_in_one_json_line(self):
        self.tree(STATE)
        code, out, err = self.run_qd("list", "--output", "json", "--shards", "4")
        self.assertEqual(code, 0, err)
        self.assertEqual(len(out.splitlines()), 1)
        plan = json.loads(out)
        self.assertEqual([p["shard"] for p in plan], ["1/4", "2/4", "3/4", "4/4"])
        self.assertEqual([(p["index"], p["count"]) for p in plan], [(k, 4) for k in range(1, 5)])
        for p in plan:
            self.assertEqual({(r["stateFile"], r["name"]) for r in p["releases"]},
                             self.listed("--shard", p["shard"]))
            for r in p["releases"]:
                self.assertEqual(sorted(r), ["name", "namespace", "stateFile"])
        code, out, _ = self.run_qd("list", "--shards", "4")
        self.assertEqual(out.splitlines()[0].split()[0], "SHARD")
        for line in out.splitlines()[1:]:
            shard, _, name = line.split()[:3]
            self.assertIn(name, {r["name"] for r in plan[int(shard) - 1]["releases"]})

    def test_an_empty_slice_succeeds_with_one_line_and_runs_nothing(self):
        # Three releases joined by needs in three slices: two of them are empty.
        self.write("quaydeck.yaml", FIRST.split("- name: svc0")[0])
        for command in ("sync", "diff", "repos", "list", "status"):
            empties = 0
            for k in (1, 2, 3):
                with self.subTest(command=command, k=k):
                    self.reset_calls()
                    code, out, err = self.run_qd("--shard", f"{k}/3", command, helm="stand-in")
                    if "has no releases" not in out + err:
                        continue
                    empties += 1
                    self.assertEqual(code, 0, out + err)
                    # list keeps its log off standard output, which holds the
                    # empty listing.
                    log = err if command == "list" else out
                    self.assertEqual(log, f"shard {k}/3 has no releases: the 3 selected are in "
                                          "other slices\n")
                    self.assertEqual([c for c in self.calls() if c[0] != "version"], [])
            self.assertEqual(empties, 2, command)
        outs = {self.run_qd("--shard", f"{k}/3", "list", "--output", "json")[1] for k in (1, 2, 3)}
        self.assertIn("[]\n", outs)
        # A selection that is empty everywhere fails as it does unsharded.
        code, out, err = self.run_qd("--selector", "name=nothing", "--shard", "1/2", "sync",
                                     helm="stand-in")
        unsharded = self.run_qd("--selector", "name=nothing", "sync", helm="stand-in")
        self.assertEqual((code, err), (unsharded[0], unsharded[2]))
        self.assertEqual(code, 2)

    def test_a_slice_adds_only_the_repositories_of_its_releases(self):
        self.tree(STATE)
        plan = json.loads(self.run_qd("list", "--output", "json", "--shards", "2")[1])
        for p in plan:
            with self.subTest(shard=p["shard"]):
                self.reset_calls()
                code, out, err = self.run_qd("--shard", p["shard"], "sync", helm="stand-in")
                self.assertEqual(code, 0, out + err)
                files = {r["stateFile"] for r in p["releases"]}
                added = {c[2] for c in self.calls() if c[:2] == ["repo", "add"]}
                want = {"stable"} if "quaydeck.d/a.yaml" in files else set()
                want |= {"other"} if "quaydeck.d/b.yaml" in files else set()
                self.assertEqual(added, want)
                self.assertEqual(self.upgraded(), {r["name"] for r in p["releases"]})

    def test_each_release_runs_its_hooks_in_its_own_slice_only(self):
        self.write("quaydeck.yaml", "releases:\n" + "".join(
            f"- name: h{i}\n  chart: stable/h\n  hooks:\n" + recording_hook("[prepare, cleanup]")
            for i in range(6)))
        hooked = set()
        for k in (1, 2, 3):
            self.reset_calls()
            code, out, err = self.run_qd("--shard", f"{k}/3", "sync", "--skip-deps",
                                         helm="stand-in")
            self.assertEqual(code, 0, out + err)
            now = {line.split()[1] for line in self.hook_lines()}
            self.assertEqual(now - hooked, self.upgraded())
            hooked = now
        # Every release's prepare and cleanup hooks ran once, across the slices.
        self.assertEqual(self.hook_lines(), sorted(f"{e} h{i} sync " for i in range(6)
                                                   for e in ("cleanup", "prepare")))

    def test_bad_slices_are_refused(self):
        self.tree(STATE)
        cases = [(["--shard", "0/3", "list"], "--shard: \"0/3\" is not a slice"),
                 (["--shard", "4/3", "sync"], "--shard: \"4/3\" is not a slice"),
                 (["list", "--shards", "0"], "--shards: \"0\" is not a slice count"),
                 (["--shard", "1/2", "list", "--shards", "2"], "does not go with --shard"),
                 (["list", "--output", "dot", "--shards", "2"], "--output table or json")]
        for args, message in cases:
            with self.subTest(args=args):
                code, out, err = self.run_qd(*args, helm="stand-in")
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
        code, out, err = self.run_qd("list", env={"QUAYDECK_SHARD": "two"})
        self.assertIn("QUAYDECK_SHARD: \"two\" is not a slice", err)


if __name__ == "__main__":
    harness.main()
