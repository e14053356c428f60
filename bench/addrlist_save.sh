#!/usr/bin/env bash
# Saving an edited 100,000-row list (3 comment columns; 1,000 rows modified, deleted and
# inserted) beside Python's csv module reading and rewriting the same file with the same
# edits. Usage: bash bench/addrlist_save.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bench_start addrlist_save.sh bench_addrlist_save

cat > "$dir/edit.py" <<'PY'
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
print("rows", len(rows))
print("%.1f" % ((time.perf_counter() - t0) * 1000))
PY

# Each side on a fresh copy of the list, timed from inside its own process: the load (ours)
# or read (Python), the same 3,000 edits, and the save or rewrite; the page cache is dropped
# before each side.
ours() {
  local run out
  run=$(mktemp -d "$dir/ours.XXXXXX")
  cp "$dir/list.csv" "$run/list.csv"
  bench_drop_cache
  out=$("$bin" --save-once "$run/list.csv")
  echo "$out" | awk '
    /^load_ms/ { l = $2 } /^edit_ms/ { e = $2 } /^save_ms/ { s = $2 } /^delete10k_ms/ { d = $2 } /^undo10k_ms/ { u = $2 } /^rows/ { r = $2 }
    END { printf "ours: load %.1f ms, 3,000 edits %.1f ms, save %.1f ms (%d rows); 10,000 rows deleted %.1f ms, one undo %.1f ms\n", l, e, s, r, d, u }' >&2
  echo "$out" | awk '/^load_ms/ { l = $2 } /^edit_ms/ { e = $2 } /^save_ms/ { s = $2 } END { printf "%.1f\n", l + e + s }'
}
python() {
  cp "$dir/list.csv" "$dir/py.csv"
  bench_drop_cache
  /usr/bin/python3 "$dir/edit.py" "$dir/py.csv"
}
bench_pair --cold "addrlist_save: load, 3,000 edits and save of 100,000 rows" ours "Python csv" python
