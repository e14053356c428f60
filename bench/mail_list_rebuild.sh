#!/usr/bin/env bash
# 100,000 stored mails (the stored-mail generator's mix) read into the external store's list
# and into the trash as a mail-list rebuild does, the rows sorted by date both ways, and a
# cancel timed; beside Python's email package walking the same folder and decoding each
# mail's Subject, From and Date into rows.
# Usage: bash bench/mail_list_rebuild.sh <builddir> [count].
set -euo pipefail
build=${1:-build}
count=${2:-100000}
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.bash"
gen="$build/bench/bench_stored_mail"
bin="$build/bench/bench_mail_list_rebuild"
for b in "$gen" "$bin"; do
  if [ ! -x "$b" ]; then
    echo "mail_list_rebuild.sh: $b not built" >&2
    exit 1
  fi
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$gen" --write-data "$dir" "$count"
echo "mails: $count, $(du -sm "$dir/mails" | cut -f1) MB"

# Run as root, both sides read cold (the page cache dropped before each); else warm.
echo "page cache: $cache"
bench_drop_cache
out=$("$bin" --run "$dir")
value() { echo "$out" | awk -v k="$1" '$1 == k { print $2 }'; }
echo "ours: list 42000 $(value store_rows) rows in $(value store_seconds) s ($(value store_to_me) to me, $(value store_attached) with attachments)," \
     "trash $(value trash_rows) rows in $(value trash_seconds) s"
echo "ours: date sort $(value sort_down_seconds) s down, $(value sort_up_seconds) s up;" \
     "cancel answered in $(value cancel_seconds) s; peak $(awk -v k="$(value peak_rss_kb)" 'BEGIN { printf "%.1f", k / 1024 }') MiB"

bench_drop_cache
/usr/bin/python3 - "$dir" "$(value store_seconds)" <<'PY'
import email.parser
import email.policy
import email.utils
import os
import sys
import time

folder = os.path.join(sys.argv[1], "mails")
ours = float(sys.argv[2])
t0 = time.perf_counter()
parser = email.parser.BytesHeaderParser(policy=email.policy.default)
rows = []
for name in sorted(os.listdir(folder)):
    path = os.path.join(folder, name)
    with open(path, "rb") as f:
        msg = parser.parse(f)
    date = msg["Date"]
    rows.append((str(msg["Subject"] or ""), str(msg["From"] or ""),
                 date.datetime if date is not None and date.datetime else None, path))
t = time.perf_counter() - t0
print("python: %d rows in %.3f s (BytesHeaderParser, Subject, From and Date decoded); ours is %.1fx faster"
      % (len(rows), t, t / ours if ours > 0 else 0.0))
PY
