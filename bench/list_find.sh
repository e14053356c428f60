#!/usr/bin/env bash
# Find next over a list of 100,000 stored mails (the stored-mail generator's mix) whose last
# mail alone holds the words, beside grep -r -F -l of the same word over the same folder in
# the same run: an ASCII word, and a Japanese word in an ISO-2022-JP body, which grep is given
# as the word's ISO-2022-JP bytes (the way grep finds it in the raw files). Run as root, both
# read cold (the page cache dropped before each). Also how fast a cancel stops the search.
# Usage: bash bench/list_find.sh <builddir> [count].
set -euo pipefail
build=${1:-build}
count=${2:-100000}
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.bash"
gen="$build/bench/bench_stored_mail"
bin="$build/bench/bench_list_find"
for b in "$gen" "$bin"; do
  if [ ! -x "$b" ]; then
    echo "list_find.sh: $b not built" >&2
    exit 1
  fi
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$gen" --write-data "$dir" "$count"
last="$dir/mails/$(ls "$dir/mails" | sort | tail -n 1)"
# The last mail becomes an ISO-2022-JP text mail holding both words.
/usr/bin/python3 - "$last" <<'PY'
import sys
body = "いつもお世話になっております。\r\nzebracorn の件です。\r\n緑色の象を見ました。\r\n"
mail = ("From: last@example.jp\r\nTo: staff@example.co.jp\r\nSubject: last\r\n"
        "Content-Type: text/plain; charset=ISO-2022-JP\r\n\r\n").encode("ascii") + body.encode("iso-2022-jp")
open(sys.argv[1], "wb").write(mail)
PY
echo "mails: $count, $(du -sm "$dir/mails" | cut -f1) MB"

echo "page cache: $cache"
run_ours() {
  local out
  bench_drop_cache
  out=$("$bin" --run "$dir" "$1")
  value() { echo "$out" | awk -v k="$1" '$1 == k { print $2 }'; }
  echo "ours ($1): hit row $(value hit_row) of $(value rows), line $(value line), $(value files_read) files read" \
       "on $(value threads) threads in $(value seconds) s; cancel answered in $(value cancel_seconds) s"
}
# run_grep LABEL BYTES
run_grep() {
  local t0 t1 found
  bench_drop_cache
  t0=$(date +%s.%N)
  found=$(grep -r -F -l -- "$2" "$dir/mails" | wc -l || true)
  t1=$(date +%s.%N)
  echo "grep -r -F -l ($1): $found files on 1 thread in $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') s"
}
run_ours zebracorn
run_grep zebracorn zebracorn
run_ours 緑色の象
# The word's JIS bytes without the escapes around them: the body's line goes on after it.
jis=$(/usr/bin/python3 -c 'print("緑色の象".encode("iso-2022-jp")[3:-3].decode("ascii"))')
run_grep "緑色の象 as ISO-2022-JP" "$jis"
