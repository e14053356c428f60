#!/usr/bin/env bash
# Runs every benchmark, then the reference measurements that compare ours with another
# program's (bench/*.sh; each line pairs both sides round by round, see bench/bench_common.bash).
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/../bench/bench_common.bash"

echo "machine: $(nproc) cores, load average $(cut -d ' ' -f 1-3 /proc/loadavg); page cache: $cache"

# The S/MIME benchmark reads its signer and recipient from a store made here.
smime=$(mktemp -d)
trap 'rm -rf "$smime"' EXIT
bench_smime_store "$smime"
export BRL_SMIME_DIR="$smime"

for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  # The window's send runs as the paired rounds of bench/window_send.sh, below.
  [ "$(basename "$b")" = bench_window_send ] && continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.5
done
for r in bench/*.sh; do
  [ -f "$r" ] || continue
  echo "== $(basename "$r")"
  bash "$r" "$build"
done
