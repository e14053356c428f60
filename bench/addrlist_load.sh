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

# Paired rounds (bench_common.bash), cold: the list read from disk as after a restart. Each
# side is a process of its own; the peak memory of the last round's processes is kept.
ours() {
  local out
  out=$(/usr/bin/time -f "time_peak_kb %M" "$bin" --load-once "$dir/list.csv" 2>&1)
  bench_value time_peak_kb "$out" > "$dir/peak_ours"
  bench_value rows "$out" > "$dir/rows_ours"
  bench_value load_ms "$out"
}
theirs() {
  /usr/bin/python3 - "$dir/list.csv" "$dir/peak_python" <<'PY'
import csv
import resource
import sys
import time

t0 = time.perf_counter()
with open(sys.argv[1], encoding="cp932", newline="") as f:
    rows = list(csv.reader(f))
t = time.perf_counter() - t0
with open(sys.argv[2], "w") as f:
    f.write("%d\n" % resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
print("%.1f" % (t * 1000))
PY
}
bench_pair --cold "addrlist_load: whole load pipeline of ours (read, back.csv, rows, duplicates, not-send filters)" ours \
  "python csv.reader (cp932 decode + split only)" theirs
echo "addrlist_load: $(cat "$dir/rows_ours") rows kept; peak memory of the process (last round): ours" \
     "$(awk '{ printf "%.1f", $1 / 1024 }' "$dir/peak_ours") MiB, python $(awk '{ printf "%.1f", $1 / 1024 }' "$dir/peak_python") MiB"
