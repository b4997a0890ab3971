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


def template_cases(work, n, releases):
    """A case file of n renders of the state-file-like template, each over an
    environment of `releases` services (two thirds of them rendered as releases)."""
    cases = [{"name": f"case{i}", "template": TEMPLATE, "kind": "env", "envName": "default",
              "namespace": "", "values": _env_values(releases)} for i in range(n)]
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


# Asked for its version (as every run asks a Helm it was not told the version
# of), a bench Helm answers as Helm 3 does.
VERSION_ANSWER = r"""
  if (argc > 1 && strcmp(argv[1], "version") == 0) {
    static const char v[] = "v3.17.3+g0000000\n";
    return write(1, v, sizeof v - 1) == (ssize_t)(sizeof v - 1) ? 0 : 1;
  }
"""


def noop_helm(work):
    """A tiny program that exits 0: the cheapest possible Helm."""
    return _program(work, "noop-helm", "#include <string.h>\n#include <unistd.h>\n"
                    "int main(int argc, char** argv) {" + VERSION_ANSWER + "  return 0;\n}\n")


# Appends a call's arguments as one line to $QD_BENCH_CALLS: one write per
# call, so lines from parallel calls never mix. Shared by the counting Helms.
RECORD_CALL = r"""
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
static int record(int argc, char** argv) {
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


# The version question is answered and not recorded.
COUNTING_HELM = RECORD_CALL + "int main(int argc, char** argv) {" + VERSION_ANSWER + \
    "  return record(argc, argv);\n}\n"


# A counting Helm (calls recorded when $QD_BENCH_CALLS is set) that has the
# diff and secrets plug-ins: a diff finds no change, a decryption prints the
# file's plain form.
PLUGINS_HELM = RECORD_CALL + r"""
static int say(const char* s) {
  size_t n = strlen(s);
  return write(1, s, n) == (ssize_t)n ? 0 : 1;
}
int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "version") == 0) return say("v3.17.3+g0000000\n");
  if (record(argc, argv)) return 1;
  if (argc > 2 && strcmp(argv[1], "plugin") == 0 && strcmp(argv[2], "list") == 0)
    return say("NAME\tVERSION\tDESCRIPTION\ndiff\t3.9.0\tdiff\nsecrets\t4.6.0\tsecrets\n");
  if (argc > 2 && strcmp(argv[1], "secrets") == 0 && strcmp(argv[2], "decrypt") == 0)
    return say("password: plain\n");
  return 0;
}
"""


# A Helm whose releases each hold 20 objects: `get manifest NAME` prints the
# installed ones, a dry-run upgrade (JSON output) the same with 5 of them
# changed; the installed and the changed texts are what manifest_pair writes.
MANIFEST_HELM = r"""
#include <stdio.h>
#include <string.h>
static void object(FILE* f, const char* name, int i, int changed, int json) {
  const char* nl = json ? "\\n" : "\n";
  fprintf(f, "---%s# Source: app/templates/cm%02d.yaml%s", nl, i, nl);
  fprintf(f, "apiVersion: v1%skind: ConfigMap%smetadata:%s  name: %s-cm%02d%s", nl, nl, nl,
          name, i, nl);
  fprintf(f, "  labels:%s    app: %s%s    tier: t%d%sdata:%s", nl, name, nl, i % 3, nl, nl);
  for (int k = 0; k < 8; k++)
    fprintf(f, "  key%d: value-%d-%d%s%s", k, i, k, changed && k == 3 ? "-new" : "", nl);
}
static void manifest(FILE* f, const char* name, int dry, int json) {
  for (int i = 0; i < 20; i++) object(f, name, i, dry && i % 4 == 1, json);
}
int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "version") == 0) return puts("v3.17.3+g0000000") < 0;
  if (argc > 3 && strcmp(argv[1], "get") == 0 && strcmp(argv[2], "manifest") == 0) {
    manifest(stdout, argv[3], 0, 0);
    return 0;
  }
  int dry = 0;
  for (int i = 1; i < argc; i++) dry |= strcmp(argv[i], "--dry-run=server") == 0;
  if (argc > 3 && strcmp(argv[1], "upgrade") == 0 && dry) {
    const char* name = argv[2][0] == '-' ? argv[3] : argv[2];
    for (int i = 2; i < argc && name[0] == '-'; i++) name = argv[i];
    printf("{\"name\":\"%s\",\"manifest\":\"", name);
    manifest(stdout, name, 1, 1);
    puts("\"}");
  }
  return 0;
}
"""


def manifest_helm(work):
    """The Helm of the built-in diff's line (see MANIFEST_HELM)."""
    return _program(work, "manifest-helm", MANIFEST_HELM)


def manifest_pairs(work, helm, releases):
    """The installed and the changed manifest of each release of sync_state, as
    the built-in diff gets them from `helm`, one pair of files each; and a
    script that runs GNU diff -u over every pair."""
    import json as _json
    d = os.path.join(work, "manifests")
    os.makedirs(d, exist_ok=True)
    lines = ["#!/bin/sh", f"cd {d}"]
    for i in range(releases):
        name = f"r{i:04d}"
        old = subprocess.run([helm, "get", "manifest", name], capture_output=True,
                             check=True).stdout
        dry = subprocess.run([helm, "upgrade", "--install", name, "stable/app",
                              "--dry-run=server", "--output", "json"], capture_output=True,
                             check=True).stdout
        with open(os.path.join(d, name + ".old"), "wb") as f:
            f.write(old)
        with open(os.path.join(d, name + ".new"), "w") as f:
            f.write(_json.loads(dry)["manifest"])
        lines.append(f"diff -u {name}.old {name}.new")
    lines.append("exit 0")
    script = os.path.join(work, "diff-pairs.sh")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(script, 0o755)
    return script


def plugins_helm(work):
    """A counting Helm that has the diff and secrets plug-ins."""
    return _program(work, "plugins-helm", PLUGINS_HELM)


def secrets_state(work, releases, files):
    """`releases` releases sharing `files` secrets files (and the same state without them)."""
    lines = ["releases:"]
    plain = ["releases:"]
    for i in range(releases):
        rel = [f"  - name: r{i:04d}", "    namespace: bench", "    chart: stable/app"]
        lines += rel + ["    secrets:", f"      - secrets{i % files}.yaml"]
        plain += rel
    for k in range(files):
        with open(os.path.join(work, f"secrets{k}.yaml"), "w") as f:
            f.write("password: ENC[AES256_GCM,data:x]\n")
    paths = []
    for name, text in (("secrets.yaml", lines), ("no-secrets.yaml", plain)):
        paths.append(os.path.join(work, name))
        with open(paths[-1], "w") as f:
            f.write("\n".join(text) + "\n")
    return paths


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


SPAWN_ALL = r"""
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
extern char** environ;
/* spawn-all HELM N: starts N children of HELM at once, each with an upgrade
   argument list like a sync's, then reaps them all: the bound a sync of N
   releases at unlimited concurrency cannot beat. */
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int n = atoi(argv[2]);
  for (int i = 0; i < n; i++) {
    char name[32];
    snprintf(name, sizeof name, "r%04d", i);
    char* args[] = {argv[1], "upgrade", "--install", name, "stable/app", "--namespace", "bench",
                    "--reset-values", NULL};
    pid_t pid;
    if (posix_spawn(&pid, argv[1], NULL, NULL, args, environ) != 0) return 1;
  }
  int status, failed = 0;
  while (wait(&status) > 0) failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  return failed;
}
"""


def spawn_all(work):
    """The posix_spawn bound for running many Helm calls at once."""
    return _program(work, "spawn-all", SPAWN_ALL)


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


def chart_cases(work, scales):
    """A case file of chart-shaped templates (bench/charts) over generated values,
    each chart at every scale; the largest values files reach about 200 KB."""
    import chart_values
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "charts")
    cases = []
    for name, make in chart_values.CHARTS.items():
        with open(os.path.join(here, name + ".gotmpl")) as f:
            template = f.read()
        for s in scales:
            cases.append({"name": f"{name}-{s}", "template": template, "data": make(s)})
    path = os.path.join(work, "charts.yaml")
    with open(path, "w") as f:
        json.dump(cases, f)
    return path
