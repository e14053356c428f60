# Shared by the reference scripts of bench/ (sourced, not run): the benchmark program of the
# build and its data in a scratch folder removed at exit, the page cache, and the paired
# rounds every comparison line is made of.
#
# A comparison in a script:
#
#   source "$(dirname "$0")/bench_common.bash"
#   bench_start my.sh bench_my             # $bin, $dir, data written by `$bin --write-data $dir`
#   ours()   { bench_wall_ms "$bin" --once "$dir/in"; }
#   theirs() { bench_wall_ms iconv -f A -t B "$dir/in" -o "$dir/out"; }
#   bench_pair --cold "what is measured" ours "iconv" theirs
#
# Each side is a command that prints the cost of one run in milliseconds as the last line of
# its output (bench_wall_ms times a whole process; a program may also print a time it took
# itself). bench_pair runs the two sides back to back in each of $bench_rounds rounds (3;
# BENCH_ROUNDS overrides), the side that goes first alternating, and prints one line: each
# side's median, the ratio theirs/ours of every round (above 1: ours is faster), its minimum
# and median, and whether the runs read cold. bench_pair_process does the same for sides that
# print a whole process's wall and processor time (bench_process), a line for each.

build=${build:-${1:-build}}
bench_rounds=${BENCH_ROUNDS:-3}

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

# Run as root, the page cache is dropped before each side of a cold comparison, so that both
# read their files and load their programs as after a restart, and `cache` says "cold".
# Otherwise nothing can be dropped: `cache` says so and such lines are measured warm.
cache="warm (not root: the page cache cannot be dropped)"
if [ "$(id -u)" -eq 0 ] && [ -w /proc/sys/vm/drop_caches ]; then
  cache=cold
fi
bench_drop_cache() {
  if [ "$cache" = cold ]; then
    sync
    echo 3 > /proc/sys/vm/drop_caches
  fi
}

# bench_wall_ms CMD...: runs CMD (its output thrown away) and prints its wall time in ms.
# Fails when CMD fails.
bench_wall_ms() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 )) | awk '{ printf "%.1f\n", $1 / 1000 }'
}

# bench_process CMD...: runs CMD as a process of its own (its output thrown away) and prints
# "WALL CPU": its wall time and the processor time the system counted for it, user plus
# system (wait4), in ms. Processor time is what a busy machine takes from a program whatever
# else runs. Fails when CMD fails.
bench_process() {
  /usr/bin/python3 -c '
import os, sys, time
out = os.open(os.devnull, os.O_WRONLY)
start = time.monotonic_ns()
pid = os.posix_spawnp(sys.argv[1], sys.argv[1:], os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, out, 1)])
_, status, usage = os.wait4(pid, 0)
wall = (time.monotonic_ns() - start) / 1e6
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit(sys.argv[1] + " failed")
print("%.1f %.1f" % (wall, (usage.ru_utime + usage.ru_stime) * 1000))
' "$@"
}

# bench_value KEY TEXT: the second field of the line of TEXT whose first field is KEY
# ("check_ms 12.5" -> 12.5), for programs that print their own figures.
bench_value() {
  echo "$2" | awk -v k="$1" '$1 == k { print $2; exit }'
}

# bench_pair [--cold] LABEL OURS REFNAME THEIRS: the paired rounds described above. With
# --cold the page cache is dropped before every run of either side (when it can be).
bench_pair() {
  local cold=0
  if [ "$1" = --cold ]; then
    cold=1
    shift
  fi
  local label=$1 ours=$2 refname=$3 theirs=$4
  local o t oursAll="" theirsAll="" round
  for ((round = 1; round <= bench_rounds; round++)); do
    if ((round % 2)); then
      ((cold)) && bench_drop_cache
      o=$("$ours" | tail -n 1)
      ((cold)) && bench_drop_cache
      t=$("$theirs" | tail -n 1)
    else
      ((cold)) && bench_drop_cache
      t=$("$theirs" | tail -n 1)
      ((cold)) && bench_drop_cache
      o=$("$ours" | tail -n 1)
    fi
    oursAll+="$o "
    theirsAll+="$t "
  done
  local how="warm"
  ((cold)) && how=$cache
  bench_report "$label" "$refname" "$oursAll" "$theirsAll" "$how"
}

# bench_pair_process LABEL OURS REFNAME THEIRS: bench_pair for sides that run one whole
# process each through bench_process. Prints two lines from the same runs: wall time and
# processor time (user plus system), each with the ratio of every round; the wall line names
# the load average at the start of each round, which wall times follow and processor times
# mostly do not.
bench_pair_process() {
  local label=$1 ours=$2 refname=$3 theirs=$4
  local o t oursWall="" oursCpu="" theirsWall="" theirsCpu="" loads="" round
  for ((round = 1; round <= bench_rounds; round++)); do
    loads+="$(cut -d ' ' -f 1 /proc/loadavg) "
    if bench_ours_first "$round"; then
      o=$("$ours" | tail -n 1)
      t=$("$theirs" | tail -n 1)
    else
      t=$("$theirs" | tail -n 1)
      o=$("$ours" | tail -n 1)
    fi
    oursWall+="${o% *} "
    oursCpu+="${o#* } "
    theirsWall+="${t% *} "
    theirsCpu+="${t#* } "
  done
  bench_report "$label wall" "$refname" "$oursWall" "$theirsWall" "warm, load ${loads% } at the rounds' starts"
  bench_report "$label cpu" "$refname" "$oursCpu" "$theirsCpu" "warm, user + system"
}

# bench_report LABEL REFNAME OURS THEIRS HOW: the line of bench_pair from figures a script
# gathered in its own paired rounds (OURS and THEIRS: the ms of each round, blank-separated, in
# round order; HOW: "warm", or "$cache" for cold runs). For a program that measures several
# things in one run: the script runs both sides once per round, the first alternating (see
# bench_ours_first), and prints one line per thing measured.
bench_report() {
  awk -v label="$1" -v ref="$2" -v o="$3" -v t="$4" -v how="$5" '
    function median(a, n,   i, j, x, s) {
      for (i = 1; i <= n; i++) s[i] = a[i]
      for (i = 2; i <= n; i++) { x = s[i]; for (j = i - 1; j >= 1 && s[j] > x; j--) s[j + 1] = s[j]; s[j + 1] = x }
      return n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
    }
    BEGIN {
      n = split(o, os, " "); split(t, ts, " ")
      rounds = ""; min = ""
      for (i = 1; i <= n; i++) {
        r[i] = os[i] > 0 ? ts[i] / os[i] : 0
        rounds = rounds sprintf(" %.2f", r[i])
        if (min == "" || r[i] < min) min = r[i]
      }
      printf "%s: ours %.1f ms, %s %.1f ms (medians); %s/ours by round%s: min %.2fx, median %.2fx (%d rounds, %s)\n",
             label, median(os, n), ref, median(ts, n), ref, rounds, min, median(r, n), n, how
    }'
}

# bench_ours_first ROUND: true when our side runs first in that round (rounds 1, 3, ...).
bench_ours_first() {
  (($1 % 2))
}

# bench_ms_of_rate COUNT RATE: the ms that COUNT items take at RATE items per second.
bench_ms_of_rate() {
  awk -v n="$1" -v r="$2" 'BEGIN { printf "%.1f\n", (r > 0 ? n / r * 1000 : 0) }'
}

# bench_smime_store DIR: a signer (key and certificate in DIR/Mardolin/Brelvane/MY, the data
# folder's store when XDG_DATA_HOME is DIR) and a recipient (DIR/recipient.cer, DER; its key in
# DIR/recipient.key), both RSA 2048, made with openssl.
bench_smime_store() {
  local d=$1
  mkdir -p "$d/Mardolin/Brelvane/MY"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Bench Signer/emailAddress=signer@example.jp" \
    -keyout "$d/signer.key" -out "$d/signer.pem" 2>/dev/null
  cat "$d/signer.pem" "$d/signer.key" > "$d/Mardolin/Brelvane/MY/signer.pem"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Bench Reader/emailAddress=reader@example.jp" \
    -keyout "$d/recipient.key" -out "$d/recipient.pem" 2>/dev/null
  openssl x509 -in "$d/recipient.pem" -outform DER -out "$d/recipient.cer"
}
