#!/usr/bin/env bash
# The converters as a user meets them: one conversion of a 100 MB file in a fresh process
# (read, convert, write), ours beside iconv's and Python's processes on the same files in the
# same run. Best of three runs of each; the ratio is ours against iconv.
# Usage: bash bench/charset.sh <builddir>.
set -euo pipefail
build=${1:-build}
bin="$build/bench/bench_charset"
if [ ! -x "$bin" ]; then
  echo "charset.sh: $bin not built" >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" --write-data "$dir"

# Seconds of the fastest of three runs of a command.
best_of_three() {
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@"
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { d = b - a; if (best == "" || d < best) print d; else print best }')
  done
  echo "$best"
}

ours() { "$bin" --convert "$1" "$2" "$3"; }
by_iconv() { iconv -f "$1" -t "$2" "$3" > "$4"; }
by_python() {
  /usr/bin/python3 -c 'import sys; open(sys.argv[4], "wb").write(open(sys.argv[3], "rb").read().decode(sys.argv[1]).encode(sys.argv[2]))' "$@"
}

# name, input, iconv's from and to, Python's from and to
compare() {
  local name=$1 input=$2 ifrom=$3 ito=$4 pfrom=$5 pto=$6
  local size t_ours t_iconv t_python same
  size=$(stat -c %s "$dir/$input")
  t_ours=$(best_of_three ours "$name" "$dir/$input" "$dir/ours.out")
  t_iconv=$(best_of_three by_iconv "$ifrom" "$ito" "$dir/$input" "$dir/iconv.out")
  t_python=$(best_of_three by_python "$pfrom" "$pto" "$dir/$input" "$dir/python.out")
  same=NO
  cmp -s "$dir/ours.out" "$dir/iconv.out" && same=yes
  awk -v n="$name" -v s="$size" -v o="$t_ours" -v i="$t_iconv" -v p="$t_python" -v same="$same" 'BEGIN {
    m = s / 1048576
    printf "%-26s ours %7.1f MiB/s   iconv %7.1f MiB/s   python %7.1f MiB/s   ours/iconv %.2fx   output as iconv: %s\n",
           n, m / o, m / i, m / p, i / o, same }'
}

echo "100 MB files, one conversion per process (read, convert, write), warm: best of three, 1 thread each:"
compare cp932-iso2022jp fullwidth.sjis CP932 ISO-2022-JP cp932 iso2022_jp
compare iso2022jp-cp932 fullwidth.jis ISO-2022-JP CP932 iso2022_jp cp932
compare utf8-cp932 mixed.utf8 UTF-8 CP932 utf-8 cp932
compare cp932-utf8 mixed.sjis CP932 UTF-8 cp932 utf-8
compare cp932-eucjp fullwidth.sjis CP932 EUC-JP cp932 euc_jp
t=$(best_of_three ours cp932-halfwidth-iso2022jp "$dir/mixed.sjis" "$dir/ours.out")
awk -v s="$(stat -c %s "$dir/mixed.sjis")" -v o="$t" 'BEGIN {
  printf "%-26s ours %7.1f MiB/s   (half-width katakana widened on the way; neither reference writes them)\n",
         "cp932-halfwidth-iso2022jp", s / 1048576 / o }'
