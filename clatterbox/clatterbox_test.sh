#!/usr/bin/env bash
# clatterbox: exact bytes, stderr first under a merged capture, exit 0 always.
set -u
bin=$1
fail=0
check() { if [ "$2" != "$3" ]; then echo "FAIL: $1: got [$2] want [$3]"; fail=1; fi; }

merged=$("$bin" 2>&1; echo "rc=$?")
check merged "$merged" $'clatterbox: oh noes\nHello, world.\nrc=0'

merged=$("$bin" a b --c 2>&1; echo "rc=$?")
check "with arguments" "$merged" $'clatterbox: oh noes\nHello, world.\nrc=0'

err=$("$bin" 2>&1 >/dev/full; echo "rc=$?")
check "stdout full" "$err" $'clatterbox: oh noes\nrc=0'

err=$("$bin" 2>&1 >&-; echo "rc=$?")
check "stdout closed" "$err" $'clatterbox: oh noes\nrc=0'

# One stream is a pipe whose reader is gone (SIGPIPE at its default, as in a
# shell pipeline); prints what reached the other stream, then the exit status.
broken() {
  python3 - "$bin" "$1" <<'PY'
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
dead = {"stdout": w} if sys.argv[2] == "stdout" else {"stderr": w}
live = "stderr" if sys.argv[2] == "stdout" else "stdout"
p = subprocess.run([sys.argv[1]], **dead, **{live: subprocess.PIPE})
sys.stdout.write(getattr(p, live).decode() + "rc=%d" % p.returncode)
PY
}
check "stdout pipe without reader" "$(broken stdout)" $'clatterbox: oh noes\nrc=0'
check "stderr pipe without reader" "$(broken stderr)" $'Hello, world.\nrc=0'

check "stdout bytes" "$("$bin" 2>/dev/null | od -An -c | tr -s ' ')" " H e l l o , w o r l d . \n"
[ $fail -eq 0 ] && echo "clatterbox: all checks passed"
exit $fail
