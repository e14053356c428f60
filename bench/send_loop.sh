#!/usr/bin/env bash
# The send loop beside two others sending the same mails to the same Postfix smtp-sink on
# loopback, at 1,000, 20,000 and 100,000 recipients:
#  - the SMTP dialogue alone (bench/smtp_dialogue.c): the session our loop had with the sink,
#    recorded once before the rounds, played back by a bare C client, one blocking read per
#    reply; no merge, no journal, no log. The time ours takes beyond it is our own overhead
#    (ours holds when the dialogue's time over ours is 0.80 or more: at most 1.25x);
#  - a Python loop that merges and sends the same mails (keywords, the #IF block, ISO-2022-JP
#    subject and body) with smtplib, keeping no journal.
# The send loop keeps its delivery journal on the disk as a user's send does. Each round runs
# the three back to back, ours and the dialogue next to each other, the order reversed every
# other round; each side's time is the send alone, from the opening of the session to its
# close, and so is its processor time (user and system, every thread), printed as a line of
# its own against Python's. BENCH_SEND_SIZES overrides the numbers of recipients.
# Usage: bash bench/send_loop.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bin="$build/bench/bench_send_loop"
dialogue="$build/bench/smtp_dialogue"
[ -x "$bin" ] || { echo "send_loop: $bin not built" >&2; exit 1; }
[ -x "$dialogue" ] || { echo "send_loop: $dialogue not built" >&2; exit 1; }
[ -x /usr/sbin/smtp-sink ] || { echo "send_loop: /usr/sbin/smtp-sink missing"; exit 0; }
dir=$(mktemp -d)

. "$(dirname "${BASH_SOURCE[0]}")/support/smtp_sink.sh"
trap 'kill $sink 2>/dev/null; wait $sink 2>/dev/null || true; rm -rf "$dir"' EXIT

cat > "$dir/send.py" <<'PY'
import smtplib, sys, time
from email.header import Header
from email.utils import formatdate

port = int(sys.argv[1])
n = int(sys.argv[2])
rows = [("会員%d" % i, "user%d@example.jp" % i, "gold" if i % 2 else "silver", str(i)) for i in range(n)]
subject_t = "<NAME>様へのお知らせ"
body_t = ("<NAME>様\r\n会員番号: <COMMENT2>\r\n#IF <COMMENT1> == \"gold\"\r\nゴールド会員特典のご案内です。\r\n"
          "#ELSE\r\n通常会員のご案内です。\r\n#END\r\nいつもご利用ありがとうございます。\r\n")

def merge(text, row):
    return text.replace("<NAME>", row[0]).replace("<COMMENT1>", row[2]).replace("<COMMENT2>", row[3])

def conditions(text, row):
    out, keep, stack = [], True, []
    for line in text.split("\r\n"):
        if line.startswith("#IF "):
            field, op, const = line[4:].split(" ", 2)
            value = merge(field, row)
            stack.append(keep)
            keep = keep and (value == const.strip('"') if op == "==" else value != const.strip('"'))
        elif line == "#ELSE":
            keep = stack[-1] and not keep
        elif line == "#END":
            keep = stack.pop()
        elif keep:
            out.append(line)
    return "\r\n".join(out)

# The session's opening and closing are timed as the send loop's are.
t0 = time.perf_counter()
c0 = time.process_time()
s = smtplib.SMTP("127.0.0.1", port)
s.helo("bench")
for row in rows:
    subject = Header(merge(subject_t, row), "iso-2022-jp").encode()
    body = merge(conditions(body_t, row), row).encode("iso-2022-jp")
    head = ("From: Sender <sender@example.jp>\r\nTo: %s <%s>\r\nDate: %s\r\nSubject: %s\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=\"iso-2022-jp\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
            % (Header(row[0], "iso-2022-jp").encode(), row[1], formatdate(localtime=True), subject))
    s.sendmail("sender@example.jp", [row[1]], head.encode("ascii") + body)
s.quit()
print("wall_ms %.1f\ncpu_ms %.1f" % ((time.perf_counter() - t0) * 1000, (time.process_time() - c0) * 1000))
PY

# Each side prints "wall_ms W" and "cpu_ms C" for one send.
ours() {
  SMTP_SINK_PORT=$1 "$bin" --benchmark_filter="BM_SendLoop/$n/" --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("wall_ms %.1f\ncpu_ms %.1f" % (b["real_time"], b["cpu_ms"]))'
}
python() {
  /usr/bin/python3 "$dir/send.py" "$port" "$n"
}
bare() {
  "$dialogue" "$port" "$dir/session-$n"
}

# record N: the session our loop has with a relay for N mails, kept in $dir/session-N.
record() {
  rm -f "$dir/recorder-port"
  "$dialogue" --record "$dir/session-$1" > "$dir/recorder-port" &
  local recorder=$! recport=""
  for _ in $(seq 200); do
    recport=$(head -n 1 "$dir/recorder-port" 2>/dev/null || true)
    [ -n "$recport" ] && break
    sleep 0.05
  done
  ours "$recport" > /dev/null
  wait "$recorder"
}

for n in ${BENCH_SEND_SIZES:-1000 20000 100000}; do
  record "$n"
  echo "send_loop $n mails: load average at the start $(cut -d ' ' -f 1-3 /proc/loadavg)"
  oursWall="" oursCpu="" bareWall="" bareCpu="" pyWall="" pyCpu=""
  for ((round = 1; round <= bench_rounds; round++)); do
    if bench_ours_first "$round"; then
      o=$(ours "$port"); b=$(bare); p=$(python)
    else
      p=$(python); b=$(bare); o=$(ours "$port")
    fi
    oursWall+="$(bench_value wall_ms "$o") " oursCpu+="$(bench_value cpu_ms "$o") "
    bareWall+="$(bench_value wall_ms "$b") " bareCpu+="$(bench_value cpu_ms "$b") "
    pyWall+="$(bench_value wall_ms "$p") " pyCpu+="$(bench_value cpu_ms "$p") "
  done
  bench_report "send_loop $n mails (holds at 0.80)" "SMTP dialogue alone" "$oursWall" "$bareWall" warm
  bench_report "send_loop $n mails" "Python smtplib" "$oursWall" "$pyWall" warm
  bench_report "send_loop $n mails, processor time (holds at 2.00)" "Python smtplib" "$oursCpu" "$pyCpu" warm
  bench_report "send_loop $n mails, processor time" "SMTP dialogue alone" "$oursCpu" "$bareCpu" warm
done
