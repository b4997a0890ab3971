#!/bin/sh
# Link launcher of the static programs: quiet_static_link.sh NAMES LINK-COMMAND...
# Runs the link command and drops, from what it writes on standard error,
# exactly glibc's notes that the functions in NAMES (comma-separated) need
# glibc's shared libraries at run time when linked statically, each with the
# "in function" line before it. Everything else passes unchanged; the exit
# status is the link's.
names=$(printf '%s' "$1" | tr ',' '|')
shift
out=$(mktemp) || exit 1
"$@" 2>"$out"
rc=$?
awk -v names="$names" '
  BEGIN {
    # The location before the note is a section offset, or a file and line with debug info.
    note = "^[^ ]+: warning: Using .(" names ")[^a-z_].* in statically linked " \
           "applications requires at runtime the shared libraries from the glibc version used for linking$"
  }
  held != "" {
    if ($0 ~ note) { held = ""; next }
    print held
    held = ""
  }
  /: in function `.*.:$/ { held = $0; next }
  $0 ~ note { next }
  { print }
  END { if (held != "") print held }
' "$out" >&2
rm -f "$out"
exit $rc
