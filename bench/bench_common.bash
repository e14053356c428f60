# Shared by the reference scripts of bench/ (sourced, not run): the benchmark program of the
# build and its data in a scratch folder removed at exit, and the smaller of two timings.

# bench_start SCRIPT PROGRAM: sets `bin` to the build's bench/PROGRAM and `dir` to a new
# scratch folder holding the data the program writes; stops the script when it is not built.
bench_start() {
  bin="$build/bench/$2"
  if [ ! -x "$bin" ]; then
    echo "$1: $bin not built" >&2
    exit 1
  fi
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  "$bin" --write-data "$dir"
}

# bench_min A B: the smaller number; B may be empty (the first run).
bench_min() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b == "" || a < b) print a; else print b }'
}

# Before each timed side of a script that reads files: run as root, the page cache is dropped
# so that both sides read cold, as after a restart, and `cache` says "cold"; otherwise it says
# "warm" and nothing is dropped.
cache=warm
if [ "$(id -u)" -eq 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
  cache=cold
fi
bench_drop_cache() {
  if [ "$cache" = cold ]; then
    sync
    echo 3 > /proc/sys/vm/drop_caches
  fi
}
