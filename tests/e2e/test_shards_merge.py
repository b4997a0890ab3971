"""Eight slices of one run as eight processes at once against the Helm
stand-in with one shared Helm home: their merged report is one unsharded
run's, needs keep their order inside each slice, and report merge refuses
what is not one run."""

import json
import os
import subprocess
import threading

import harness
from release_helpers import ReleaseTest

SLICES = 8


def state_file(prefix, chains, loose):
    """chains: lengths of needs chains (each release needs the one before)."""
    lines = ["repositories:", "- name: stable", "  url: https://charts.example.com/stable",
             "releases:"]
    for c, length in enumerate(chains):
        for i in range(length):
            lines += [f"- name: {prefix}c{c}r{i}", f"  chart: stable/c{c}",
                      f"  namespace: {prefix}ns"]
            if i:
                lines.append(f"  needs: [{prefix}c{c}r{i - 1}]")
    for i in range(loose):
        lines += [f"- name: {prefix}l{i}", "  chart: stable/loose"]
    return "\n".join(lines) + "\n"


STATE = {"quaydeck.d/a.yaml": state_file("a", [3, 2, 4], 9),
         "quaydeck.d/b.yaml": state_file("b", [2], 12)}
# One release of the last file fails (an unsharded run stops after the file
# that failed): its slice fails and what needs it is skipped there.
FAIL = {"HELM_STAND_IN_FAIL": "upgrade:bc0r0=3"}


class ShardedRuns(ReleaseTest):
    def run_at_once(self, argvs, env):
        results = [None] * len(argvs)

        def one(i):
            p = subprocess.run([harness.QUAYDECK, "--helm-binary", harness.HELM_STAND_IN,
                                *argvs[i]], cwd=self.work, env=self.env(env),
                               capture_output=True, text=True, timeout=120)
            results[i] = (p.returncode, p.stdout, p.stderr)

        threads = [threading.Thread(target=one, args=(i,)) for i in range(len(argvs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return results

    def merge(self, *files, **kw):
        return self.run_qd("report", "merge", *files, **kw)

    @staticmethod
    def outcome(report):
        """What a report says of each release, and its exit code."""
        rows = {(r["stateFile"], r["namespace"], r["name"]):
                (r["action"], r["result"], r["error"], [run["args"] for run in r["helmRuns"]])
                for r in report["releases"]}
        return rows, report["exitCode"], report["command"]

    def test_eight_slices_at_once_merge_into_the_unsharded_run(self):
        self.tree(STATE)
        env = dict(FAIL, HELM_STAND_IN_VERSION="v3.17.3", QUAYDECK_HELM_VERSION=None)
        code, out, err = self.run_qd("--report", "whole.json", "sync", helm="stand-in", env=env)
        self.assertNotEqual(code, 0, out + err)
        with open(os.path.join(self.work, "whole.json")) as f:
            whole = json.load(f)
        self.assertEqual(whole["exitCode"], code)

        # The same again in slices, on a cluster and Helm home of their own.
        self.helm_home = os.path.join(self.root, "sliced-home")
        timeline = os.path.join(self.root, "timeline.jsonl")
        env.update(HELM_STAND_IN_HOME=self.helm_home, HELM_STAND_IN_TIMELINE=timeline,
                   HELM_STAND_IN_DELAY="upgrade=0.05")
        results = self.run_at_once(
            [["--shard", f"{k}/{SLICES}", "--report", f"r{k}.json", "sync"]
             for k in range(1, SLICES + 1)], env)
        codes = [c for c, _, _ in results]
        self.assertEqual(sorted(set(codes)), [0, code], results)
        reports = [f"r{k}.json" for k in range(1, SLICES + 1)]
        code, out, err = self.merge(*reports)
        self.assertEqual(code, 0, err)
        merged = json.loads(out)
        self.assertEqual(self.outcome(merged), self.outcome(whole))
        self.assertEqual(len(merged["releases"]), 32)
        self.assertEqual(merged["exitCode"], whole["exitCode"])
        starts = [json.load(open(os.path.join(self.work, r)))["startTime"] for r in reports]
        self.assertEqual(merged["startTime"], min(starts))

        # Inside each slice a release started only after what it needs ended.
        spans = {}
        with open(timeline) as f:
            for line in f:
                e = json.loads(line)
                if e["args"][:1] == ["upgrade"]:
                    name = next(a for a in e["args"][1:] if not a.startswith("-"))
                    spans.setdefault(name, {})[e["event"]] = e["ns"]
        for chain, length in (("ac0", 3), ("ac1", 2), ("ac2", 4), ("bc0", 2)):
            for i in range(1, length):
                a, b = f"{chain}r{i - 1}", f"{chain}r{i}"
                if b in spans and a in spans:
                    self.assertLessEqual(spans[a]["end"], spans[b]["start"], (a, b))
        self.assertNotIn("bc0r1", spans)  # skipped after bc0r0 failed

        # The summary, asked for or on a terminal, shows the merged totals.
        code, out, err = self.merge("--summary", "--output", "all.json", *reports)
        self.assertEqual(code, 0, err)
        self.assertIn("32 releases:", out)
        self.assertIn(f"exit code {whole['exitCode']}", out)
        with open(os.path.join(self.work, "all.json")) as f:
            self.assertEqual(json.load(f), merged)

    def test_merge_refuses_what_is_not_one_run(self):
        self.tree(STATE)
        for k in (1, 2):
            self.run_qd("--shard", f"{k}/2", "--report", f"s{k}.json", "sync", helm="stand-in")
            self.run_qd("--shard", f"{k}/2", "--report", f"l{k}.json", "lint", helm="stand-in")
        self.run_qd("--shard", "1/3", "--report", "t1.json", "sync", helm="stand-in")
        self.run_qd("--selector", "name=al0", "--report", "w1.json", "sync", helm="stand-in")
        self.run_qd("--selector", "name=al0", "--report", "w2.json", "status", helm="stand-in")
        self.run_qd("--selector", "name=al0", "--report", "w3.json", "sync", helm="stand-in")
        self.write("broken.json", '{"version": 1, "command": "sync"')
        # Other inputs: one more release in one of the files.
        self.write("quaydeck.d/b.yaml", STATE["quaydeck.d/b.yaml"] + "- name: extra\n  chart: x/y\n")
        self.run_qd("--shard", "2/2", "--report", "o2.json", "sync", helm="stand-in")
        cases = [
            (["s1.json", "l2.json"], 'different commands: s1.json is of "sync", l2.json of "lint"'),
            (["s1.json", "s1.json"], "slice 1/2 is given twice: s1.json and s1.json"),
            (["s1.json", "t1.json"], "different cuts: s1.json is of slice 1/2, t1.json of slice 1/3"),
            (["s1.json"], "the report of slice 2/2 is missing"),
            (["s1.json", "o2.json"], "cannot merge slices of different state inputs"),
            (["w1.json", "w3.json"], 'overlapping reports: release "al0" of "quaydeck.d/a.yaml" '
                                     "is in w1.json and in w3.json"),
            (["w1.json", "s2.json"], "cannot merge a slice with a whole run"),
            (["s1.json", "gone.json"], "cannot read report gone.json"),
            (["s1.json", "broken.json"], "broken.json: not a run report"),
            ([], "no report to merge"),
        ]
        for files, message in cases:
            with self.subTest(files=files):
                code, out, err = self.merge(*files)
                self.assertEqual(code, 1, out + err)
                self.assertEqual(out, "")
                self.assertIn(message, err)
        code, out, err = self.merge("s1.json", "s2.json")
        self.assertEqual(code, 0, err)
        code, _, err = self.merge("w1.json", "w2.json")
        self.assertIn("different commands", err)


if __name__ == "__main__":
    harness.main()
