#!/usr/bin/env bash
# 20,000 held items filled into the held list (1038) as the window does, beside a plain Python
# reader of the same files (each header file and its Mail.txt read, one row each), in paired
# rounds (bench_common.bash). Run as root, the page cache is dropped before each side (cold,
# as after a restart); otherwise both read warm and the line says so.
# Usage: bash bench/outbox_list.sh <builddir> [count].
set -euo pipefail
build=${1:-build}
count=${2:-20000}
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.bash"
bench_start outbox_list.sh bench_outbox_list
"$bin" --write-data "$dir" "$count"

ours() {
  local out
  out=$("$bin" --run "$dir")
  echo "$out" | awk '$1 == "seconds" { s = $2 } END { printf "%.1f\n", s * 1000 }'
}
theirs() {
  /usr/bin/python3 - "$dir/Brelvane/Mail" <<'PY'
import os
import sys
import time

root = sys.argv[1]
folder = os.path.join(root, "Resv")
t0 = time.perf_counter()
rows = []
for name in sorted(os.listdir(folder)):
    if not name.endswith(".txt") or name in ("custom.txt", "list.txt"):
        continue
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        continue
    with open(path, "rb") as f:
        data = f.read()
    fields = {}
    for line in data.split(b"\r\n"):
        key, sep, value = line.partition(b": ")
        if sep:
            fields.setdefault(key, value)
    body = b""
    text = fields.get(b"TextFile")
    if text:
        with open(os.path.join(root, text.decode("cp932").replace("\\", "/")), "rb") as f:
            body = f.read()
    rows.append((b"A" if fields.get(b"Attf") else b"H" if body.startswith(b"<!DOCTYPE") else b"",
                 fields.get(b"To", b""), fields.get(b"From", b""), fields.get(b"Subject", b""),
                 fields.get(b"Date", b""), fields.get(b"Server", b""), len(data), path))
print("%.1f" % ((time.perf_counter() - t0) * 1000))
PY
}
bench_pair --cold "outbox_list: $count held items filled into the held list (ours on its reading threads)" ours \
  "Python reader (1 thread)" theirs
