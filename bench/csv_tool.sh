#!/usr/bin/env bash
# The CSV tool's split of 1,000,000 rows in five files (10 % repeated addresses, 10,000
# not-send addresses, files of 800 rows) beside Python's csv module reading the same files,
# dropping the same rows with a set and writing the same lines, in paired rounds
# (bench_common.bash), cold: the files read from disk.
# Usage: bash bench/csv_tool.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bin="$build/bench/bench_csv_tool"
if [ ! -x "$bin" ]; then
  echo "csv_tool.sh: $bin not built" >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" --write-data "$dir/in"
ours() {
  local out
  rm -rf "$dir/ours"
  out=$("$bin" --run-once "$dir/in" "$dir/ours")
  echo "$out" | awk '
    /^rows/ { r = $2 } /^written/ { w = $2 } /^files/ { f = $2 } /^seconds/ { s = $2 }
    END { printf "ours: %d rows read, %d written into %d files\n%.1f\n", r, w, f, s * 1000 }'
}
theirs() {
  rm -rf "$dir/py"
  /usr/bin/python3 - "$dir/in" "$dir/py" <<'PY'
import csv
import os
import sys
import time

src, out = sys.argv[1], sys.argv[2]
os.makedirs(out)
t0 = time.perf_counter()
with open(os.path.join(src, "nsend.txt")) as f:
    notsend = set(line.strip() for line in f)
seen = set()
rows = written = 0
number = 0
dst = None
in_file = 0
for k in range(1, 6):
    with open(os.path.join(src, "in%d.csv" % k), encoding="cp932", newline="") as f:
        for row in csv.reader(f):
            rows += 1
            address = row[1] if len(row) > 1 else ""
            if not address or address in notsend or address in seen:
                continue
            seen.add(address)
            if dst is None or in_file == 800:
                if dst:
                    dst.close()
                number += 1
                dst = open(os.path.join(out, "part_%03d.CSV" % number), "w", encoding="cp932", newline="")
                writer = csv.writer(dst, lineterminator="\r\n")
                in_file = 0
            writer.writerow(row)
            in_file += 1
            written += 1
if dst:
    dst.close()
s = time.perf_counter() - t0
print("%.1f" % (s * 1000))
PY
}
bench_pair --cold "csv_tool: 1000000 rows split into files of 800" ours "Python csv" theirs
