#!/usr/bin/env bash
# Signing and encrypting 1,000 merged 2 KB mails (RSA 2048, 3DES) beside Python's cryptography
# library doing the same in one process on the same texts in the same run.
set -euo pipefail
build=${1:-build}
bin="$build/bench/bench_smime"
[ -x "$bin" ] || { echo "smime: $bin not built"; exit 0; }

source "$(dirname "$0")/bench_common.bash"
dir=$(mktemp -d /tmp/brl_bench_smime_XXXXXX)
trap 'rm -rf "$dir"' EXIT
bench_smime_store "$dir"

# The reference works in one process as the send does: Python's `cryptography` (OpenSSL
# underneath) signs each mail (detached, SHA-1) and wraps the signed mail in a CMS envelope
# for the recipient (3DES key sent under RSA), the envelope's DER put together by hand since
# this version has no envelope builder. One envelope is opened with openssl cms to prove it.
cat > "$dir/reference.py" <<'PY'
import base64, os, sys, time
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.serialization import pkcs7

d = sys.argv[1]
def der(tag, body):
    n = len(body)
    if n < 0x80:
        size = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        size = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + size + body
def seq(*parts): return der(0x30, b"".join(parts))
def oid(text):
    nums = [int(x) for x in text.split(".")]
    out = bytes([40 * nums[0] + nums[1]])
    for n in nums[2:]:
        chunk = [n & 0x7F]
        while n > 0x7F:
            n >>= 7
            chunk.insert(0, 0x80 | (n & 0x7F))
        out += bytes(chunk)
    return der(0x06, out)
def integer(n):
    raw = n.to_bytes((n.bit_length() + 8) // 8, "big")
    return der(0x02, raw)

signer_cert = x509.load_pem_x509_certificate(open(os.path.join(d, "signer.pem"), "rb").read())
signer_key = serialization.load_pem_private_key(open(os.path.join(d, "signer.key"), "rb").read(), None)
reader = x509.load_der_x509_certificate(open(os.path.join(d, "recipient.cer"), "rb").read())
reader_key = reader.public_key()
recipient_id = seq(reader.issuer.public_bytes(), integer(reader.serial_number))

def envelope(content):
    key, iv = os.urandom(24), os.urandom(8)
    pad = 8 - len(content) % 8
    enc = Cipher(algorithms.TripleDES(key), modes.CBC(iv)).encryptor()
    body = enc.update(content + bytes([pad]) * pad) + enc.finalize()
    wrapped = reader_key.encrypt(key, padding.PKCS1v15())
    info = seq(integer(0), recipient_id, seq(oid("1.2.840.113549.1.1.1"), b"\x05\x00"), der(0x04, wrapped))
    enveloped = seq(integer(0), der(0x31, info),
                    seq(oid("1.2.840.113549.1.7.1"), seq(oid("1.2.840.113549.3.7"), der(0x04, iv)), der(0x80, body)))
    return seq(oid("1.2.840.113549.1.7.3"), der(0xA0, enveloped))

mails = []
for i in range(1000):
    text = "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
    text += "Dear member %d,\r\n" % i
    while len(text) < 2048:
        text += "This is the monthly letter of the association, merged for each member.\r\n"
    mails.append(text.encode())
t = time.perf_counter()
last = b""
for m in mails:
    signature = (pkcs7.PKCS7SignatureBuilder().set_data(m).add_signer(signer_cert, signer_key, hashes.SHA1())
                 .sign(serialization.Encoding.DER, [pkcs7.PKCS7Options.DetachedSignature, pkcs7.PKCS7Options.Binary]))
    whole = (b"Content-Type: multipart/signed; protocol=\"application/x-pkcs7-signature\"; micalg=SHA1; "
             b"boundary=\"B\"\r\n\r\n--B\r\n" + m + b"\r\n--B\r\nContent-Type: application/x-pkcs7-signature\r\n"
             b"Content-Transfer-Encoding: base64\r\n\r\n" + base64.encodebytes(signature).replace(b"\n", b"\r\n")
             + b"\r\n--B--\r\n")
    last = envelope(whole)
    mime = (b"Content-Type: application/x-pkcs7-mime; smime-type=enveloped-data; name=\"smime.p7m\"\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\n" + base64.encodebytes(last).replace(b"\n", b"\r\n"))
ms = (time.perf_counter() - t) * 1000
open(os.path.join(d, "last.p7m"), "wb").write(last)
print(ms)
PY
# Milliseconds for the 1,000 mails, each side in a process of its own.
ours() {
  BRL_SMIME_DIR="$dir" "$bin" --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c 'import json, sys; print(1e6 / json.load(sys.stdin)["benchmarks"][0]["items_per_second"])'
}
theirs() { /usr/bin/python3 "$dir/reference.py" "$dir"; }
bench_pair "smime: sign+encrypt 1,000 mails (RSA 2048, 3DES, 1 thread each)" ours "Python cryptography" theirs
openssl cms -decrypt -inform DER -in "$dir/last.p7m" -recip "$dir/recipient.pem" -inkey "$dir/recipient.key" \
  -out "$dir/opened.eml" 2>/dev/null && grep -q "Dear member 999," "$dir/opened.eml" ||
  { echo "smime: the reference's envelope does not open"; exit 1; }
