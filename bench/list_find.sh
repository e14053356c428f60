#!/usr/bin/env bash
# Find next over a list of 100,000 stored mails (the stored-mail generator's mix) whose last
# mail alone holds the words, beside grep -r -F -l of the same word over the same folder in
# paired rounds (bench_common.bash): an ASCII word, and a Japanese word in an ISO-2022-JP body, which grep is given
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
# ours_find WORD: the find's time in ms; the last run's figures are kept in $dir/last.
ours_find() {
  local out
  out=$("$bin" --run "$dir" "$1")
  echo "$out" > "$dir/last"
  echo "$out" | awk '$1 == "seconds" { printf "%.1f\n", $2 * 1000 }'
}
# grep_find BYTES: grep's time in ms over the same mails.
grep_find() {
  bench_wall_ms sh -c 'grep -r -F -l -- "$1" "$2" | wc -l' grep_find "$1" "$dir/mails"
}
# The word's JIS bytes without the escapes around them: the body's line goes on after it.
jis=$(/usr/bin/python3 -c 'print("緑色の象".encode("iso-2022-jp")[3:-3].decode("ascii"))')
ours_ascii() { ours_find zebracorn; }
grep_ascii() { grep_find zebracorn; }
ours_kanji() { ours_find 緑色の象; }
grep_kanji() { grep_find "$jis"; }
report() {
  value() { awk -v k="$1" '$1 == k { print $2 }' "$dir/last"; }
  echo "ours ($1, last round): hit row $(value hit_row) of $(value rows), line $(value line), $(value files_read) files read" \
       "on $(value threads) threads; cancel answered in $(value cancel_seconds) s"
}
bench_pair --cold "list_find zebracorn" ours_ascii "grep -r -F -l (1 thread)" grep_ascii
report zebracorn
bench_pair --cold "list_find 緑色の象" ours_kanji "grep -r -F -l of the ISO-2022-JP bytes (1 thread)" grep_kanji
report 緑色の象
