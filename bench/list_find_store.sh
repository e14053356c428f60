#!/usr/bin/env bash
# Find next over stores as users keep them (bench/list_find_store.py): a mixed store (20 %
# HTML, 5 % flowed text, plain text of every set, some base64 and quoted-printable, a few mails
# of 20-50 MB) and a store of HTML newsletters, the last mail alone showing the words. Ours
# beside ripgrep on all threads (rg -j8 -l, given the word in every form the mails may hold it,
# -e each) and grep -r -F -l (one thread, the same forms), the three sides taking turns to go
# first in each round: warm, and, run as root, cold (the page cache dropped before each side).
# Each line gives the times (ours: the search as the program times it; the others: the whole
# process) and the peak memory of each process. First, for each word, how many mails the
# raw-bytes check sends to the parse and whether the search finds the mails that every mail's
# parse finds (rg and grep also list the mails that name the word where no reader sees it).
# Ours also gives the processor time of its search alone (user and system, medians).
# Usage: bash bench/list_find_store.sh <builddir> [count] [big mails]. With LIST_FIND_STORES
# set to a folder, the stores are kept there (KIND/mails) and made only when missing, so that
# builds are compared on the same mails.
set -euo pipefail
build=${1:-build}
count=${2:-100000}
big=${3:-20}
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.bash"
bin="$build/bench/bench_list_find"
if [ ! -x "$bin" ]; then
  echo "list_find_store.sh: $bin not built" >&2
  exit 1
fi
if ! command -v rg > /dev/null; then
  echo "list_find_store.sh: ripgrep is not installed (scripts/install-deps.sh --bench)"
  exit 0
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# measured CMD...: runs CMD (exit 0 or 1, as a search that finds nothing ends) and prints
# "WALL_MS PEAK_KB" of its process; its output goes to $dir/out.
measured() {
  /usr/bin/python3 -c '
import os, sys, time
out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
start = time.monotonic_ns()
pid = os.posix_spawnp(sys.argv[2], sys.argv[2:], os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, out, 1)])
_, status, usage = os.wait4(pid, 0)
if os.waitstatus_to_exitcode(status) > 1:
    sys.exit(sys.argv[2] + " failed")
print("%.1f %d" % ((time.monotonic_ns() - start) / 1e6, usage.ru_maxrss))
' "$dir/out" "$@"
}

# Each side prints "MS PEAK_KB"; $dir/found.SIDE keeps what it found.
side_ours() {
  local m
  m=$(measured "$bin" --run "$store" "$word")
  cp "$dir/out" "$dir/found.ours"
  awk '$1 == "user_seconds" { u = $2 } $1 == "system_seconds" { s = $2 } END { print u, s }' "$dir/out" >> "$dir/usage"
  echo "$(awk '$1 == "seconds" { printf "%.1f", $2 * 1000 }' "$dir/out") ${m#* }"
}
side_rg() {
  local m
  m=$(measured rg -j8 -l "${rg_patterns[@]}" "$store/mails")
  cp "$dir/out" "$dir/found.rg"
  echo "$m"
}
side_grep() {
  local m
  m=$(measured env LC_ALL=C grep -r -F -l "${grep_patterns[@]}" "$store/mails")
  cp "$dir/out" "$dir/found.grep"
  echo "$m"
}

# median_of FIELD FILE: the median of that field over the lines of FILE.
median_of() {
  cut -d ' ' -f "$1" "$2" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'
}

# compare LABEL COLD: three rounds, the sides taking turns to go first.
compare() {
  local label=$1 cold=$2 how=warm round s
  local -A ms=() kb=()
  local loads=""
  : > "$dir/usage"
  [ "$cold" = 1 ] && how=$cache
  for ((round = 1; round <= bench_rounds; round++)); do
    loads+="$(cut -d ' ' -f 1 /proc/loadavg) "
    local order
    case $((round % 3)) in
      1) order="ours rg grep" ;;
      2) order="rg grep ours" ;;
      0) order="grep ours rg" ;;
    esac
    for s in $order; do
      [ "$cold" = 1 ] && bench_drop_cache
      local r
      r=$(side_$s)
      ms[$s]+="${r% *} "
      kb[$s]=$(bench_min "-${r#* }" "${kb[$s]:-}")   # the largest, as the smallest negative
    done
  done
  bench_report "$label" "rg -j8 -l" "${ms[ours]}" "${ms[rg]}" "$how, load ${loads% } at the rounds' starts"
  bench_report "$label" "grep -r -F -l" "${ms[ours]}" "${ms[grep]}" "$how, the same rounds"
  echo "  ours' search alone: user $(median_of 1 "$dir/usage") s, system $(median_of 2 "$dir/usage") s (medians)"
  echo "  peak memory: ours $(( -${kb[ours]} / 1024 )) MB, rg $(( -${kb[rg]} / 1024 )) MB," \
       "grep $(( -${kb[grep]} / 1024 )) MB; found: ours row $(awk '$1 == "hit_row" { print $2 }' "$dir/found.ours")" \
       "of $count, rg $(wc -l < "$dir/found.rg") file(s), grep $(wc -l < "$dir/found.grep") file(s)"
}

for kind in mixed html; do
  store=$dir
  if [ -n "${LIST_FIND_STORES:-}" ]; then
    store=$LIST_FIND_STORES/$kind
  else
    rm -rf "$dir/mails" "$dir"/forms.*
  fi
  made=$store/forms.$count.$big
  if [ ! -s "$made" ]; then
    rm -rf "$store/mails"
    mkdir -p "$store"
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/list_find_store.py" "$store" "$count" "$kind" "$big" > "$made.new"
    mv "$made.new" "$made"
  fi
  forms=$(cat "$made")
  echo "store $kind: $count mails, $(du -sm "$store/mails" | cut -f1) MB"
  for word in zebracorn 緑色の象; do
    if [ "$word" = zebracorn ]; then
      hexes=$(echo "$forms" | sed -n 1p)
    else
      hexes=$(echo "$forms" | sed -n '2,$p')
    fi
    rg_patterns=()
    grep_patterns=()
    for hex in $hexes; do
      rg_patterns+=(-e "(?-u)$(echo "$hex" | sed 's/../\\x&/g')")
      grep_patterns+=(-e "$(printf "$(echo "$hex" | sed 's/../\\x&/g')")")
    done
    check=$("$bin" --check "$store" "$word") || true
    echo "  $word: $(bench_value parsed "$check") of $(bench_value mails "$check") mails parsed;" \
         "the search finds $(bench_value found "$check"), every mail's parse $(bench_value parse_found "$check")," \
         "$(bench_value differ "$check") differ"
    "$bin" --run "$store" "$word" > /dev/null   # the mails read once, as a list the user searches is
    compare "list_find_store $kind $word" 0
    if [ "$cache" = cold ]; then
      compare "list_find_store $kind $word" 1
    fi
  done
done
