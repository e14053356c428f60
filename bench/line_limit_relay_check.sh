#!/usr/bin/env bash
# Long lines through a relay that keeps to the 998-byte limit (not run by CI: it needs root for
# a Postfix of its own). A private Postfix listens on 127.0.0.1, has every mail signed by
# opendkim (relaxed/relaxed, as a provider's submission does) and relays it, with its SMTP
# client's default line limit (smtp_line_length_limit 998: a longer line is cut there), to
# aiosmtpd (tests/tools/send_smtpd.py), which stores what arrives. The send
# (SendLineLimitTest.SendForTheRelayCheck of test_send) mails each line of the line-limit table
# in a text, an HTML and a SoftBank mail; Python's email then reads every stored mail: no line
# past 998 bytes, the line whole in a text part (in the HTML part of an HTML mail), and the
# DKIM signature good at the far end (python3-dkim, the key given as its DNS record).
# Usage: bash bench/line_limit_relay_check.sh <builddir>.
set -euo pipefail
build=$(realpath "${1:-build}")
src=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
test_send="$build/tests/test_send"
[ -x "$test_send" ] || { echo "line_limit_relay_check: $test_send not built" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "line_limit_relay_check: Postfix of its own needs root" >&2; exit 1; }
[ -x /usr/sbin/postfix ] || { echo "line_limit_relay_check: postfix missing (apt-get install postfix)" >&2; exit 1; }
[ -x /usr/sbin/opendkim ] || { echo "line_limit_relay_check: opendkim missing (apt-get install opendkim python3-dkim)" >&2; exit 1; }

dir=$(mktemp -d /tmp/line_limit_relay.XXXXXX)
chmod 755 "$dir"
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
smtp_port=$(free_port)
etc="$dir/etc"
mkdir -p "$etc" "$dir/queue" "$dir/data" "$dir/got"

/usr/bin/python3 "$src/tests/tools/send_smtpd.py" --out "$dir/got" > "$dir/sink.out" 2>&1 &
sink_pid=$!
for _ in $(seq 100); do grep -q PORT "$dir/sink.out" 2>/dev/null && break; sleep 0.05; done
sink_port=$(sed -n 's/^PORT //p' "$dir/sink.out")
[ -n "$sink_port" ] || { echo "line_limit_relay_check: aiosmtpd did not start" >&2; kill "$sink_pid"; exit 1; }

milter_port=$(free_port)
openssl genrsa -out "$dir/dkim.key" 2048 2>/dev/null
dkim_public=$(openssl rsa -in "$dir/dkim.key" -pubout -outform DER 2>/dev/null | base64 -w0)
cat > "$dir/opendkim.conf" <<CF
Mode s
Domain example.jp
Selector check
KeyFile $dir/dkim.key
Canonicalization relaxed/relaxed
Socket inet:$milter_port@127.0.0.1
Background no
Syslog no
RequireSafeKeys no
CF
opendkim -f -x "$dir/opendkim.conf" > "$dir/opendkim.out" 2>&1 &
dkim_pid=$!

cat > "$etc/main.cf" <<CF
compatibility_level = 3.6
queue_directory = $dir/queue
data_directory = $dir/data
meta_directory = /etc/postfix
mail_owner = postfix
setgid_group = postdrop
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
myhostname = relay.check.invalid
mydestination =
mynetworks = 127.0.0.0/8
relay_domains = example.jp softbank.ne.jp
relayhost = [127.0.0.1]:$sink_port
smtp_dns_support_level = disabled
local_header_rewrite_clients =
always_add_missing_headers = no
smtpd_recipient_restrictions = permit_mynetworks, reject
maillog_file_prefixes = $dir
maillog_file = $dir/maillog
syslog_name = line-limit-check
smtpd_milters = inet:127.0.0.1:$milter_port
milter_default_action = tempfail
CF
source "$(dirname "$0")/postfix_master.bash"
write_postfix_master_cf "$etc" "$smtp_port"
postfix -c "$etc" set-permissions >/dev/null 2>&1 || true
postfix -c "$etc" start || { echo "line_limit_relay_check: Postfix did not start" >&2; kill "$sink_pid" "$dkim_pid"; exit 1; }
cleanup() {
  kill "$sink_pid" "$dkim_pid" 2>/dev/null || true
  postfix -c "$etc" stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

BRL_LINE_LIMIT_PORT=$smtp_port BRL_LINE_LIMIT_EXPECT="$dir/expect.txt" \
  QT_QPA_PLATFORM=offscreen "$test_send" --gtest_filter=SendLineLimitTest.SendForTheRelayCheck | grep -E 'FAILED|PASSED'
sent=$(wc -l < "$dir/expect.txt")
# Everything relayed (the queue empty) before the stored mails are read.
for _ in $(seq 600); do
  [ "$(ls "$dir/got" | grep -c '\.eml$')" -ge "$sent" ] && break
  sleep 0.1
done

/usr/bin/python3 - "$dir/expect.txt" "$dir/got" "$dkim_public" <<'PY'
import dkim, email, email.policy, json, os, re, sys
record = b"v=DKIM1; k=rsa; p=" + sys.argv[3].encode()
expect = {}
for row in open(sys.argv[1], encoding="utf-8").read().splitlines():
    n, line = row.split("\t", 1)
    expect["user%s" % n] = line
got = sys.argv[2]
whole = 0
names = sorted(n for n in os.listdir(got) if n.endswith(".eml"))
for name in names:
    meta = json.load(open(os.path.join(got, name[:-4] + ".json")))
    user = meta["rcpt_tos"][0].split("@")[0]
    data = open(os.path.join(got, name), "rb").read()
    longest = max(len(l) for l in re.split(rb"\r\n|\r|\n", data))
    msg = email.message_from_bytes(data, policy=email.policy.default)
    texts = [p.get_content() for p in msg.walk() if p.get_content_maintype() == "text"]
    line = expect.get(user)
    kept = line is not None and any(line in t.replace("\r\n", "\n") for t in texts)
    signed = b"DKIM-Signature:" in data.split(b"\r\n\r\n", 1)[0]
    good = signed and dkim.verify(data, dnsfunc=lambda name, timeout=5: record)
    ok = longest <= 998 and kept and good
    whole += ok
    if not ok:
        print("%s (%s): longest line %d bytes, line %s, DKIM %s" % (name, user, longest, "whole" if kept else "cut",
                                                                   "good" if good else "bad" if signed else "missing"))
print("%d mails sent, %d stored after the relay, %d whole with every line within 998 bytes and a good DKIM signature"
      % (len(expect), len(names), whole))
sys.exit(0 if whole == len(expect) == len(names) else 1)
PY
