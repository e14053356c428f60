#!/usr/bin/env bash
# A .dbx folder file of 100,000 messages opened in the main window (list 42000, as the user
# waits for it) beside a Python walker of the same file with mmap and struct making the same
# rows: the same tree walk, records, flags, texts and dates. Each is a whole process over the
# same file; the best of three is shown.
# Usage: bash bench/dbx_listing.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bench_start dbx_listing.sh bench_dbx_listing

best=""
for _ in 1 2 3; do
  out=$("$bin" --window-once "$dir" 2>/dev/null)
  ms=$(echo "$out" | awk '/^list_ms/ { print $2 }')
  rows=$(echo "$out" | awk '/^rows/ { print $2 }')
  best=$(bench_min "$ms" "$best")
done
echo "ours: 100000 messages opened in the window (list 42000): ${best} ms, ${rows} rows (warm: best of three)"

/usr/bin/python3 - "$dir/Outlook Express/Inbox.dbx" "$best" <<'PY'
import datetime
import mmap
import struct
import sys
import time


def walk(m, node, out):
    child, = struct.unpack_from("<I", m, node + 8)
    entries = m[node + 0x11]
    if child:
        walk(m, child, out)
    for e in range(entries):
        value, sub, _ = struct.unpack_from("<III", m, node + 0x18 + 12 * e)
        if value:
            out.append(value)
        if sub:
            walk(m, sub, out)


def record(m, at):
    length, = struct.unpack_from("<I", m, at + 4)
    count = m[at + 10]
    table = at + 12
    data = table + 4 * count
    end = table + length
    values = {}
    prev = None
    for i in range(count):
        entry, = struct.unpack_from("<I", m, table + 4 * i)
        index = entry & 0x7F
        if entry & 0x80:
            values[index] = m[table + 4 * i + 1:table + 4 * i + 4]
        else:
            start = data + (entry >> 8)
            if prev is not None:
                values[prev[0]] = m[prev[1]:start]
            prev = (index, start)
    if prev is not None:
        values[prev[0]] = m[prev[1]:end]
    return values


def text(values, i):
    v = values.get(i)
    return v[:-1] if v else b""


def date(values, i):
    v = values.get(i)
    if not v or len(v) < 8:
        return ""
    ft, = struct.unpack_from("<Q", v)
    t = datetime.datetime.fromtimestamp(ft / 10000000 - 11644473600)
    return t.strftime("%H:%M %m/%d/%Y")


best = None
for _ in range(3):
    t0 = time.perf_counter()
    with open(sys.argv[1], "rb") as f:
        m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        count, = struct.unpack_from("<I", m, 0xC4)
        root, = struct.unpack_from("<I", m, 0xE4)
        offsets = []
        walk(m, root, offsets)
        rows = []
        for at in offsets:
            v = record(m, at)
            flags = v.get(1)
            if not flags or not flags[0] & 1:
                continue
            sent = v.get(2)
            high = struct.unpack_from("<I", sent, 4)[0] if sent and len(sent) >= 8 else 0x7FFFFFFF
            dates = (date(v, 2), date(v, 18)) if high < 0x4000000 else ("", "")
            rows.append((flags[0] & 0x80, text(v, 5), b"To: " + text(v, 19), text(v, 13), text(v, 14), dates,
                         struct.unpack_from("<I", v.get(4, b"\0\0\0\0"))[0]))
        m.close()
    ms = (time.perf_counter() - t0) * 1000
    best = ms if best is None or ms < best else best
ours = float(sys.argv[2])
print("python mmap+struct: list %d messages: %.1f ms, %d rows; ours %.2fx faster" % (count, best, len(rows), best / ours))
PY
