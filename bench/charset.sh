#!/usr/bin/env bash
# The converters as a user meets them, beside iconv's process on the same 100 MB files:
#  - one conversion of a file in a fresh process (read, convert, write), by wall time, Python's
#    codecs shown beside them;
#  - the calls the program makes on whole texts (an outgoing body, a received ISO-2022-JP
#    part, a UTF-8 list file), by processor time: ours the call on a text already read (as
#    the program has read it before it converts) and writing the result, iconv's its process.
# Each line: both sides back to back in each round (bench_common.bash). The files are read
# warm, as just written or received.
# Usage: bash bench/charset.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bench_start charset.sh bench_charset

by_python() {
  /usr/bin/python3 -c 'import sys; open(sys.argv[4], "wb").write(open(sys.argv[3], "rb").read().decode(sys.argv[1]).encode(sys.argv[2]))' "$@"
}

# name, input, iconv's from and to, Python's from and to
compare() {
  local name=$1 input=$2 ifrom=$3 ito=$4 pfrom=$5 pto=$6
  ours() { bench_wall_ms "$bin" --convert "$name" "$dir/$input" "$dir/ours.out"; }
  by_iconv() { bench_wall_ms iconv -f "$ifrom" -t "$ito" "$dir/$input" -o "$dir/iconv.out"; }
  python() { bench_wall_ms by_python "$pfrom" "$pto" "$dir/$input" "$dir/python.out"; }
  bench_pair "$(printf '%-17s wall' "$name")" ours iconv by_iconv
  bench_pair "$(printf '%-17s wall' "$name")" ours python python
  cmp -s "$dir/ours.out" "$dir/iconv.out" || echo "$name: OUTPUT DIFFERS FROM ICONV'S"
}

echo "100 MB files, one conversion per process, 1 thread each:"
compare cp932-iso2022jp fullwidth.sjis CP932 ISO-2022-JP cp932 iso2022_jp
compare iso2022jp-cp932 fullwidth.jis ISO-2022-JP CP932 iso2022_jp cp932
compare utf8-cp932 mixed.utf8 UTF-8 CP932 utf-8 cp932
compare cp932-utf8 mixed.sjis CP932 UTF-8 cp932 utf-8
compare cp932-eucjp fullwidth.sjis CP932 EUC-JP cp932 euc_jp
ours() { bench_wall_ms "$bin" --convert cp932-halfwidth-iso2022jp "$dir/mixed.sjis" "$dir/ours.out"; }
same() { bench_wall_ms "$bin" --convert cp932-iso2022jp "$dir/mixed.sjis" "$dir/ours.out"; }
bench_pair "cp932-halfwidth-iso2022jp wall (no reference writes widened kana; against our plain conversion)" \
  ours "plain" same

echo "The program's calls on the same 100 MB texts, processor time (user + system): ours the call on"
echo "the text already read, and writing its result; iconv its whole process:"
# path, input, iconv's from and to
user_path() {
  local path=$1 input=$2 ifrom=$3 ito=$4
  ours() { "$bin" --path "$path" "$dir/$input" "$dir/ours.out"; }
  by_iconv() { bench_cpu_ms iconv -f "$ifrom" -t "$ito" "$dir/$input" -o "$dir/iconv.out"; }
  bench_pair "$(printf '%-12s cpu' "$path")" ours iconv by_iconv
  cmp -s "$dir/ours.out" "$dir/iconv.out" || echo "$path: OUTPUT DIFFERS FROM ICONV'S"
}
user_path body fullwidth.sjis CP932 ISO-2022-JP
user_path stored-part fullwidth.jis ISO-2022-JP CP932
user_path utf8-list mixed.utf8 UTF-8 CP932
