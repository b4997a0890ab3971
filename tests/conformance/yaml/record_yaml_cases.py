#!/usr/bin/env python3
"""Re-records the expected outputs of reader_cases.yaml and writer_cases.yaml.

Each file is a list of {name, input} cases; this script asks the reference
engine and writes back `want` (or `error`) for each. Reader cases render
fromYaml's result with %#v plus the Go type of every top-level value; writer
cases read the input with fromYaml and write it back with toYaml.
Usage: record_yaml_cases.py ORACLE
"""
import json, os, subprocess, sys
import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATES = {
    'reader_cases.yaml': '{{ $m := fromYaml .s }}{{ printf "%#v" $m }}|{{ range $k, $v := $m }}{{ $k }}={{ typeOf $v }};{{ end }}',
    'writer_cases.yaml': '{{ .s | fromYaml | toYaml }}',
}
MARK = 'error calling fromYaml: '

def record(oracle, fname):
    path = os.path.join(HERE, fname)
    cases = yaml.safe_load(open(path, encoding='utf-8')) or []
    docs = [{'name': c['name'], 'template': TEMPLATES[fname], 'data': {'s': c['input']}} for c in cases]
    out = subprocess.run([oracle], input=json.dumps(docs, ensure_ascii=False).encode(),
                         capture_output=True, check=True).stdout.decode().splitlines()
    lines = ['# Expected outputs recorded from the reference engine by record_yaml_cases.py.']
    for c, line in zip(cases, out):
        r = json.loads(line)
        rec = {'name': c['name'], 'input': c['input']}
        if r.get('failed'):
            err = r.get('error', '')
            rec['error'] = err[err.index(MARK) + len(MARK):] if MARK in err else err
        else:
            rec['want'] = r['output']
        # Line and paragraph separators, NEL and BOM stay escaped: raw, a YAML
        # reader of this file would fold or drop them.
        line = json.dumps(rec, ensure_ascii=False)
        for ch in '\u0085\u2028\u2029\ufeff':
            line = line.replace(ch, '\\u%04x' % ord(ch))
        lines.append('- ' + line)
    open(path, 'w', encoding='utf-8').write('\n'.join(lines) + '\n')

for f in TEMPLATES:
    record(sys.argv[1], f)
