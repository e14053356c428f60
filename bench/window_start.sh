#!/usr/bin/env bash
# The main window's start as a user waits for it, beside a window of Qt Widgets alone (a menu
# bar and a tree: bench/support/bare_window.cpp, what no program of Qt starts faster than) and
# beside another build of the program (an earlier commit's, to see what a change costs): from
# the exec to the window shown with its lists loaded and painted, and the cost of one resize of
# it, on Xvfb at 1366x768 with openbox.
# Each side starts on a data folder of its own that one earlier start has made (its settings,
# the sample project and its lists), as every start after the first one. Measured by
# bench/window_start.c from the X server's side; see there for what the figures are.
# Cases (BENCH_START_CASES, blank-separated; all by default):
#   plain    the desktop's fonts as Qt finds them,
#   font12   a KDE desktop's 12 pt font (Noto Sans CJK JP 12 in kdeglobals),
#   scale15  QT_SCALE_FACTOR=1.5,
#   list     the plain case with the start project's list grown to 100,000 rows (the program
#            shows the list of the project it starts with).
# Each case runs every side in $bench_rounds paired rounds (3; BENCH_ROUNDS overrides), the
# side that goes first taking turns, and prints for each side the min and median of the start
# (shown_ms), of its processor time until then (cpu_ms: not moved by the machine's load as
# wall times are) and of one resize (the median of 10 in each start): right after the window
# showed (resize_ms), and 3 s later once the start's work after the first paint is done
# (resize_later_ms).
# Usage: bash bench/window_start.sh <builddir> [REFERENCE_PROGRAM]
# (BRL_START_REFERENCE may name the reference instead; with none, the build's program is
# measured alone).
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
ours_program=$build/app/brelvane
watcher=$build/bench/window_start
bare_program=$build/bench/bare_window
title="ブレルベーンメーラー"
reference=${2:-${BRL_START_REFERENCE:-}}
for f in "$ours_program" "$watcher" "$bare_program" ${reference:+"$reference"}; do
  if [ ! -x "$f" ]; then
    echo "window_start.sh: $f not built" >&2
    exit 1
  fi
done
for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" > /dev/null; then
    echo "window_start.sh: $tool is not installed; nothing measured" >&2
    exit 0
  fi
done

scratch=$(mktemp -d)
xvfb_pid=""
wm_pid=""
stop_display() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2> /dev/null && wait "$wm_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
  true
}
trap 'stop_display; rm -rf "$scratch"' EXIT

# Xvfb names the display it took; openbox is waited for until it names itself on the root.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3> "$scratch/display" > /dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
display=":$(tr -d '\n' < "$scratch/display")"
DISPLAY=$display openbox --sm-disable > /dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
  sleep 0.1
done

# run_side HOME CASE PROGRAM [--resizes N]: one start of PROGRAM on the data folder in HOME
# (the bare window gets the title the watcher waits for),
# with nothing of the caller's environment but its language and path; of the program's own
# output only the watcher's complaints are shown (a window that never showed ends the script).
run_side() {
  local home=$1 case=$2 program=$3
  shift 3
  local extra=()
  case $case in
    font12) extra=(XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5) ;;
    scale15) extra=(QT_SCALE_FACTOR=1.5) ;;
  esac
  env -i PATH="$PATH" LANG="${LANG:-C.UTF-8}" DISPLAY="$display" HOME="$home" XDG_DATA_HOME="$home/data" \
    XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" "${extra[@]}" \
    "$watcher" "$@" "$title" "$program" $([ "$program" = "$bare_program" ] && echo "$title") \
    2> >(grep -a '^window_start:' >&2)
}

# run_bench CASE PROGRAM: bench_main_window_start of a build on the same display and case, in a
# home of its own (the benchmark makes its data folder itself).
run_bench() {
  local home
  home=$(new_home "$1")
  local extra=()
  case $1 in
    font12) extra=(XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5) ;;
    scale15) extra=(QT_SCALE_FACTOR=1.5) ;;
  esac
  env -i PATH="$PATH" LANG="${LANG:-C.UTF-8}" DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$home" \
    XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" "${extra[@]}" "$2" 2> /dev/null
}

# new_home CASE: a home whose data folder one start has made.
new_home() {
  local home
  home=$(mktemp -d "$scratch/home.XXXXXX")
  mkdir -p "$home/run" "$home/config"
  chmod 700 "$home/run"
  if [ "$1" = font12 ]; then
    printf '[General]\nfont=Noto Sans CJK JP,12,-1,5,50,0,0,0,0,0\n' > "$home/config/kdeglobals"
  fi
  echo "$home"
}

# side_figures NAME VALUES: "NAME min A / median B" of blank-separated values.
side_figures() {
  echo "$2" | tr ' ' '\n' | grep . | sort -n | awk -v name="$1" '
    { v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s min %.1f / median %.1f", name, v[1], m }'
}

# grow_list HOME: the sample project's list of the data folder in HOME gets 100,000 rows.
grow_list() {
  local list
  list=$(find "$1/data" -name Sample.csv | head -n 1)
  [ -n "$list" ] || { echo "window_start.sh: no sample list in $1" >&2; exit 1; }
  awk 'BEGIN { printf "Name,Mail,Company,Sex,Age,,,,\r\n"
               for (i = 1; i <= 100000; i++) printf "Name %d,u%06d@example.jp,Company %d,M,%d,,,,\r\n", i, i, i % 97, 20 + i % 50 }' > "$list"
}

echo "window_start: display $display 1366x768, openbox; ours $ours_program, bare Qt Widgets window" \
  "$bare_program${reference:+, reference $reference}"
for case in ${BENCH_START_CASES:-plain font12 scale15 list}; do
  ours_home=$(new_home "$case")
  ref_home=$(new_home "$case")
  bare_home=$(new_home "$case")
  run_side "$ours_home" "$case" "$ours_program" > /dev/null
  [ -n "$reference" ] && run_side "$ref_home" "$case" "$reference" > /dev/null
  if [ "$case" = list ]; then
    grow_list "$ours_home"
    [ -n "$reference" ] && grow_list "$ref_home"
  fi
  declare -A shown=() cpu=() resize=() resize_later=() window_cpu=() window_resize_cpu=()
  loads=""
  for ((round = 1; round <= bench_rounds; round++)); do
    loads+="$(cut -d ' ' -f 1 /proc/loadavg) "
    # Each side goes first in turn.
    sides=(ours bare ${reference:+reference})
    for ((turn = 1; turn < round; turn++)); do sides=("${sides[@]:1}" "${sides[0]}"); done
    for side in "${sides[@]}"; do
      case $side in
        ours) out=$(run_side "$ours_home" "$case" "$ours_program" --resizes 10 --settle 3000) || exit 1 ;;
        bare) out=$(run_side "$bare_home" "$case" "$bare_program" --resizes 10 --settle 3000) || exit 1 ;;
        *) out=$(run_side "$ref_home" "$case" "$reference" --resizes 10 --settle 3000) || exit 1 ;;
      esac
      shown[$side]+="$(bench_value shown_ms "$out") "
      cpu[$side]+="$(bench_value cpu_ms "$out") "
      resize[$side]+="$(bench_value resize_ms "$out") "
      resize_later[$side]+="$(bench_value resize_later_ms "$out") "
      closed=$(bench_value closed "$out")
      [ "$closed" = window ] || echo "  ($side did not end when its window was closed: $closed)"
      # The window's own thread, in the benchmark of the same build (when it has one).
      [ "$side" = bare ] && continue
      bench_bin=$(dirname "$(dirname "$([ "$side" = ours ] && echo "$ours_program" || echo "$reference")")")/bench/bench_main_window_start
      if [ -x "$bench_bin" ] && [ "$case" != list ]; then
        out=$(run_bench "$case" "$bench_bin")
        window_cpu[$side]+="$(echo "$out" | awk '/^BM_MainWindowStart/ { for (i = 1; i <= NF; i++) if ($i ~ /^cpu_ms=/) { sub("cpu_ms=", "", $i); print $i } }') "
        window_resize_cpu[$side]+="$(echo "$out" | awk '/^BM_MainWindowResize/ { for (i = 1; i <= NF; i++) if ($i ~ /^cpu_ms=/) { sub("cpu_ms=", "", $i); print $i } }') "
      fi
    done
  done
  echo "$case ($bench_rounds rounds, load ${loads% } at the rounds' starts):"
  for what in shown cpu resize resize_later window_cpu window_resize_cpu; do
    declare -n values=$what
    [ -n "${values[ours]:-}" ] || continue
    line="  ${what}_ms: $(side_figures ours "${values[ours]}")"
    # A reference built without the benchmarks has no window_cpu figures, nor has the bare one.
    [ -n "${values[reference]:-}" ] && line+="; $(side_figures reference "${values[reference]}")"
    [ -n "${values[bare]:-}" ] && line+="; $(side_figures bare "${values[bare]}")"
    echo "$line"
    unset -n values
  done
  bench_report "  start $case" "bare Qt Widgets window" "${shown[ours]}" "${shown[bare]}" warm
  [ -n "$reference" ] && bench_report "  start $case" reference "${shown[ours]}" "${shown[reference]}" warm
  unset shown cpu resize resize_later window_cpu window_resize_cpu
done
