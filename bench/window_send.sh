#!/usr/bin/env bash
# A broadcast sent from the real main window beside the bare send loop on the same list and
# job, with a second run of the bare loop as the control of the machine's own noise
# (bench_window_send, see bench/window_send.cpp), at 20,000 and 100,000 recipients, quiet and
# with every core kept busy by `stress-ng --cpu <cores>`: each case in six paired rounds
# (BENCH_WINDOW_ROUNDS overrides), the first side alternating. For each case it prints
#  - the ratio of every round, the bare loop's time over the window's (1.00: the window costs
#    nothing), and their median; the same for the control, the bare loop over its copy;
#  - the processor time of the whole process during each side, and the window's over the bare
#    loop's;
#  - the processor time of the window's threads other than the send thread, from the send's
#    confirmation to its result, as a share of the send thread's (they include the thread that
#    forces the send's journal to the disk, which the bare loop has too: its share is printed
#    beside it).
# The window holds when its median ratio is at least 0.90 or, on a machine too noisy for that,
# not below the control's lowest round; when its processor time is at most 1.10x the bare
# loop's; and when its other threads use at most 10% of the send's. The processor times decide:
# they do not move with the machine's load as wall times do.
# Usage: bash bench/window_send.sh <builddir> (WINDOW_SEND_FILTER=<regex> runs some cases only).
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bin="$build/bench/bench_window_send"
if [ ! -x "$bin" ]; then
  echo "window_send.sh: $bin not built" >&2
  exit 1
fi
rounds=${BENCH_WINDOW_ROUNDS:-6}
json=$(mktemp)
trap 'rm -f "$json"' EXIT
for recipients in 20000 100000; do
  for busy in 0 1; do
    name="BM_WindowSendBesideBareLoop/recipients:$recipients/cores_busy:$busy/"
    [[ "$name" =~ ${WINDOW_SEND_FILTER:-.} ]] || continue
    how=quiet
    ((busy)) && how="stress-ng --cpu $(nproc)"
    load=$(cut -d ' ' -f 1-3 /proc/loadavg)
    "$bin" --benchmark_filter="^$name" --benchmark_repetitions="$rounds" --benchmark_out="$json" \
      --benchmark_out_format=json > /dev/null 2>&1 || true
    /usr/bin/python3 - "$json" "window_send $recipients recipients, $how (load average at the start $load)" <<'PY'
import json
import statistics
import sys

label = sys.argv[2]
runs = [b for b in json.load(open(sys.argv[1])).get("benchmarks", []) if b.get("run_type") == "iteration"]
errors = [b.get("error_message", "") for b in runs if b.get("error_occurred")]
runs = [b for b in runs if not b.get("error_occurred")]
if errors or not runs:
    print("%s: not measured: %s" % (label, errors[0] if errors else "no round ran"))
    sys.exit(0)

def rounds(values, form="%.2f"):
    return " ".join(form % v for v in values)

window = [b["bare_s"] / b["window_s"] for b in runs]
control = [b["bare_s"] / b["control_s"] for b in runs]
cpu = [b["window_cpu_ms"] / b["bare_cpu_ms"] for b in runs]
others = [100 * b["other_threads_ms"] / b["send_thread_ms"] for b in runs]
med = statistics.median
wall_holds = med(window) >= 0.9 or med(window) >= min(control)
print("%s, %d rounds:" % (label, len(runs)))
print("  wall: bare loop/window by round %s: median %.2f (window %.1f ms, bare loop %.1f ms, medians)"
      % (rounds(window), med(window), 1000 * med(b["window_s"] for b in runs), 1000 * med(b["bare_s"] for b in runs)))
print("  control: bare loop/its copy by round %s: median %.2f, lowest %.2f" % (rounds(control), med(control), min(control)))
print("  process CPU: window %.1f ms, bare loop %.1f ms, control %.1f ms (medians); window/bare loop by round %s: median %.2f"
      % (med(b["window_cpu_ms"] for b in runs), med(b["bare_cpu_ms"] for b in runs),
         med(b["control_cpu_ms"] for b in runs), rounds(cpu), med(cpu)))
# The bare loop's own: the journal's disk thread of the send and the idle window beside it.
bare_others = [100 * (b["bare_cpu_ms"] - b["bare_thread_ms"]) / b["bare_thread_ms"] for b in runs]
print("  the window's other threads: %.1f ms beside the send thread's %.1f ms (medians); share by round %s: median %.1f%%"
      " (the bare loop's other threads: median %.1f%%)"
      % (med(b["other_threads_ms"] for b in runs), med(b["send_thread_ms"] for b in runs), rounds(others, "%.1f%%"),
         med(others), med(bare_others)))
print("  holds: wall %s, process CPU %s, other threads %s"
      % ("yes" if wall_holds else "no", "yes" if med(cpu) <= 1.10 else "no", "yes" if med(others) <= 10 else "no"))
PY
  done
done
