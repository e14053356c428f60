#!/usr/bin/env bash
# Runs a fuzz target of tests/fuzz for a while, starting from its corpus in tests/data (and, for
# the stored-mail parser, the public test mails of tests/data/mail/public).
# An input that crashes the target or makes it hang, again when it is run on its own, is
# copied into that corpus, which the ordinary test run replays; other finds (leaks of our
# code, inputs that do not fail again) stay in build-fuzz/finds for a look. Leaks of the
# system libraries' own memory are suppressed by tests/fuzz/lsan.supp.
#   scripts/fuzz.sh [target] [seconds]     (default: stored_mail_fuzz, 300)
# Targets: stored_mail_fuzz dbx_reader_fuzz gif_walker_fuzz web_scrape_fuzz imports_fuzz
#          mail_item_fuzz smime_fuzz bounce_fuzz ftp_list_fuzz list_reader_fuzz active_content_fuzz
#          text_part_fuzz search_check_fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-stored_mail_fuzz}
seconds=${2:-300}
seeds=()
case "$target" in
  stored_mail_fuzz) corpus=tests/data/mail/corpus; seeds=(tests/data/mail/public) ;;
  dbx_reader_fuzz) corpus=tests/data/dbx/corpus; mkdir -p "$corpus" ;;
  active_content_fuzz) corpus=tests/data/html/active_content ;;
  web_scrape_fuzz) corpus=tests/data/webdir/corpus ;;
  imports_fuzz) corpus=tests/data/imports/corpus ;;
  mail_item_fuzz) corpus=tests/data/items/corpus ;;
  smime_fuzz) corpus=tests/data/smime/corpus ;;
  bounce_fuzz) corpus=tests/data/bounce/corpus ;;
  ftp_list_fuzz) corpus=tests/data/ftp/corpus ;;
  list_reader_fuzz) corpus=tests/data/addrlist/corpus ;;
  text_part_fuzz) corpus=tests/data/html/text_part ;;
  gif_walker_fuzz) corpus=tests/data/gif ;;
  search_check_fuzz) corpus=tests/data/search/corpus ;;
  *) echo "unknown target $target" >&2; exit 2 ;;
esac
mkdir -p "$corpus"
build=build-fuzz
# What the build needs, with clang 16 and libFuzzer (clang 14, Debian's default clang, crashes
# on some of our sources).
bash scripts/install-deps.sh --fuzz
cc=clang-16 cxx=clang++-16
if [ ! -f "$build/build.ninja" ]; then
  CC=$cc CXX=$cxx cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target "$target" -j "${JOBS:-3}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/finds" "$work/tmp"
# The targets' scratch folders go with the run.
export TMPDIR="$work/tmp"
cp "$corpus"/* "$work/corpus/" 2>/dev/null || true
# Further inputs to start from (the public test mails), never written to.
for dir in "${seeds[@]}"; do
  find "$dir" -type f ! -name LICENSE ! -name differences.txt -exec cp --backup=numbered -t "$work/corpus/" {} +
done
# Leaks in our code stay errors; those of the libraries named in the file do not.
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# A report of UBSan stops the run as a crash does, so that its input is kept.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
binary="$PWD/$build/tests/$target"
status=0
(cd "$work" && "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix=finds/ corpus) || status=$?
kept="$build/finds"
for f in "$work"/finds/*; do
  [ -f "$f" ] || continue
  base=$(basename "$f")
  # An empty input is what libFuzzer names when the process failed outside any input (at
  # its exit, say): it is no find.
  if [ ! -s "$f" ]; then
    echo "not kept (empty): $base"
    continue
  fi
  case "$base" in
    crash-*|timeout-*|oom-*)
      if "$binary" -timeout=10 -rss_limit_mb=4096 "$f" >"$work/replay.log" 2>&1; then
        reason="does not fail again on its own"
      else
        cp "$f" "$corpus/fuzz-$base"
        echo "new corpus entry: $corpus/fuzz-$base"
        continue
      fi ;;
    *) reason="not a crash" ;;
  esac
  mkdir -p "$kept"
  cp "$f" "$kept/$base"
  echo "kept outside the corpus ($reason): $kept/$base"
done
exit $status
