#!/usr/bin/env bash
# Runs the whole suite of a built tree on a busy machine: ctest with one job per core while
# stress-ng keeps every core busy beside it, as a backup, a browser or another build does on
# a user's machine. Fails when any test fails. Not part of CI, which must stay within its time
# on a small machine.
#   scripts/test-busy.sh [-l workers per core] [build folder] [ctest arguments]
#   -l 2 puts two stress-ng workers on each core, a machine busier than it has cores for
#   (default 1); the build folder defaults to build (`make build` makes it); ctest arguments,
#   e.g. -R StartFiles, narrow the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
perCore=1
if [ "${1:-}" = -l ]; then
  perCore=${2:?"test-busy.sh: -l needs a number"}
  shift 2
fi
build=${1:-build}
[ $# -gt 0 ] && shift
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "test-busy.sh: no built tree in $build (run make build first)" >&2
  exit 2
fi
if ! command -v stress-ng >/dev/null; then
  echo "test-busy.sh: stress-ng is needed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
cores=$(nproc)

stress-ng --cpu $((cores * perCore)) --quiet &
stress=$!
# The load goes with the script, however it ends.
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

echo "test-busy.sh: $((cores * perCore)) stress-ng workers on $cores cores beside ctest -j $cores"
status=0
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest -j "$cores" --output-on-failure "$@") || status=$?
echo "test-busy.sh: load average at the end $(cut -d ' ' -f 1-3 /proc/loadavg)"
exit $status
