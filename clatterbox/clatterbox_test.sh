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

check "stdout bytes" "$("$bin" 2>/dev/null | od -An -c | tr -s ' ')" " H e l l o , w o r l d . \n"
[ $fail -eq 0 ] && echo "clatterbox: all checks passed"
exit $fail
