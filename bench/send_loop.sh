#!/usr/bin/env bash
# The send loop beside a Python loop that merges and sends the same mails (keywords, the #IF
# block, ISO-2022-JP subject and body) with smtplib to the same Postfix smtp-sink on loopback,
# at 1,000, 20,000 and 100,000 recipients. The send loop keeps its delivery journal on the
# disk as a user's send does; Python keeps none. Each line pairs the two sides back to back
# in each round (see bench_common.bash); each side's time is the send alone, from the opening
# of the session to its close. BENCH_SEND_SIZES overrides the numbers of recipients.
# Usage: bash bench/send_loop.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bin="$build/bench/bench_send_loop"
[ -x "$bin" ] || { echo "send_loop: $bin not built" >&2; exit 1; }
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
dt = time.perf_counter() - t0
print("%.1f" % (dt * 1000))
PY

# The time of one send in ms, as the benchmark measured it.
ours() {
  SMTP_SINK_PORT=$port "$bin" --benchmark_filter="BM_SendLoop/$n/" --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.1f" % b["real_time"])'
}
python() {
  /usr/bin/python3 "$dir/send.py" "$port" "$n"
}

for n in ${BENCH_SEND_SIZES:-1000 20000 100000}; do
  bench_pair "send_loop $n mails" ours "Python smtplib" python
done
