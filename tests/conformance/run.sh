#!/usr/bin/env bash
# Renders one case file with tmplrender and compares the result, line by line,
# with the recorded expected results. Usage: run.sh TMPLRENDER CASES.yaml
set -uo pipefail
render=$1
cases=$2
expected=${cases%.yaml}.jsonl
actual=$("$render" < "$cases") || { echo "tmplrender failed on $cases" >&2; exit 1; }
if ! diff -u --label expected --label actual "$expected" <(printf '%s\n' "$actual"); then
  echo "FAIL: $cases differs from $expected" >&2
  exit 1
fi
