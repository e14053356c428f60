#!/usr/bin/env bash
# Find next over a list of 100,000 stored mails whose last mail alone holds the words.
# First, warm, beside ripgrep on all threads (rg -j8 -l, when it is installed) in paired
# rounds with the load average at each round's start: single-part text mails of each kind
# (Shift_JIS 8bit, UTF-8 8bit, ISO-2022-JP, UTF-8 in base64 and in quoted-printable), an
# ASCII and a Japanese word, ripgrep given the word's bytes in the mails' own set (a byte
# pattern: -F takes only UTF-8), so that it finds no mail where the word is encoded; each line
# says which mail each side found. Run as root, the Shift_JIS, UTF-8 and ISO-2022-JP mails are
# searched cold too, beside rg -j8 and grep -r -F -l (one thread) in the same rounds, the page
# cache dropped before each side and the three sides taking turns to go first. Then the
# stored-mail generator's mix beside grep -r -F -l
# (one thread): an ASCII word, and a Japanese word in an ISO-2022-JP body, which grep is given
# as the word's ISO-2022-JP bytes. Run as root, those read cold (the page cache dropped
# before each). Also how fast a cancel stops the search.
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

# ours_find WORD: the find's time in ms; the last run's figures are kept in $dir/last.
ours_find() {
  local out
  out=$("$bin" --run "$dir" "$1")
  echo "$out" > "$dir/last"
  echo "$out" | awk '$1 == "seconds" { printf "%.1f\n", $2 * 1000 }'
}
# The kinds of mail beside ripgrep.
if command -v rg > /dev/null; then
  # rg_find HEX: ripgrep's time in ms for the bytes HEX over the mails; the files it listed are
  # kept in $dir/rg.
  rg_find() {
    local pattern
    pattern="(?-u)$(echo "$1" | sed 's/../\\x&/g')"
    bench_wall_ms sh -c 'rg -j8 -l -e "$1" "$2" > "$3"; [ $? -le 1 ]' rg_find "$pattern" "$dir/mails" "$dir/rg"
  }
  kinds_pair() {
    local label=$1 word=$2 hex=$3 o t oursAll="" theirsAll="" loads="" round
    for ((round = 1; round <= bench_rounds; round++)); do
      loads+="$(cut -d ' ' -f 1 /proc/loadavg) "
      if bench_ours_first "$round"; then
        o=$(ours_find "$word"); t=$(rg_find "$hex")
      else
        t=$(rg_find "$hex"); o=$(ours_find "$word")
      fi
      oursAll+="$o "
      theirsAll+="$t "
    done
    bench_report "$label" "rg -j8 -l" "$oursAll" "$theirsAll" "warm, load ${loads% } at the rounds' starts"
    echo "  found: ours row $(awk '$1 == "hit_row" { print $2 }' "$dir/last") of $count," \
         "rg $(wc -l < "$dir/rg") file(s) $(sed 's|.*/||' "$dir/rg" | tr '\n' ' ')"
  }
  # grep_bytes HEX: grep's time in ms for the bytes HEX over the mails.
  grep_bytes() {
    local bytes
    bytes=$(printf "$(echo "$1" | sed 's/../\\x&/g')")
    bench_wall_ms sh -c 'LC_ALL=C grep -r -F -l -e "$1" "$2" > "$3"; [ $? -le 1 ]' grep_bytes "$bytes" "$dir/mails" \
      "$dir/grep"
  }
  # The same mails cold: the page cache dropped before each side of each round, the three
  # sides taking turns to go first.
  kinds_cold() {
    local label=$1 word=$2 hex=$3 o t g oursAll="" rgAll="" grepAll="" loads="" round
    for ((round = 1; round <= bench_rounds; round++)); do
      loads+="$(cut -d ' ' -f 1 /proc/loadavg) "
      case $((round % 3)) in
        1) bench_drop_cache; o=$(ours_find "$word"); bench_drop_cache; t=$(rg_find "$hex")
           bench_drop_cache; g=$(grep_bytes "$hex") ;;
        2) bench_drop_cache; t=$(rg_find "$hex"); bench_drop_cache; g=$(grep_bytes "$hex")
           bench_drop_cache; o=$(ours_find "$word") ;;
        0) bench_drop_cache; g=$(grep_bytes "$hex"); bench_drop_cache; o=$(ours_find "$word")
           bench_drop_cache; t=$(rg_find "$hex") ;;
      esac
      oursAll+="$o "
      rgAll+="$t "
      grepAll+="$g "
    done
    bench_report "$label" "rg -j8 -l" "$oursAll" "$rgAll" "$cache, load ${loads% } at the rounds' starts"
    bench_report "$label" "grep -r -F -l" "$oursAll" "$grepAll" "$cache, the same rounds"
    echo "  found: ours row $(awk '$1 == "hit_row" { print $2 }' "$dir/last") of $count," \
         "rg $(wc -l < "$dir/rg") file(s), grep $(wc -l < "$dir/grep") file(s)"
  }
  for kind in sjis utf8 jis base64 qp; do
    rm -rf "$dir/mails"
    words=$(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/list_find_mails.py" "$dir" "$count" "$kind")
    ascii=$(echo "$words" | sed -n 1p)
    kanji=$(echo "$words" | sed -n 2p)
    ours_find zebracorn > /dev/null   # the mails read once, as a list the user searches is
    kinds_pair "list_find $kind zebracorn" zebracorn "$ascii"
    kinds_pair "list_find $kind 緑色の象" 緑色の象 "$kanji"
    if [ "$cache" = cold ] && [ "$kind" != base64 ] && [ "$kind" != qp ]; then
      kinds_cold "list_find $kind zebracorn" zebracorn "$ascii"
      kinds_cold "list_find $kind 緑色の象" 緑色の象 "$kanji"
    fi
  done
  rm -rf "$dir/mails"
else
  echo "list_find.sh: ripgrep is not installed (scripts/install-deps.sh --bench): no lines beside it"
fi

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
