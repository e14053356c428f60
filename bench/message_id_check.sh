#!/usr/bin/env bash
# The Message-IDs of a broadcast as a receiving end sees them (not run by CI: it needs root
# for a Postfix of its own; SpamAssassin is used when installed). A private Postfix instance
# listens on 127.0.0.1 and delivers every recipient of example.jp into one Maildir; it adds no
# header of its own to what a client sends (local_header_rewrite_clients is empty, as for the
# remote client of a provider's submission service). Between the send and Postfix a relay
# forwards everything but, for every 100th mail, the answer to its final dot: it closes the
# connection instead, so that mail is stored while the send leaves it in doubt.
# The send (MessageIdSendTest.SendForTheCheckScript of test_send) sends to 1,000 recipients,
# keeps the rows in doubt and sends them again. Python's email then reads every delivered
# mail: each has one Message-ID, valid as RFC 5322 has it; no two share one, except a mail
# sent again, which has the Message-ID of its first send. SpamAssassin must not find
# MISSING_MID in any of a sample of the mails.
# Usage: bash bench/message_id_check.sh <builddir> [recipients].
set -euo pipefail
build=${1:-build}
rows=${2:-1000}
test_send="$build/tests/test_send"
[ -x "$test_send" ] || { echo "message_id_check: $test_send not built" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "message_id_check: Postfix of its own needs root" >&2; exit 1; }
[ -x /usr/sbin/postfix ] || { echo "message_id_check: postfix missing (apt-get install postfix)" >&2; exit 1; }

dir=$(mktemp -d /tmp/message_id_check.XXXXXX)
chmod 755 "$dir"
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
smtp_port=$(free_port)
relay_port=$(free_port)
etc="$dir/etc"
mkdir -p "$etc" "$dir/queue" "$dir/data" "$dir/mail"
chown nobody:nogroup "$dir/mail"
cat > "$etc/main.cf" <<CF
compatibility_level = 3.6
queue_directory = $dir/queue
data_directory = $dir/data
meta_directory = /etc/postfix
mail_owner = postfix
setgid_group = postdrop
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
myhostname = mx.check.invalid
mydestination =
mynetworks = 127.0.0.0/8
local_header_rewrite_clients =
always_add_missing_headers = no
virtual_mailbox_domains = example.jp
virtual_mailbox_base = $dir/mail
virtual_mailbox_maps = static:box/
virtual_uid_maps = static:$(id -u nobody)
virtual_gid_maps = static:$(id -g nobody)
smtpd_recipient_restrictions = permit_mynetworks, reject
maillog_file_prefixes = $dir
maillog_file = $dir/maillog
syslog_name = message-id-check
CF
source "$(dirname "$0")/postfix_master.bash"
write_postfix_master_cf "$etc" "$smtp_port"
postfix -c "$etc" set-permissions >/dev/null 2>&1 || true
postfix -c "$etc" start || { echo "message_id_check: Postfix did not start" >&2; exit 1; }
relay_pid=
cleanup() {
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null || true
  postfix -c "$etc" stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

cat > "$dir/relay.py" <<'PY'
import asyncio, sys
listen, target, every = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
mails = 0

async def session(client_r, client_w):
    global mails
    server_r, server_w = await asyncio.open_connection("127.0.0.1", target)
    drop = asyncio.Event()   # the next answer of the server is the one to lose

    async def back():
        while data := await server_r.read(65536):
            if drop.is_set():
                # Postfix has stored the mail; the send never hears of it.
                break
            client_w.write(data)
            await client_w.drain()
        client_w.close()
        server_w.close()

    answers = asyncio.create_task(back())
    tail = b""
    try:
        while data := await client_r.read(65536):
            if data.upper().startswith(b"MAIL FROM"):
                mails += 1
            tail = (tail + data)[-5:]
            if tail == b"\r\n.\r\n" and mails % every == 0:
                drop.set()
            server_w.write(data)
            await server_w.drain()
    except ConnectionError:
        pass
    server_w.close()
    await answers

async def main():
    server = await asyncio.start_server(session, "127.0.0.1", listen)
    print("ready", flush=True)
    async with server:
        await server.serve_forever()

asyncio.run(main())
PY
/usr/bin/python3 "$dir/relay.py" "$relay_port" "$smtp_port" 100 > "$dir/relay.out" &
relay_pid=$!
for _ in $(seq 100); do grep -q ready "$dir/relay.out" 2>/dev/null && break; sleep 0.05; done

BRL_MESSAGE_ID_PORT=$relay_port BRL_MESSAGE_ID_ROWS=$rows \
  "$test_send" --gtest_filter=MessageIdSendTest.SendForTheCheckScript | grep -E '^(first|kept|second)|FAILED|PASSED'

# Everything delivered (the queue empty) before the Maildir is read.
for _ in $(seq 600); do
  [ -z "$(find "$dir/queue/incoming" "$dir/queue/active" "$dir/queue/deferred" -type f 2>/dev/null)" ] && break
  sleep 0.1
done

/usr/bin/python3 - "$dir/mail/box" "$rows" <<'PY'
import collections, email, email.policy, os, sys
box, rows = sys.argv[1], int(sys.argv[2])
mails = []
for sub in ("new", "cur"):
    folder = os.path.join(box, sub)
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            mails.append(email.message_from_binary_file(f, policy=email.policy.default))
by_id = collections.defaultdict(list)
bad = []
for m in mails:
    ids = m.get_all("Message-ID") or []
    if len(ids) != 1 or ids[0].defects or not str(ids[0]).startswith("<") or "@example.jp>" not in str(ids[0]):
        bad.append((m["Delivered-To"], ids))
        continue
    by_id[str(ids[0])].append(m["Delivered-To"] or m["To"])
shared = {i: r for i, r in by_id.items() if len(r) > 1}
same_recipient = all(len(set(r)) == 1 and len(r) == 2 for r in shared.values())
print("mails delivered: %d (recipients %d)" % (len(mails), rows))
print("without one valid Message-ID: %d" % len(bad))
print("distinct Message-IDs: %d" % len(by_id))
print("Message-IDs on two mails: %d, each a mail sent again to the same recipient: %s" % (len(shared), same_recipient))
ok = not bad and len(by_id) == rows and len(mails) == rows + len(shared) and same_recipient
print("Message-ID check:", "ok" if ok else "FAILED")
sys.exit(0 if ok else 1)
PY

if command -v spamassassin >/dev/null; then
  mails=("$dir"/mail/box/new/*)
  hits=0
  checked=0
  for f in "${mails[@]:0:20}"; do
    out=$(spamassassin -L -t < "$f" 2>/dev/null || true)
    checked=$((checked + 1))
    grep -q MISSING_MID <<<"$out" && hits=$((hits + 1))
  done
  echo "SpamAssassin: MISSING_MID in $hits of $checked mails"
  # The control: the first of them without its Message-ID line.
  control=$(grep -v '^Message-ID: ' "${mails[0]}" | spamassassin -L -t 2>/dev/null || true)
  grep -q MISSING_MID <<<"$control" && echo "SpamAssassin control (Message-ID line taken out): MISSING_MID found" ||
    { echo "SpamAssassin control: MISSING_MID not found, the check says nothing" >&2; exit 1; }
  [ "$hits" -eq 0 ]
else
  echo "SpamAssassin: not installed (apt-get install spamassassin), not checked"
fi
