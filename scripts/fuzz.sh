#!/usr/bin/env bash
# Runs a fuzz target of tests/fuzz for a while, starting from its corpus in tests/data.
# Every input that crashes, leaks or hangs is copied into that corpus, which the ordinary
# test run replays.
#   scripts/fuzz.sh [target] [seconds]     (default: stored_mail_fuzz, 300)
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-stored_mail_fuzz}
seconds=${2:-300}
case "$target" in
  stored_mail_fuzz) corpus=tests/data/mail/corpus ;;
  dbx_reader_fuzz) corpus=tests/data/dbx/corpus; mkdir -p "$corpus" ;;
  active_content_fuzz) corpus=tests/data/html/active_content ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
build=build-fuzz
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ with libFuzzer is needed (Debian package clang)" >&2
  exit 2
fi
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target "$target" -j "${JOBS:-3}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/finds"
cp "$corpus"/* "$work/corpus/" 2>/dev/null || true
status=0
(cd "$work" && "$OLDPWD/$build/tests/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix=finds/ corpus) || status=$?
for f in "$work"/finds/*; do
  [ -f "$f" ] || continue
  name="fuzz-$(basename "$f")"
  cp "$f" "$corpus/$name"
  echo "new corpus entry: $corpus/$name"
done
exit $status
