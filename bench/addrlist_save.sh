#!/usr/bin/env bash
# Saving an edited 100,000-row list (3 comment columns; 1,000 rows modified, deleted and
# inserted) beside Python's csv module reading and rewriting the same file with the same
# edits, in one run. Usage: bash bench/addrlist_save.sh <builddir>.
set -euo pipefail
build=${1:-build}
bin="$build/bench/bench_addrlist_save"
if [ ! -x "$bin" ]; then
  echo "addrlist_save.sh: $bin not built" >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" --write-data "$dir"
cp "$dir/list.csv" "$dir/py.csv"
out=$("$bin" --save-once "$dir/list.csv")
echo "$out" | awk '
  /^edit_ms/ { e = $2 } /^save_ms/ { s = $2 } /^delete10k_ms/ { d = $2 } /^undo10k_ms/ { u = $2 } /^rows/ { r = $2 }
  END { printf "ours: 3,000 edits %.1f ms, save %.1f ms (%d rows); 10,000 rows deleted %.1f ms, one undo %.1f ms\n", e, s, r, d, u }'

/usr/bin/python3 - "$dir/py.csv" <<'PY'
import csv
import sys
import time

path = sys.argv[1]
t0 = time.perf_counter()
with open(path, encoding="cp932", newline="") as f:
    rows = list(csv.reader(f))
n = len(rows)
step = n // 1000
for k in range(1000):
    rows[k * step][0:5] = ["mod%d@example.jp" % k, "変更", "a", "b", "c"]
for k in range(1000):
    del rows[k * (step - 1) + 1]
for k in range(1000):
    rows.insert(k * (step - 2) + 2, ["ins%d@example.jp" % k, "挿入", "", "", ""])
with open(path + ".tmp", "w", encoding="cp932", newline="") as f:
    csv.writer(f, lineterminator="\r\n").writerows(rows)
print("python csv (read, same edits, rewrite): %.1f ms, %d rows" % ((time.perf_counter() - t0) * 1000, len(rows)))
PY
