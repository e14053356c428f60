#!/usr/bin/env bash
# The converters as a user meets them, beside iconv's process on the same 100 MB files. Every
# side is one whole process doing the same work: read the file, convert it, write the result
# into a new file; each line pair gives its wall time and its processor time (user plus
# system, as the system counted it for that process), both sides back to back in each round
# (bench_common.bash).
#  - one conversion of a file, as iconv does it, Python's codecs shown beside them;
#  - the calls the program makes on whole texts (an outgoing body, a received ISO-2022-JP
#    part, a UTF-8 list file): the file read as the program reads it (the body and the part
#    whole into memory, then converted; the list as the list loader reads it, its encoding
#    found and decoded as read), and the result, which the program keeps whole, written.
# The files are read warm, as just written or received. Outputs are removed before each run,
# so that no side pays for dropping the last run's file.
#  - the program's rule that tells a text file's encoding (DetectTextEncoding), over the whole
#    file read into memory, beside iconv converting the same file; with BENCH_BEFORE naming
#    another build folder (an earlier version's), beside that build's rule as well.
# Usage: [BENCH_BEFORE=<builddir>] bash bench/charset.sh <builddir> [--path detect]; with
# "--path detect", the lines of the encoding rule alone.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bench_start charset.sh bench_charset

# CMD... as a process of its own writing OUT (its last argument), OUT removed first.
fresh_output() {
  rm -f "${!#}"
  bench_process "$@"
}

python_codecs='import sys; open(sys.argv[4], "wb").write(open(sys.argv[3], "rb").read().decode(sys.argv[1]).encode(sys.argv[2]))'

# name, input, iconv's from and to, Python's from and to
compare() {
  local name=$1 input=$2 ifrom=$3 ito=$4 pfrom=$5 pto=$6
  ours() { fresh_output "$bin" --convert "$name" "$dir/$input" "$dir/ours.out"; }
  by_iconv() { fresh_output iconv -f "$ifrom" -t "$ito" "$dir/$input" -o "$dir/iconv.out"; }
  python() { fresh_output /usr/bin/python3 -c "$python_codecs" "$pfrom" "$pto" "$dir/$input" "$dir/python.out"; }
  bench_pair_process "$(printf '%-17s' "$name")" ours iconv by_iconv
  cmp -s "$dir/ours.out" "$dir/iconv.out" || echo "$name: OUTPUT DIFFERS FROM ICONV'S"
  bench_pair_process "$(printf '%-17s' "$name")" ours python python
}

detect_only=false
[ "${2:-}" = --path ] && [ "${3:-}" = detect ] && detect_only=true

if ! $detect_only; then
echo "100 MB files, one conversion per process, 1 thread each:"
compare cp932-iso2022jp fullwidth.sjis CP932 ISO-2022-JP cp932 iso2022_jp
compare iso2022jp-cp932 fullwidth.jis ISO-2022-JP CP932 iso2022_jp cp932
compare utf8-cp932 mixed.utf8 UTF-8 CP932 utf-8 cp932
compare cp932-utf8 mixed.sjis CP932 UTF-8 cp932 utf-8
compare cp932-eucjp fullwidth.sjis CP932 EUC-JP cp932 euc_jp
ours() { fresh_output "$bin" --convert cp932-halfwidth-iso2022jp "$dir/mixed.sjis" "$dir/ours.out"; }
same() { fresh_output "$bin" --convert cp932-iso2022jp "$dir/mixed.sjis" "$dir/plain.out"; }
bench_pair_process "cp932-halfwidth-iso2022jp (no reference writes widened kana; against our plain conversion)" \
  ours "plain" same

echo "The program's calls on the same 100 MB texts, whole processes (read as the program reads, convert, write):"
# path, input, iconv's from and to
user_path() {
  local path=$1 input=$2 ifrom=$3 ito=$4
  ours() { fresh_output "$bin" --path "$path" "$dir/$input" "$dir/ours.out"; }
  by_iconv() { fresh_output iconv -f "$ifrom" -t "$ito" "$dir/$input" -o "$dir/iconv.out"; }
  bench_pair_process "$(printf '%-12s' "$path")" ours iconv by_iconv
  cmp -s "$dir/ours.out" "$dir/iconv.out" || echo "$path: OUTPUT DIFFERS FROM ICONV'S"
}
user_path body fullwidth.sjis CP932 ISO-2022-JP
user_path stored-part fullwidth.jis ISO-2022-JP CP932
user_path utf8-list mixed.utf8 UTF-8 CP932
fi

echo "The program's rule telling the encoding of the same 100 MB files, whole processes (read whole, the encoding found):"
# input, iconv's from
detect() {
  local input=$1 ifrom=$2
  ours() { fresh_output "$bin" --path detect "$dir/$input" "$dir/ours.out"; }
  by_iconv() { fresh_output iconv -f "$ifrom" -t UTF-8 "$dir/$input" -o "$dir/iconv.out"; }
  bench_pair_process "$(printf 'detect %-15s' "$input")" ours "iconv to UTF-8" by_iconv
  if [ -n "${BENCH_BEFORE:-}" ]; then
    before() { fresh_output "$BENCH_BEFORE/bench/bench_charset" --path detect "$dir/$input" "$dir/before.out"; }
    bench_pair_process "$(printf 'detect %-15s' "$input")" ours "$BENCH_BEFORE" before
    cmp -s "$dir/ours.out" "$dir/before.out" ||
      echo "detect $input: ours $(cat "$dir/ours.out"), $BENCH_BEFORE $(cat "$dir/before.out")"
  fi
}
detect fullwidth.sjis CP932
detect mixed.utf8 UTF-8
detect fullwidth.euc EUC-JP
detect kanji.euc EUC-JP
detect kana-pairs.sjis CP932
