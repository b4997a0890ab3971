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


TEMPLATE = r"""
{{- $env := .Environment.Values }}
releases:
{{- range $name, $svc := $env.services }}
{{- if $svc.enabled }}
  - name: {{ $name }}
    namespace: {{ printf "%s-%s" $env.region ($svc.owner | lower) | trunc 40 }}
    chart: {{ default "stable" $svc.repo }}/{{ $name | replace "svc" "app" }}
    labels:
      owner: {{ $svc.owner | quote }}
      tags: {{ join "," $svc.tags }}
    values:
      - port: {{ $svc.port }}
        host: {{ printf "%s.%s" $name $env.domain }}
{{ toYaml $svc | indent 8 }}
{{- with $svc.tags }}
        first: {{ first . }}
{{- end }}
{{- else }}
  # {{ $name }} disabled ({{ len $svc.tags }} tags)
{{- end }}
{{- end }}
features: {{ $env.features | sortAlpha | uniq | join " " | upper | sha256sum | trunc 12 }}
"""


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
        json.dump([{"name": "big", "template": text, "kind": "env", "envName": "default",
                    "namespace": "", "values": values, "missingkey": "zero"}], f)
    return path, case


def noop_helm(work):
    """A tiny program that exits 0: the cheapest possible Helm."""
    src = os.path.join(work, "noop.c")
    exe = os.path.join(work, "noop-helm")
    with open(src, "w") as f:
        f.write("int main(void) { return 0; }\n")
    subprocess.run(["cc", "-O2", "-static", "-o", exe, src], check=False)
    if not os.path.exists(exe):
        subprocess.run(["cc", "-O2", "-o", exe, src], check=True)
    return exe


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
