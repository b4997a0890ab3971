"""Wide mappings: one release whose inline values are a single mapping of n keys.

Loading such a state file must cost time in proportion to n. The growth line
times whole loads from the smallest to the largest width and compares the cost
per key at the two ends; the pair compares one width with the reference
reading the same mapping (its YAML reader building the map, one template
taking its length).
"""
import os
import statistics

SIZES = (10000, 20000, 50000, 100000, 200000)
PAIR_SIZE = 40000


def _keys(n, indent):
    pad = " " * indent
    return [f"{pad}key{i:06d}: value {i}" for i in range(n)]


def state(work, n):
    """The state file and the reference's case for a mapping of n keys."""
    path = os.path.join(work, f"wide{n}.yaml")
    with open(path, "w") as f:
        f.write("\n".join(["releases:", "  - name: wide", "    chart: stable/app",
                           "    values:", "      - first: 0"] + _keys(n - 1, 8)) + "\n")
    case = os.path.join(work, f"wide{n}-case.yaml")
    with open(case, "w") as f:
        f.write("\n".join(["- name: wide", "  template: '{{ len .m }}'", "  data:", "    m:",
                           "      first: 0"] + _keys(n - 1, 6)) + "\n")
    return path, case


def load_cmd(qd, path, helm):
    """A whole load that selects nothing: the file is read, rendered twice and decoded."""
    return [qd, "--helm-binary", helm, "-f", path, "--selector", "name=none", "status"]


def growth(run_once, qd, work, runs, helm, limit=2.0):
    """Median load time per width; met when the cost per key at the widest stays
    within `limit` times the cost per key at the narrowest."""
    per_key = []
    for n in SIZES:
        path, _ = state(work, n)
        cmd = load_cmd(qd, path, helm)
        run_once(cmd, cwd=work)
        times, peak = [], 0
        for _ in range(runs):
            t, m, _ = run_once(cmd, cwd=work)
            times.append(t)
            peak = max(peak, m)
        med = statistics.median(times)
        per_key.append(med / n)
        print(f"wide-map {n:>7} keys  ours {med*1000:8.2f} ms  {med/n*1e6:6.2f} us/key  "
              f"peak {peak/1024:6.1f} MiB")
    ratio = per_key[-1] / per_key[0]
    met = ratio <= limit
    print(f"wide-map growth    cost per key at {SIZES[-1]} / at {SIZES[0]}: {ratio:6.3f}  "
          f"[{'met' if met else 'NOT MET'}: ratio <= {limit}]")
    return met
