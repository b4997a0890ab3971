#!/usr/bin/env bash
# Re-records expected results from the reference renderer.
# Usage: record.sh [CASES.yaml ...]
#   With no arguments, every case file that already has an expected file
#   (CASES.jsonl beside CASES.yaml) under this directory is re-recorded.
#   ORACLE names the reference binary (default /tmp/gotmpl-oracle/oracle).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
oracle=${ORACLE:-/tmp/gotmpl-oracle/oracle}
[ -x "$oracle" ] || { echo "record.sh: no reference renderer at $oracle" >&2; exit 1; }
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  while IFS= read -r f; do
    [ -f "${f%.yaml}.jsonl" ] && files+=("$f")
  done < <(find "$here" -name '*.yaml' | sort)
fi
for f in "${files[@]}"; do
  "$oracle" < "$f" > "${f%.yaml}.jsonl.tmp"
  mv "${f%.yaml}.jsonl.tmp" "${f%.yaml}.jsonl"
  echo "recorded ${f%.yaml}.jsonl ($(wc -l < "${f%.yaml}.jsonl") cases)"
done
