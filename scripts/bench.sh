#!/usr/bin/env bash
# Runs every benchmark, then the reference measurements some of them compare against.
set -euo pipefail
build=${1:-build}
for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.5
done
for r in bench/*.sh; do
  [ -f "$r" ] || continue
  echo "== $(basename "$r")"
  bash "$r" "$build"
done
