#!/usr/bin/env bash
# Result pages of the web directory parsed into rows: 1,000 pages of 20 entries (a quarter
# sharing home pages) beside a Python script doing the same with re and sets on the same
# pages, in paired rounds (bench_common.bash). In each round each side reads the pages, then
# parses them three times, its best pass counting.
# Usage: bash bench/web_scrape.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bin="$build/bench/bench_web_scrape"
if [ ! -x "$bin" ]; then
  echo "web_scrape.sh: $bin not built" >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" --write-data "$dir"
ours() {
  "$bin" --run-once "$dir" | awk '
    /^pages/ { p = $2 } /^entries/ { e = $2 } /^rows/ { r = $2 } /^homepages/ { h = $2 } /^seconds/ { s = $2 }
    END { printf "ours: %d pages, %d entries, %d rows (%d with a home page)\n%.1f\n", p, e, r, h, s * 1000 }'
}
theirs() {
  /usr/bin/python3 - "$dir" <<'PY'
import os
import re
import sys
import time

src = sys.argv[1]
names = sorted(n for n in os.listdir(src) if n.startswith("page"))
pages = []
for n in names:
    with open(os.path.join(src, n), "rb") as f:
        pages.append(f.read())

def run():
    comment = re.compile(rb"<!--.*?-->", re.S)
    title_re = re.compile(rb"^[^>]*>([^<]*)</a>")
    mailto_re = re.compile(rb"mailto:([A-Za-z0-9_.\-/]+@[A-Za-z0-9_.\-]+)", re.I)
    plain_re = re.compile(rb">\s*([A-Za-z0-9_.\-/]+@[A-Za-z0-9_.\-]+)\s*<")
    home_re = re.compile(rb">\s*(https?://[^<\s]+)\s*<", re.I)
    addr_re = re.compile("<th>住所</th><td>([^<]*)".encode("cp932"))
    tel_re = re.compile(rb"<th>TEL</th><td>([^<]*)")
    mails = set()
    homes = set()
    rows = []
    entries = 0
    for page in pages:
        page = comment.sub(b"", page)
        for part in page.split(b"<h2><a href=")[1:]:
            m = title_re.search(part)
            if not m or not m.group(1).strip():
                continue
            entries += 1
            mail = mailto_re.search(part) or plain_re.search(part)
            if not mail:
                continue
            mail = mail.group(1)
            home = home_re.search(part)
            home = home.group(1) if home else b""
            if home in homes:
                home = b""
            if mail in mails:
                continue
            a = addr_re.search(part)
            t = tel_re.search(part)
            rows.append((m.group(1).strip(), mail, home, t.group(1) if t else b"", a.group(1) if a else b""))
            mails.add(mail)
            if home:
                homes.add(home)
    return rows, entries


best = None
for _ in range(3):
    t0 = time.perf_counter()
    rows, entries = run()
    s = time.perf_counter() - t0
    best = s if best is None or s < best else best
s = best
print("%.1f" % (s * 1000))
PY
}
bench_pair "web_scrape: 1000 result pages parsed into rows" ours "Python re" theirs
