"""Generated benchmark workloads (nothing large is checked in)."""
import json
import os
import subprocess


def _env_values(n):
    return {
        "region": "eu-west-1",
        "domain": "example.test",
        "replicas": 3,
        "debug": False,
        "services": {f"svc{i:03d}": {"port": 8000 + i, "enabled": i % 3 != 0,
                                     "tags": [f"t{i % 7}", f"g{i % 5}"],
                                     "owner": f"team-{i % 11}"} for i in range(n)},
        "features": [f"feature-{i}" for i in range(n // 2)],
    }


# The engine batch's template; the micro benchmarks embed the same file.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "state_template.gotmpl")) as _f:
    TEMPLATE = _f.read()


def template_cases(work, n):
    """A case file of n state-file-like templates over a few hundred values."""
    cases = [{"name": f"case{i}", "template": TEMPLATE, "kind": "env", "envName": "default",
              "namespace": "", "values": _env_values(150 + i % 50)} for i in range(n)]
    path = os.path.join(work, "cases.yaml")
    with open(path, "w") as f:
        json.dump(cases, f)  # JSON is YAML
    return path


def big_state(work, releases):
    """A state file with `releases` templated releases, and the reference's case for it."""
    lines = ["environments:", "  default:", "    values:", "      - env.yaml", "releases:"]
    for i in range(releases):
        lines += [
            f"  - name: rel{i:04d}",
            f"    namespace: {{{{ .Environment.Values.prefix }}}}-ns{i % 20}",
            f"    chart: {{{{ .Environment.Values.repo }}}}/app{i % 50}",
            f"    version: 1.{i % 10}.0",
            "    labels:",
            f"      tier: {'frontend' if i % 2 else 'backend'}",
            f"      shard: s{i % 8}",
            "    values:",
            "      - values/{{ `{{ .Release.Name }}` }}.yaml",
            "      - replicas: {{ .Environment.Values.replicas }}",
            f"        index: {i}",
            "    set:",
            "      - name: image.tag",
            "        value: {{ .Environment.Values.tag | quote }}",
        ]
    text = "\n".join(lines) + "\n"
    path = os.path.join(work, "big.yaml")
    with open(path, "w") as f:
        f.write(text)
    values = {"prefix": "team", "repo": "stable", "replicas": 2, "tag": "1.0.0"}
    with open(os.path.join(work, "env.yaml"), "w") as f:
        json.dump(values, f)
    case = os.path.join(work, "big-case.yaml")
    with open(case, "w") as f:
            # Our load renders twice; the reference gets the strict second pass only.
        json.dump([{"name": "big", "template": text, "kind": "env", "envName": "default",
                    "namespace": "", "values": values}], f)
    return path, case


def _program(work, name, source):
    src = os.path.join(work, name + ".c")
    exe = os.path.join(work, name)
    with open(src, "w") as f:
        f.write(source)
    subprocess.run(["cc", "-O2", "-static", "-o", exe, src], check=False, stderr=subprocess.DEVNULL)
    if not os.path.exists(exe):
        subprocess.run(["cc", "-O2", "-o", exe, src], check=True)
    return exe


def noop_helm(work):
    """A tiny program that exits 0: the cheapest possible Helm."""
    return _program(work, "noop-helm", "int main(void) { return 0; }\n")


COUNTING_HELM = r"""
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
/* Appends its arguments as one line to $QD_BENCH_CALLS: one write per call,
   so lines from parallel calls never mix. */
int main(int argc, char** argv) {
  const char* log = getenv("QD_BENCH_CALLS");
  if (!log) return 0;
  char buf[4096];
  size_t n = 0;
  for (int i = 1; i < argc; i++) {
    size_t l = strlen(argv[i]);
    if (n + l + 2 > sizeof buf) break;
    memcpy(buf + n, argv[i], l);
    n += l;
    buf[n++] = ' ';
  }
  if (n > 0) n--;
  buf[n++] = '\n';
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return 1;
  ssize_t w = write(fd, buf, n);
  close(fd);
  return w == (ssize_t)n ? 0 : 1;
}
"""


def counting_helm(work):
    """A Helm that records each call, to check what a workload really runs."""
    return _program(work, "counting-helm", COUNTING_HELM)


def sync_state(work, releases):
    """A state file with `releases` plain releases from a repository chart."""
    lines = ["releases:"]
    for i in range(releases):
        lines += [f"  - name: r{i:04d}", "    namespace: bench", "    chart: stable/app"]
    path = os.path.join(work, "sync.yaml")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def arg_list(work, n):
    """n argument lines for the xargs lower bound."""
    path = os.path.join(work, "args.txt")
    with open(path, "w") as f:
        for i in range(n):
            f.write(f"r{i:04d}\n")
    return path


def measure_helper(work, source):
    """The helper that times one command and reports its own child's peak memory."""
    exe = os.path.join(work, "measure")
    subprocess.run(["cc", "-O2", "-o", exe, source], check=True)
    return exe
