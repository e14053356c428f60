#!/usr/bin/env bash
# Reference throughput for bench_charset: iconv and Python's codecs on the same 10 MB texts.
# Usage: bash bench/charset.sh <builddir>. Figures are MiB/s (as Google Benchmark's "M/s").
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

# Best of three runs of a command reading $1 and writing to /dev/null, in MiB/s.
iconv_rate() {
  local file=$1 from=$2 to=$3 best=""
  local size
  size=$(stat -c %s "$file")
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    iconv -f "$from" -t "$to" "$file" > /dev/null
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { d = b - a; if (best == "" || d < best) print d; else print best }')
  done
  awk -v s="$size" -v d="$best" 'BEGIN { printf "%.1f", s / d / 1048576 }'
}

echo "iconv CP932 -> ISO-2022-JP:  $(iconv_rate "$dir/fullwidth.sjis" CP932 ISO-2022-JP) MiB/s"
echo "iconv ISO-2022-JP -> CP932:  $(iconv_rate "$dir/fullwidth.jis" ISO-2022-JP CP932) MiB/s"
echo "iconv UTF-8 -> CP932:        $(iconv_rate "$dir/mixed.utf8" UTF-8 CP932) MiB/s"
if iconv -f CP932 -t ISO-2022-JP "$dir/fullwidth.sjis" | cmp -s - "$dir/fullwidth.jis"; then
  echo "iconv ISO-2022-JP output identical to ours: yes"
else
  echo "iconv ISO-2022-JP output identical to ours: NO"
fi

/usr/bin/python3 - "$dir" <<'EOF'
import sys
import time

d = sys.argv[1]
sjis = open(d + "/fullwidth.sjis", "rb").read()
jis = open(d + "/fullwidth.jis", "rb").read()
utf8 = open(d + "/mixed.utf8", "rb").read()

def rate(data, fn):
    best = None
    for _ in range(3):
        t0 = time.perf_counter()
        fn(data)
        t = time.perf_counter() - t0
        best = t if best is None or t < best else best
    return len(data) / best / 1048576

checks = sjis.decode("cp932").encode("iso2022_jp") == jis
print("python cp932 -> iso2022_jp:  %.1f MiB/s" % rate(sjis, lambda b: b.decode("cp932").encode("iso2022_jp")))
print("python iso2022_jp -> cp932:  %.1f MiB/s" % rate(jis, lambda b: b.decode("iso2022_jp").encode("cp932")))
print("python utf-8 -> cp932:       %.1f MiB/s" % rate(utf8, lambda b: b.decode("utf-8").encode("cp932")))
print("python ISO-2022-JP output identical to ours:", "yes" if checks else "NO")
EOF
