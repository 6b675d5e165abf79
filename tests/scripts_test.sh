#!/usr/bin/env bash
# The scripts refuse what they cannot use, before they build anything, and
# say what is wrong: scripts/fuzz's time and job counts, scripts/demo_session's
# build folder and what it lacks.
#
#   tests/scripts_test.sh <source folder>
set -uo pipefail
root=${1:?usage: scripts_test.sh <source folder>}
work=$(mktemp -d /tmp/tl-scripts-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0

# expect <status> <text in stderr> <command...>: runs the command (at most
# 20 s, standard input empty) and checks its exit status and message.
expect() {
  local status=$1 text=$2
  shift 2
  local got=0
  timeout 20 "$@" </dev/null >"$work/out" 2>"$work/err" || got=$?
  if [ "$got" != "$status" ] || ! grep -qF -- "$text" "$work/err"; then
    echo "FAILED: $* (exit $got, wanted $status and \"$text\" on stderr)"
    sed 's/^/  stderr: /' "$work/err" | head -n 5
    failed=1
  else
    echo "ok: $*"
  fi
}

for bad in abc 0 -5 1.5 ""; do
  expect 2 "not '$bad'" "$root/scripts/fuzz" "$bad"
done
expect 2 "no target nosuch" "$root/scripts/fuzz" 10 nosuch
expect 2 "FUZZ_JOBS" env FUZZ_JOBS=none "$root/scripts/fuzz" 10
expect 2 "JOBS must be" env JOBS=many "$root/scripts/fuzz" 10
expect 2 "JOBS must be" env JOBS=0 "$root/scripts/fuzz" 10

mkdir -p "$work/tree/link"
: >"$work/tree/link/libticketlink.so"
expect 2 "tests/jobserver/tl_jobserver" "$root/scripts/demo_session" "$work/tree"
expect 2 "BUILD_TESTING" "$root/scripts/demo_session" "$work/tree"
expect 2 "no build folder" "$root/scripts/demo_session" "$work/none"
expect 2 "usage" "$root/scripts/demo_session"
exit "$failed"
