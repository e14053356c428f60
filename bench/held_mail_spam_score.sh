#!/usr/bin/env bash
# What rspamd (Debian 12's 3.4, with its shipped rules) makes of a broadcast with a stored mail
# attached, as the program builds it (message/rfc822 in 7bit or 8bit, bench_held_mail) beside
# the same mail with that part in the forms programs have sent it in: message/rfc822 in base64
# (which RFC 2046 5.2.1 forbids) and application/octet-stream in base64. Prints each form's
# action, score and symbols.
# rspamd runs in a network namespace of its own, which has loopback only: no lookup or feed
# leaves the machine (the checks that need the network find nothing), and it is stopped after.
#   bench/held_mail_spam_score.sh [build]     (needs root for the namespace, and rspamd, which
#   no install step puts in: Debian's package starts a filter service of its own at install)
set -euo pipefail
build=${1:-build}
bin="$build/bench/bench_held_mail"
[ -x "$bin" ] || { echo "held_mail_spam_score: $bin not built"; exit 0; }
command -v rspamd >/dev/null || { echo "held_mail_spam_score: rspamd is not installed (apt-get install rspamd)"; exit 0; }
[ "$(id -u)" -eq 0 ] || { echo "held_mail_spam_score: needs root for a network namespace of loopback only"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/mails"
BRL_HELD_MAIL_OUT="$work/mails" "$bin" --benchmark_min_time=0.01 >/dev/null 2>&1

# The other forms: the held part's bytes as the stored file holds them, in base64.
/usr/bin/python3 - "$work/mails" <<'PY'
import base64, re, sys
folder = sys.argv[1]
for held_name in ("labelled", "unlabelled"):
    mail = open(f"{folder}/{held_name}.eml", "rb").read()
    held = open(f"{folder}/{held_name}.held", "rb").read()
    start = mail.index(b"Content-Type: message/rfc822")
    head_end = mail.index(b"\r\n\r\n", start)
    boundary = re.search(rb'boundary="([^"]+)"', mail).group(1)
    body_end = mail.index(b"\r\n--" + boundary, head_end)
    head = re.sub(rb"Content-Transfer-Encoding: \S+", b"Content-Transfer-Encoding: base64", mail[start:head_end])
    b64 = base64.b64encode(held)
    b64 = b"\r\n".join(b64[i:i + 76] for i in range(0, len(b64), 76))
    for form, h in (("rfc822-base64", head),
                    ("octet-stream-base64", re.sub(rb"message/rfc822; name=", b"application/octet-stream; file=", head))):
        open(f"{folder}/{held_name}-{form}.eml", "wb").write(mail[:start] + h + b"\r\n\r\n" + b64 + mail[body_end:])
    import os
    os.rename(f"{folder}/{held_name}.eml", f"{folder}/{held_name}-rfc822-as-built.eml")
    os.remove(f"{folder}/{held_name}.held")
PY

mkdir -p "$work/conf/local.d" "$work/db" "$work/run" "$work/log"
# One scanning worker on loopback; the others off.
cat > "$work/conf/local.d/worker-controller.inc" <<'CONF'
enabled = false;
CONF
cp "$work/conf/local.d/worker-controller.inc" "$work/conf/local.d/worker-proxy.inc"
chown -R _rspamd:_rspamd "$work/db" "$work/run" "$work/log"
chmod -R a+rX "$work/mails"
chmod 755 "$work"
unshare -n bash -s "$work" <<'NS'
set -euo pipefail
work=$1
ip link set lo up
rspamd -u _rspamd -g _rspamd -c /etc/rspamd/rspamd.conf --var LOCAL_CONFDIR="$work/conf" \
  --var DBDIR="$work/db" --var RUNDIR="$work/run" --var LOGDIR="$work/log"
stop() { kill "$(cat "$work/run/rspamd.pid")" 2>/dev/null || true; }
trap stop EXIT
for i in $(seq 600); do
  rspamc -h 127.0.0.1:11333 -t 5 stat >/dev/null 2>&1 && break
  rspamc -h 127.0.0.1:11333 -t 5 symbols /dev/null >/dev/null 2>&1 && break
  sleep 0.5
done
for mail in "$work"/mails/*.eml; do
  echo "== $(basename "$mail" .eml)"
  # As a client on loopback that names itself, as a submission would.
  rspamc -h 127.0.0.1:11333 -t 60 --ip 127.0.0.1 --helo mail.example.jp --hostname mail.example.jp \
    --from info@example.jp --rcpt user0@example.jp symbols "$mail" | grep -E '^(Action|Spam|Score|Symbol):' || true
done
NS
