#!/usr/bin/env bash
# A broadcast sent from the real main window beside the bare send loop on the same list and
# job (bench_window_send, see bench/window_send.cpp), at 20,000 and 100,000 recipients, quiet
# and with every core kept busy by stress-ng: each case three times, both sides back to back in
# each round with the first alternating. A line per case gives the window's time beside the
# bare loop's; the ratio is the window's speed over the loop's (1.00: the window costs nothing).
# Usage: bash bench/window_send.sh <builddir> (WINDOW_SEND_FILTER=<regex> runs some cases only).
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bin="$build/bench/bench_window_send"
if [ ! -x "$bin" ]; then
  echo "window_send.sh: $bin not built" >&2
  exit 1
fi
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bin" --benchmark_filter="${WINDOW_SEND_FILTER:-.}" --benchmark_repetitions="$bench_rounds" --benchmark_format=json --benchmark_out="$json" \
  --benchmark_out_format=json > /dev/null 2>&1 || true
# One line per case: the label, then the window's ms and the bare loop's ms of each round.
/usr/bin/python3 - "$json" <<'PY' | while IFS='|' read -r label window bare; do
import json
import sys
cases = {}
for b in json.load(open(sys.argv[1])).get("benchmarks", []):
    if b.get("run_type") != "iteration":
        continue
    name = b["run_name"] if "run_name" in b else b["name"]
    if b.get("error_occurred"):
        print("%s|error|%s" % (name, b.get("error_message", "")))
        continue
    n = float(name.split("recipients:")[1].split("/")[0])
    case = cases.setdefault(name, ([], []))
    case[0].append("%.1f" % (n / b["window_mails_per_s"] * 1000))
    case[1].append("%.1f" % (n / b["bare_mails_per_s"] * 1000))
for name, (window, bare) in cases.items():
    print("%s|%s|%s" % (name, " ".join(window), " ".join(bare)))
PY
  if [ "$window" = error ]; then
    echo "window_send $label: not measured: $bare"
    continue
  fi
  label=${label#BM_WindowSendBesideBareLoop/}
  bench_report "window_send ${label%%/iterations*}: the window's send" "bare loop" "$window" "$bare" warm
done
