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
python_rows() {
  /usr/bin/python3 - "$dir" <<'PY'
import email.parser
import email.policy
import email.utils
import os
import sys
import time

folder = os.path.join(sys.argv[1], "mails")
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
print("%.1f" % ((time.perf_counter() - t0) * 1000))
PY
}
# Paired rounds (bench_common.bash), cold: each side reads the folder as after a restart.
oursAll="" theirsAll="" out=""
for ((round = 1; round <= bench_rounds; round++)); do
  if bench_ours_first "$round"; then
    bench_drop_cache; out=$("$bin" --run "$dir")
    bench_drop_cache; t=$(python_rows)
  else
    bench_drop_cache; t=$(python_rows)
    bench_drop_cache; out=$("$bin" --run "$dir")
  fi
  oursAll+="$(awk -v s="$(bench_value store_seconds "$out")" 'BEGIN { printf "%.1f", s * 1000 }') "
  theirsAll+="$t "
done
value() { echo "$out" | awk -v k="$1" '$1 == k { print $2 }'; }
echo "ours (last round): list 42000 $(value store_rows) rows in $(value store_seconds) s ($(value store_to_me) to me, $(value store_attached) with attachments)," \
     "trash $(value trash_rows) rows in $(value trash_seconds) s"
echo "ours (last round): date sort $(value sort_down_seconds) s down, $(value sort_up_seconds) s up;" \
     "cancel answered in $(value cancel_seconds) s; peak $(awk -v k="$(value peak_rss_kb)" 'BEGIN { printf "%.1f", k / 1024 }') MiB"
bench_report "mail_list_rebuild: $count stored mails listed into list 42000" \
  "Python BytesHeaderParser (Subject, From and Date decoded)" "$oursAll" "$theirsAll" "$cache"
