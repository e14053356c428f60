#!/usr/bin/env bash
# A .dbx folder file of 100,000 messages opened in the main window (list 42000, as the user
# waits for it: from the folder's click to every row shown, the list file written) beside a
# Python walker of the same file with mmap and struct making the same rows: the same tree
# walk, records, flags, texts and dates. Each side is a process of its own over the same file
# and times its listing itself (neither counts starting the program), in paired rounds, cold
# (the file read from disk, as after a restart) and warm.
# Usage: bash bench/dbx_listing.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bench_start dbx_listing.sh bench_dbx_listing

ours() {
  local out
  out=$("$bin" --window-once "$dir" 2>/dev/null)
  bench_value list_ms "$out"
}

theirs() {
  /usr/bin/python3 - "$dir/Outlook Express/Inbox.dbx" <<'PY'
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
print("%.1f" % ((time.perf_counter() - t0) * 1000))
PY
}

bench_pair --cold "100000 messages opened in the window (list 42000)" ours "python mmap+struct" theirs
bench_pair "100000 messages opened in the window (list 42000)" ours "python mmap+struct" theirs
