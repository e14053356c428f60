#!/usr/bin/env bash
# The address check of 100,000 addresses (command 33070's rules) beside a Python script
# applying the same rules with `re`, each a whole process over the same file.
# Usage: bash bench/address_check.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bench_start address_check.sh bench_address_check

best=""
for _ in 1 2 3; do
  out=$("$bin" --check-once "$dir/addresses.txt")
  ms=$(echo "$out" | awk '/^check_ms/ { print $2 }')
  errors=$(echo "$out" | awk '/^errors/ { print $2 }')
  best=$(bench_min "$ms" "$best")
done
echo "ours: read and check 100000 addresses: ${best} ms, ${errors} errors"

/usr/bin/python3 - "$dir/addresses.txt" <<'PY'
import re
import sys
import time

# The same rules: length, the at sign outside quotes, local part bytes and dots, the
# domain's bytes or a bracketed dotted quad.
ATOM = r"[A-Za-z0-9!#$%&'*+\-/=?^_{|}~`]"
LOCAL = re.compile(r'^(?:%s+(?:\.%s+)*|"(?:[^"\\ \x80-\xff]|\\.)*")$' % (ATOM, ATOM))
DOMAIN = re.compile(r"^[A-Za-z0-9](?:[A-Za-z0-9-]|\.(?!\.))*\.?$")
LITERAL = re.compile(r"^\[\d+(?:\.\d+){3}\.?\]$")


def check(a):
    if len(a) > 256:
        return 1
    at = a.rfind("@")
    if at <= 0:
        return 2
    if at > 64:
        return 3
    local, domain = a[:at], a[at + 1:]
    if not domain:
        return 7
    if not LOCAL.match(local):
        return 4
    if domain.startswith("[") or domain.endswith("]"):
        return 0 if LITERAL.match(domain) else 6
    return 0 if DOMAIN.match(domain) else 5


best = None
for _ in range(3):
    t0 = time.perf_counter()
    with open(sys.argv[1], "rb") as f:
        lines = f.read().decode("cp932").split("\r\n")
    errors = sum(1 for a in lines if a and check(a) != 0)
    t = time.perf_counter() - t0
    best = t if best is None or t < best else best
print("python re (same rules): %.1f ms, %d errors" % (best * 1000, errors))
PY
