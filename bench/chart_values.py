"""Values for the chart-shaped templates in bench/charts (generated, deterministic)."""
import json
import re

_PLAIN = re.compile(r"^[A-Za-z_][A-Za-z0-9_./-]*$")
_WORDS = {"y", "n", "yes", "no", "on", "off", "true", "false", "null", "~"}


def _scalar(v):
    if v is None:
        return "null"
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, (int, float)):
        return repr(v)
    if _PLAIN.match(v) and v.lower() not in _WORDS:
        return v
    return json.dumps(v)


def to_yaml(v, indent=0):
    """Block-style YAML of plain data, as a values file is written by hand."""
    pad = " " * indent
    out = []
    if isinstance(v, dict):
        for k, e in v.items():
            if isinstance(e, (dict, list)) and e:
                out.append(f"{pad}{_scalar(k)}:")
                out.append(to_yaml(e, indent + 2))
            else:
                out.append(f"{pad}{_scalar(k)}: {_scalar(e) if not isinstance(e, (dict, list)) else json.dumps(e)}")
    else:
        for e in v:
            if isinstance(e, dict) and e:
                inner = to_yaml(e, indent + 2).splitlines()
                out.append(f"{pad}- {inner[0].lstrip()}")
                out.extend(inner[1:])
            elif isinstance(e, list) and e:
                out.append(f"{pad}-")
                out.append(to_yaml(e, indent + 2))
            else:
                out.append(f"{pad}- {_scalar(e) if not isinstance(e, (dict, list)) else json.dumps(e)}")
    return "\n".join(out)


def _resources(i):
    return {"requests": {"cpu": f"{100 + i % 4 * 50}m", "memory": f"{128 * (1 + i % 3)}Mi"},
            "limits": {"cpu": f"{1 + i % 2}", "memory": f"{512 * (1 + i % 2)}Mi"}}


def _affinity(name):
    return {"podAntiAffinity": {"preferredDuringSchedulingIgnoredDuringExecution": [
        {"weight": 100, "podAffinityTerm": {"topologyKey": "kubernetes.io/hostname",
                                            "labelSelector": {"matchLabels": {"app.kubernetes.io/component": name}}}}]}}


def _chart(name, version):
    return {"Name": name, "Version": version, "AppVersion": "1.9.4"}


def _release(name):
    return {"Name": name, "Namespace": "platform", "Service": "Helm", "IsInstall": True}


def ingress(scale):
    controllers = {}
    for i in range(4 * scale):
        name = f"ctl{i:02d}"
        controllers[name] = {
            "enabled": i % 5 != 4, "kind": "DaemonSet" if i % 3 == 0 else None,
            "replicaCount": 1 + i % 3, "autoscaling": {"enabled": i % 4 == 0},
            "electionID": None if i % 2 else f"{name}-election",
            "ingressClass": f"class-{i % 3}",
            "annotations": {f"example.test/a{j}": f"v{j}-{i}" for j in range(i % 4)},
            "podAnnotations": {"prometheus.io/scrape": "true", "prometheus.io/port": str(10254 + i)},
            "podLabels": {"team": f"t{i % 5}"} if i % 2 else {},
            "image": {"registry": "registry.example.test", "repository": f"ingress/{name}",
                      "tag": None if i % 3 else f"v1.{i}.0", "digest": "" if i % 4 else "sha256:" + "ab" * 32,
                      "pullPolicy": "IfNotPresent"},
            "extraArgs": {f"flag-{j}": (f"value-{j}" if j % 3 else "") for j in range(8)},
            "env": [{"name": f"ENV_{j}", "value": j * 7 if j % 2 else f"text {j}"} for j in range(6)],
            "containerPort": {"http": 80, "https": 443, "metrics": 10254 + i},
            "livenessProbe": {"httpGet": {"path": "/healthz", "port": 10254}, "initialDelaySeconds": 10,
                              "periodSeconds": 10, "timeoutSeconds": 1, "failureThreshold": 5} if i % 2 == 0 else None,
            "resources": _resources(i),
            "nodeSelector": {"kubernetes.io/os": "linux"},
            "tolerations": [{"key": f"dedicated-{j}", "operator": "Equal", "value": "ingress", "effect": "NoSchedule"}
                            for j in range(i % 3)],
            "affinity": _affinity(name) if i % 2 else {},
            "service": {"type": ["LoadBalancer", "NodePort", "ClusterIP"][i % 3],
                        "annotations": {"service.beta.kubernetes.io/lb-type": "nlb"} if i % 3 == 0 else {},
                        "ports": {"http": 80, "https": 443},
                        "nodePorts": {"http": 30000 + i, "https": 31000 + i}},
        }
    ingresses = [{"name": f"site{i:03d}", "className": None if i % 2 else "public",
                  "annotations": {"cert-manager.io/cluster-issuer": "letsencrypt", "example.test/rewrite": "/$2"},
                  "tls": [{"hosts": [f"site{i}.example.test", f"www.site{i}.example.test"],
                           "secretName": f"site{i}-tls"}] if i % 2 == 0 else [],
                  "hosts": [{"host": f"h{j}.site{i}.example.test",
                             "paths": [{"path": f"/p{k}", "pathType": None if k % 2 else "Exact",
                                        "service": f"svc-{i}-{k}", "port": 8080 + k} for k in range(3)]}
                            for j in range(2)]}
              for i in range(10 * scale)]
    values = {"nameOverride": "", "fullnameOverride": None, "revisionHistoryLimit": 10,
              "commonLabels": {"owner": "platform", "cost-center": "cc-42"},
              "controllers": controllers, "ingresses": ingresses}
    config = {"config": {f"option-{j:03d}": (j if j % 3 == 0 else (j % 2 == 0 if j % 3 == 1 else f"setting {j}"))
                         for j in range(120 * scale)},
              "snippets": {f"s{j}": {"location": f"/loc/{j}", "lines": [f"proxy_set_header X-{k} v{k};" for k in range(5)]}
                           for j in range(60 * scale)}}
    return {"Values": values, "Release": _release("edge"), "Chart": _chart("ingress-controller", "4.7.1"),
            "Files": {"values": to_yaml(config) + "\n"}}


def monitoring(scale):
    scrape = [{"job": f"job-{i:03d}", "interval": None if i % 2 else "15s",
               "tls": {"ca_file": "/etc/ca.pem", "insecure_skip_verify": False} if i % 4 == 0 else None,
               "targets": [f"host{i}-{j}.example.test:9100" for j in range(4)],
               "relabel": [{"source_labels": ["__address__"], "regex": "(.*):9100", "target_label": "instance",
                            "replacement": "$1"}] if i % 3 == 0 else []}
              for i in range(25 * scale)]
    groups = [{"name": f"Group{g:02d}", "rules": [
        {"alert": f"Alert{g}x{r}", "expr": f"sum(rate(http_requests_total{{job=\"job-{r}\",code=~\"5..\"}}[5m])) / "
                                           f"sum(rate(http_requests_total{{job=\"job-{r}\"}}[5m])) > 0.0{r % 9 + 1}",
         "for": f"{r % 10 + 1}m" if r % 2 else None, "severity": ["critical", "warning", None][r % 3],
         "description": f"Error ratio of job-{r} is high." if r % 2 == 0 else None}
        for r in range(12)]} for g in range(8 * scale)]
    receivers = [{"name": f"team-{i}", "slack_configs": [{"channel": f"#alerts-{i}", "send_resolved": True}]}
                 for i in range(12)]
    route = {"receiver": "team-0", "group_by": ["alertname", "job"], "routes": [
        {"matchers": [f"team=\"t{i}\""], "receiver": f"team-{i % 12}", "continue": i % 2 == 0} for i in range(30)]}
    dashboards = {f"Board{d:02d}": {"title": f"Service {d}", "uid": f"uid-{d:04d}", "refresh": "30s",
                                    "panels": [{"id": p, "type": "timeseries", "title": f"Panel {p}",
                                                "gridPos": {"h": 8, "w": 12, "x": p % 2 * 12, "y": p // 2 * 8},
                                                "targets": [{"expr": f"rate(metric_{p}_total[5m])", "refId": "A"}]}
                                               for p in range(10)]}
                  for d in range(6 * scale)}
    values = {"prometheus": {"enabled": True, "replicas": 2, "retention": "15d",
                             "externalLabels": {"cluster": "prod-eu", "region": "eu-west-1"},
                             "storageSpec": {"volumeClaimTemplate": {"spec": {"storageClassName": "fast",
                                                                            "resources": {"requests": {"storage": "100Gi"}}}}},
                             "resources": _resources(3), "scrapeConfigs": scrape},
              "defaultRuleLabels": {"team": "sre", "page": "false"},
              "ruleGroups": groups,
              "alertmanager": {"enabled": True, "config": {"global": {"resolve_timeout": "5m"},
                                                          "route": route, "receivers": receivers}},
              "dashboards": dashboards}
    extra = {"exporters": {f"exporter-{i:03d}": {"enabled": i % 2 == 0, "port": 9100 + i,
                                                 "args": [f"--collector.{c}" for c in ("cpu", "disk", "net", "mem")],
                                                 "labels": {"tier": f"t{i % 4}"}} if i % 7 else f"disabled-{i}"
                           for i in range(140 * scale)},
             "recording": [{"record": f"job:metric_{i}:rate5m", "expr": f"sum by (job) (rate(metric_{i}[5m]))"}
                           for i in range(200 * scale)]}
    return {"Values": values, "Release": _release("observability"), "Chart": _chart("monitoring-stack", "45.2.0"),
            "Files": {"values": to_yaml(extra) + "\n"}}


def database(scale):
    values = {"commonLabels": {"tier": "data", "backup": "daily"},
              "securityContext": {"enabled": True, "fsGroup": 1001, "runAsUser": 1001, "runAsNonRoot": True},
              "image": {"repository": "registry.example.test/db/postgres", "tag": "15.4.0"},
              "auth": {"username": None, "database": "app"},
              "initScripts": [{"name": f"script{i}", "run": f"psql -c 'select {i};' && echo done-{i}"}
                              for i in range(6 * scale)],
              "extraEnv": {f"pg-option-{i}": (i * 3 if i % 2 else f"on-{i}") for i in range(20 * scale)},
              "service": {"port": 5432},
              "primary": {"resources": _resources(5), "volumes": [
                  {"name": f"vol{i}", "mountPath": f"/data/{i}", "readOnly": i % 3 == 0,
                   "persistent": i % 2 == 0, "size": f"{10 * (i + 1)}Gi",
                   "accessModes": ["ReadWriteOnce", "ReadOnlyMany"] if i % 4 == 0 else None}
                  for i in range(8 * scale)]},
              "readReplicas": {"count": 3 * scale, "resources": _resources(2)},
              "metrics": {"enabled": True, "service": {"annotations": {"prometheus.io/scrape": "true"}, "port": None}}}
    tuning = {"parameters": {f"param_{i:03d}": (f"{i}MB" if i % 3 == 0 else (i * 10 if i % 3 == 1 else i % 2 == 0))
                             for i in range(150 * scale)},
              "hba": [{"type": "host", "database": f"db{i}", "user": f"user{i}", "address": f"10.{i % 256}.0.0/16",
                       "method": "scram-sha-256"} if i % 5 else {"type": "local", "database": "all", "user": "all",
                                                                 "method": "peer"} for i in range(80 * scale)],
              "databases": [{"name": f"db{i:03d}", "owner": f"user{i}", "encoding": "UTF8",
                             "schemas": [{"name": f"s{j}", "tables": [f"t{k}" for k in range(6)]}
                                         for j in range(i % 4)]} for i in range(60 * scale)]}
    return {"Values": values, "Release": _release("orders-db"), "Chart": _chart("database", "12.1.6"),
            "Files": {"values": to_yaml(tuning) + "\n"}}


CHARTS = {"ingress": ingress, "monitoring": monitoring, "database": database}
