#!/usr/bin/env bash
# Signing and encrypting 1,000 merged 2 KB mails (RSA 2048, 3DES) beside openssl cms -sign
# then openssl cms -encrypt run once per mail on the same texts in the same run.
set -euo pipefail
build=${1:-build}
bin="$build/bench/bench_smime"
[ -x "$bin" ] || { echo "smime: $bin not built"; exit 0; }

dir=$(mktemp -d /tmp/brl_bench_smime_XXXXXX)
trap 'rm -rf "$dir"' EXIT
store="$dir/Mardolin/Brelvane/MY"
mkdir -p "$store"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Bench Signer/emailAddress=signer@example.jp" \
  -keyout "$dir/signer.key" -out "$dir/signer.pem" 2>/dev/null
cat "$dir/signer.pem" "$dir/signer.key" > "$store/signer.pem"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Bench Reader/emailAddress=reader@example.jp" \
  -keyout "$dir/recipient.key" -out "$dir/recipient.pem" 2>/dev/null
openssl x509 -in "$dir/recipient.pem" -outform DER -out "$dir/recipient.cer"

ours=$(BRL_SMIME_DIR="$dir" "$bin" --benchmark_format=json 2>/dev/null |
  /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["items_per_second"])')

theirs=$(/usr/bin/python3 - "$dir" <<'PY'
import os, subprocess, sys, time
d = sys.argv[1]
mails = []
for i in range(1000):
    text = "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
    text += "Dear member %d,\r\n" % i
    while len(text) < 2048:
        text += "This is the monthly letter of the association, merged for each member.\r\n"
    mails.append(text.encode())
inp, signed, out = (os.path.join(d, n) for n in ("in.txt", "signed.eml", "out.eml"))
t = time.perf_counter()
for m in mails:
    with open(inp, "wb") as f:
        f.write(m)
    subprocess.run(["openssl", "cms", "-sign", "-md", "sha1", "-in", inp, "-signer", os.path.join(d, "signer.pem"),
                    "-inkey", os.path.join(d, "signer.key"), "-out", signed], check=True)
    subprocess.run(["openssl", "cms", "-encrypt", "-des3", "-in", signed, "-out", out,
                    os.path.join(d, "recipient.pem")], check=True)
print(len(mails) / (time.perf_counter() - t))
PY
)
/usr/bin/python3 - "$ours" "$theirs" <<'PY'
import sys
o, t = map(float, sys.argv[1:])
print("sign+encrypt (1,000 mails, RSA 2048, 3DES): ours %7.0f/s  openssl cms loop %6.0f/s  x%.1f" % (o, t, o / t))
PY
