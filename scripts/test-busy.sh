#!/usr/bin/env bash
# Runs the whole suite of a built tree on a busy machine: ctest with one job per core while
# stress-ng keeps as many cores busy beside it, as a backup, a browser or another build does on
# a user's machine. Fails when any test fails. Not part of CI, which must stay within its time
# on a small machine.
#   scripts/test-busy.sh [build folder]     (default: build; `make build` makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "test-busy.sh: no built tree in $build (run make build first)" >&2
  exit 2
fi
if ! command -v stress-ng >/dev/null; then
  echo "test-busy.sh: stress-ng is needed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
cores=$(nproc)

stress-ng --cpu "$cores" --quiet &
stress=$!
# The load goes with the script, however it ends.
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

status=0
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest -j "$cores" --output-on-failure) || status=$?
exit $status
