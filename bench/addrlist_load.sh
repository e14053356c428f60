#!/usr/bin/env bash
# One load of a 100,000-row address list (3 comment columns, not-send lists of 10,000
# addresses and 1,000 domains) beside Python's csv module reading the same file.
# Usage: bash bench/addrlist_load.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bench_start addrlist_load.sh bench_addrlist_load
size=$(stat -c %s "$dir/list.csv")
echo "list.csv: $size bytes, 100000 rows"

# Best of three single loads, each in a fresh process; peak memory from the kernel's count.
best=""
peak=""
for _ in 1 2 3; do
  out=$(/usr/bin/time -f "time_peak_kb %M" "$bin" --load-once "$dir/list.csv" 2>&1)
  ms=$(echo "$out" | awk '/^load_ms/ { print $2 }')
  kb=$(echo "$out" | awk '/^time_peak_kb/ { print $2 }')
  rows=$(echo "$out" | awk '/^rows/ { print $2 }')
  best=$(bench_min "$ms" "$best")
  peak=$(awk -v a="$kb" -v b="$peak" 'BEGIN { if (b == "" || a > b) print a; else print b }')
done
echo "ours: whole load pipeline (read, back.csv, rows, duplicates, not-send filters): ${best} ms, ${rows} rows kept (warm: best of three)"
echo "ours: peak memory of the process: $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB"

/usr/bin/python3 - "$dir/list.csv" <<'PY'
import csv
import sys
import time

path = sys.argv[1]
best = None
for _ in range(3):
    t0 = time.perf_counter()
    with open(path, encoding="cp932", newline="") as f:
        rows = list(csv.reader(f))
    t = time.perf_counter() - t0
    best = t if best is None or t < best else best
print("python csv.reader (cp932 decode + split only): %.1f ms, %d rows (warm: best of three)" % (best * 1000, len(rows)))
PY
