"""Workloads of the shapes large installations write (generated, deterministic).

- flat_state: one state file of literal releases, labels as inline flow
  mappings, two expressions over environment values, a release template in a
  values file name and an inline values mapping per release;
- wide_flow: one release whose inline values are one mapping of n keys, in no
  order, whose values mix quoted texts, numbers, booleans and small flow
  collections;
- function_cases: renders of a state template made of range, printf, default,
  lower, toYaml | indent, upper | trunc and if/else;
- chart_corpus: chart templates (helpers, deployments, services, ingresses,
  config maps, autoscalers) of many charts over long values, as a YAML case file;
- state_dir: a directory of state files of the flat shape, for list and diff.
"""
import json
import os
import random

import chart_values

HERE = os.path.dirname(os.path.abspath(__file__))
ENV_VALUES = {"prefix": "team", "replicas": 2, "region": "eu-west-1", "tag": "1.0.0"}


def _write(path, text):
    with open(path, "w") as f:
        f.write(text)
    return path


def flat_text(releases, first=0, env="env.yaml"):
    """The state file's text: `releases` literal releases numbered from `first`."""
    lines = ["environments:", "  default:", "    values:", f"      - {env}", "releases:"]
    for i in range(first, first + releases):
        lines += [
            f"  - name: rel{i:05d}",
            f"    namespace: {{{{ .Environment.Values.prefix }}}}-ns{i % 20}",
            f"    chart: stable/app{i % 50}",
            f"    version: 1.{i % 10}.{i % 3}",
            f"    labels: {{tier: t{i % 4}, idx: \"{i}\"}}",
            "    values:",
            "      - values/{{`{{ .Release.Name }}`}}.yaml",
            f"      - replicas: {{{{ .Environment.Values.replicas }}}}",
            f"        index: {i}",
            f"        image: {{repository: registry.example.test/app{i % 50}, tag: \"v{i % 7}\"}}",
            f"        enabled: {'true' if i % 3 else 'false'}",
        ]
    return "\n".join(lines) + "\n"


def _case(path, name, text):
    # Our load renders twice; the reference gets the strict second pass only.
    return _write(path, json.dumps([{"name": name, "template": text, "kind": "env",
                                     "envName": "default", "namespace": "",
                                     "values": ENV_VALUES}]))


def flat_state(work, releases):
    """The flat state file and the reference's case rendering the same text."""
    _write(os.path.join(work, "env.yaml"), json.dumps(ENV_VALUES))
    text = flat_text(releases)
    path = _write(os.path.join(work, "flat.yaml"), text)
    return path, _case(os.path.join(work, "flat-case.yaml"), "flat", text)


def _wide_value(i):
    k = i % 8
    if k == 0:
        return f'"quoted value {i}"'
    if k == 1:
        return str(i)
    if k == 2:
        return "true" if i % 16 == 2 else "false"
    if k == 3:
        return f"{{name: n{i}, port: {8000 + i % 1000}}}"
    if k == 4:
        return f"[a{i % 10}, b{i % 7}, \"c d\"]"
    if k == 5:
        return f"'single {i}'"
    if k == 6:
        return f"{i % 100}.5"
    return f"plain text {i}"


def wide_flow(work, n):
    """One release with an inline values mapping of n keys of mixed values, and
    the reference's case reading the same mapping (its length by one template)."""
    # Keys in no particular order, as values files are written by hand.
    order = list(range(1, n))
    random.Random(n).shuffle(order)
    keys = [f"key{i:06d}: {_wide_value(i)}" for i in order]
    path = _write(os.path.join(work, f"wideflow{n}.yaml"), "\n".join(
        ["releases:", "  - name: wide", "    chart: stable/app", "    values:", "      - first: 0"]
        + ["        " + k for k in keys]) + "\n")
    case = _write(os.path.join(work, f"wideflow{n}-case.yaml"), "\n".join(
        ["- name: wide", "  template: '{{ len .m }}'", "  data:", "    m:", "      first: 0"]
        + ["      " + k for k in keys]) + "\n")
    return path, case


def _function_values(n):
    rels = []
    for i in range(n):
        rels.append({
            "name": f"Svc{i:03d}", "team": f"platform-team-{i % 9}",
            "namespace": None if i % 4 == 0 else f"NS-{i % 6}",
            "repo": None if i % 3 == 0 else "charts", "chart": f"app{i % 25}",
            "version": None if i % 5 == 0 else f"2.{i % 8}.0", "enabled": i % 7 != 0,
            "values": {"replicas": 1 + i % 3, "image": {"repository": f"reg.example.test/svc{i}",
                                                        "tag": f"v{i % 11}"},
                       "env": {f"VAR_{j}": f"value {j}" for j in range(i % 5)},
                       "ports": [8080 + j for j in range(1 + i % 3)]},
        })
    return {"cluster": "prod-eu", "owner": "Platform", "releases": rels}


def function_cases(work, renders, releases):
    """renders cases of the function template, each over `releases` releases."""
    with open(os.path.join(HERE, "state_functions.gotmpl")) as f:
        template = f.read()
    cases = [{"name": f"f{i}", "template": template, "kind": "env", "envName": "default",
              "namespace": "", "values": _function_values(releases)} for i in range(renders)]
    return _write(os.path.join(work, "functions.yaml"), json.dumps(cases))


CORPUS = ["deployment.yaml", "service.yaml", "ingress.yaml", "configmap.yaml", "hpa.yaml"]


def _chart_values(c):
    """The values of chart number c: long, and different from chart to chart."""
    s = 1 + c % 4
    return {
        "nameOverride": "" if c % 3 else f"chart{c}x", "fullnameOverride": None if c % 5 else f"full-{c}",
        "replicaCount": 1 + c % 3, "commonLabels": {"owner": f"team-{c % 6}", "cost-center": f"cc-{c}"},
        "deploymentAnnotations": {"example.test/rev": str(c)} if c % 2 else {},
        "podAnnotations": {f"example.test/p{j}": f"v{j}" for j in range(c % 4)},
        "podLabels": {"tier": f"t{c % 3}"} if c % 3 else {},
        "serviceAccount": {"create": c % 2 == 0, "name": None if c % 4 else f"sa-{c}"},
        "podSecurityContext": {"fsGroup": 1001, "runAsNonRoot": True} if c % 2 else {},
        "image": {"registry": None if c % 3 == 0 else "registry.example.test",
                  "repository": f"org/app{c}", "tag": None if c % 4 == 0 else f"1.{c}.0",
                  "pullPolicy": None if c % 2 else "Always"},
        "args": [f"--flag-{j}=v{j}" for j in range(c % 5)],
        "env": {f"app-setting-{j:03d}": (j if j % 3 == 0 else (j % 2 == 0 if j % 3 == 1 else f"text {j}"))
                for j in range(25 * s)},
        "ports": {"http": 8080, "metrics": 9090 + c % 10, **({"grpc": 50051} if c % 2 else {})},
        "livenessProbe": {"httpGet": {"path": "/healthz", "port": "http"}, "periodSeconds": 10} if c % 3 else None,
        "resources": {"requests": {"cpu": f"{100 + c % 4 * 50}m", "memory": f"{128 * (1 + c % 3)}Mi"},
                      "limits": {"memory": f"{512 * (1 + c % 2)}Mi"}},
        "persistence": {"enabled": c % 2 == 0, "mountPath": None if c % 4 else "/var/lib/app",
                        "existingClaim": None},
        "nodeSelector": {"kubernetes.io/os": "linux"},
        "tolerations": [{"key": f"dedicated-{j}", "operator": "Equal", "value": "apps", "effect": "NoSchedule"}
                        for j in range(c % 3)],
        "affinity": {"podAntiAffinity": {"preferredDuringSchedulingIgnoredDuringExecution": [
            {"weight": 100, "podAffinityTerm": {"topologyKey": "kubernetes.io/hostname"}}]}} if c % 2 else {},
        "service": {"type": ["ClusterIP", "LoadBalancer", "NodePort"][c % 3], "loadBalancerIP": "10.0.0.1",
                    "annotations": {f"service.example.test/k{j}": f"v{j}" for j in range(c % 3)},
                    "ports": {"http": 80}},
        "ingress": {"enabled": c % 4 != 3, "className": None if c % 2 else "public",
                    "annotations": {"cert-manager.io/cluster-issuer": "letsencrypt"},
                    "tls": [{"hosts": [f"app{c}.example.test"], "secretName": f"app{c}-tls"}] if c % 2 else [],
                    "hosts": [{"host": f"h{j}.app{c}.example.test",
                               "paths": [{"path": f"/p{k}", "pathType": None if k % 2 else "Exact"}
                                         for k in range(2)]} for j in range(2 * s)]},
        "autoscaling": {"enabled": c % 3 == 1, "minReplicas": None if c % 2 else 2, "maxReplicas": 10,
                        "targetCPU": 80, "targetMemory": None if c % 2 else 75},
        "config": {f"option-{j:03d}": ({"nested": {"a": j, "b": [f"x{j}", f"y{j}"]}} if j % 10 == 0 else
                                       (j if j % 3 == 0 else f"setting {j}")) for j in range(60 * s)},
    }


def _yaml_case(name, template, data):
    body = "\n".join("    " + l if l else "" for l in template.rstrip("\n").split("\n"))
    return (f"- name: {name}\n  template: |\n{body}\n  data:\n"
            + chart_values.to_yaml(data, 4) + "\n")


def chart_corpus(work, charts):
    """A YAML case file of every corpus template of `charts` charts, each with the helpers."""
    here = os.path.join(HERE, "corpus")
    with open(os.path.join(here, "_helpers.tpl")) as f:
        helpers = f.read()
    texts = {}
    for t in CORPUS:
        with open(os.path.join(here, t)) as f:
            texts[t] = helpers + f.read()
    parts = []
    for c in range(charts):
        data = {"Values": _chart_values(c),
                "Release": {"Name": f"rel{c}", "Namespace": f"ns-{c % 5}", "Service": "Helm",
                            "IsInstall": True},
                "Chart": {"Name": f"chart{c}", "Version": f"0.{c}.1+build{c}",
                          "AppVersion": "" if c % 7 == 0 else f"2.{c}"}}
        for t in CORPUS:
            parts.append(_yaml_case(f"chart{c}-{t}", texts[t], data))
    return _write(os.path.join(work, "corpus.yaml"), "".join(parts))


def state_dir(work, files, releases):
    """A directory of `files` flat state files of `releases` releases each, and the
    reference's case file rendering each of their texts once."""
    d = os.path.join(work, f"states-{files}x{releases}")
    os.makedirs(os.path.join(d, "env"), exist_ok=True)
    _write(os.path.join(d, "env", "values.yaml"), json.dumps(ENV_VALUES))
    cases = []
    for f in range(files):
        text = flat_text(releases, f * releases, "env/values.yaml")
        _write(os.path.join(d, f"s{f:03d}.yaml"), text)
        cases.append({"name": f"s{f}", "template": text, "kind": "env", "envName": "default",
                      "namespace": "", "values": ENV_VALUES})
    return d, _write(os.path.join(work, f"states-{files}x{releases}-case.yaml"), json.dumps(cases))
