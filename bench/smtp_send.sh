#!/usr/bin/env bash
# The SMTP session benchmark beside a Python smtplib loop: both send 20,000 mails of about
# 2 KB to the same Postfix smtp-sink on loopback, in paired rounds (bench_common.bash): the
# time of the 20,000 mails of each side, from each side's rate.
set -euo pipefail
build=${1:-build}
bin="$build/bench/bench_smtp_send"
[ -x "$bin" ] || { echo "smtp_send: $bin missing"; exit 0; }
[ -x /usr/sbin/smtp-sink ] || { echo "smtp_send: /usr/sbin/smtp-sink missing"; exit 0; }

source "$(dirname "${BASH_SOURCE[0]}")/bench_common.bash"
. "$(dirname "${BASH_SOURCE[0]}")/support/smtp_sink.sh"

cpp_round() {
  SMTP_SINK_PORT=$port "$bin" --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c 'import json,sys; print("%.0f" % json.load(sys.stdin)["benchmarks"][0]["mails_per_s"])'
}
py_round() {
  /usr/bin/python3 - "$port" <<'PY'
import smtplib, sys, time
from email.utils import formatdate
port = int(sys.argv[1])
pattern = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0"
body = "".join("%02d %s\r\n" % (i, pattern) for i in range(30))
n = 20000
s = smtplib.SMTP("127.0.0.1", port)
s.ehlo("bench")
t0 = time.perf_counter()
for i in range(n):
    to = "user%d@example.jp" % i
    msg = ("From: Sender <sender@example.jp>\r\nTo: %s\r\nDate: %s\r\n"
           "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n%s"
           % (to, formatdate(localtime=True), body))
    s.sendmail("sender@example.jp", [to], msg.encode("ascii"))
dt = time.perf_counter() - t0
s.quit()
print("%.0f" % (n / dt))
PY
}
ours() { bench_ms_of_rate 20000 "$(cpp_round)"; }
theirs() { bench_ms_of_rate 20000 "$(py_round)"; }
bench_pair "smtp_send: 20000 mails of about 2 KB, CSMTP" ours "Python smtplib" theirs
