#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora, one file per seed, from the test
cases already in the tree: template cases, YAML reader and writer cases, the
state files of the end-to-end tests and examples, and the strings of the unit
tests. Usage: seeds.py REPO_ROOT OUT_DIR"""
import hashlib
import json
import pathlib
import re
import sys

root, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])

# A double-quoted scalar as the case files write it; YAML's escapes are JSON's here.
QUOTED = r'"((?:[^"\\]|\\.)*)"'
C_STRING = re.compile(r'(?<![\w)])' + QUOTED)
RAW_STRING = re.compile(r'R"(\w*)\((.*?)\)\1"', re.S)
PY_TRIPLE = re.compile(r'"""\\?\n(.*?)"""', re.S)


def unquote(s):
    try:
        return json.loads('"' + s + '"')
    except ValueError:
        return s


def fields(path, key):
    text = path.read_text(errors="replace")
    return [unquote(m) for m in re.findall(r'"?' + key + r'"?: ' + QUOTED, text)]


def cpp_strings(path):
    text = path.read_text(errors="replace")
    found = [m.group(2) for m in RAW_STRING.finditer(text)]
    text = RAW_STRING.sub("", text)
    return found + [unquote(m) for m in C_STRING.findall(text)]


def files(pattern):
    return sorted(root.glob(pattern))


def write(target, seeds):
    d = out / target
    d.mkdir(parents=True, exist_ok=True)
    for old in d.iterdir():
        old.unlink()
    kept = {s.encode("utf-8", "surrogatepass") for s in seeds if 0 < len(s) <= 8192}
    for data in kept:
        (d / hashlib.sha1(data).hexdigest()).write_bytes(data)
    print(f"seeds: {target}: {len(kept)}")


state_files = [p.read_text() for p in files("examples/**/*.yaml")]
for p in files("tests/e2e/*.py"):
    state_files += PY_TRIPLE.findall(p.read_text())
state_strings = [s for p in files("src/state/*_test.cpp") for s in cpp_strings(p) if ":" in s]
yaml_inputs = [s for p in files("tests/conformance/yaml/*.yaml") for s in fields(p, "input")]
yaml_strings = [s for p in files("lib/yaml/*_test.cpp") for s in cpp_strings(p) if ":" in s or "-" in s]
templates = [s for p in files("tests/conformance/**/*.yaml") for s in fields(p, "template")]
templates += [p.read_text() for p in files("examples/**/*.gotmpl")]
engine_templates = [s for p in files("tests/conformance/engine/*.yaml") for s in fields(p, "template")]
selectors = [s for s in cpp_strings(root / "src/state/release_filters_test.cpp") if "=" in s]
arg_strings = [s for s in cpp_strings(root / "src/args/args_test.cpp") if "-" in s]

write("yaml_fuzzer", yaml_inputs + yaml_strings + state_files)
write("state_fuzzer", state_files + state_strings)
write("template_fuzzer", templates + ["z" + t for t in templates[:50]])
write("gotmpl_fuzzer", engine_templates + ["z" + t for t in engine_templates[:50]] + [
    "{{ upper .s }} {{ add 1 2 }} {{ .m.k }}", "{{ range $i, $v := .l }}{{ $i }}={{ $v }}{{ end }}",
    "{{ with .r }}{{ .Name }}{{ isMap .Labels }}{{ end }}", "{{ list .a .f .n | len }}", "{{ fail .s }}"])
write("selector_fuzzer", selectors + ["tier=frontend,tier!=proxy\ntier=backend", "name=web", "chart=nginx",
                                      "tier!=proxy,app!=web", "namespace=front\nname!=db", ""])
write("args_fuzzer", arg_strings + ["--wait --timeout 600\nctx\nkube-system\n--timeout 300\n--set a=b",
                                    "--set a=1 --wait --set b=2\n\n\n-f\n--values x.yaml\n--recreate-pods"])
write("cli_fuzzer", [
    "sync", "--help", "-v", "help\ndiff", "diff\n--help", "-f\nx.yaml\n-e\nprod\nsync\n--concurrency\n2",
    "--selector\na=b\n-l\nc=d\napply\n--suppress-secrets\n--args\n--wait", "test\n--timeout=0x1f\n--cleanup",
    "--quiet=false\n--log-level\ndebug\ntemplate\n--values\na\n--values=b\n--skip-deps\n--\nx",
    "-i\ndelete\n--purge=true", "--kube-context=\nrepos\n--args=", "status\n--concurrency=-3\nextra",
    "lint\n---concurrency\n1", "charts\n-concurrency\n09", "nosuchcommand", "help\nnosuch"])
