#!/usr/bin/env bash
# The address check of 100,000 addresses (command 33070's rules) beside a Python script
# applying the same rules with `re`, each in a process of its own over the same file.
# Usage: bash bench/address_check.sh <builddir>.
set -euo pipefail
build=${1:-build}
source "$(dirname "$0")/bench_common.bash"
bench_start address_check.sh bench_address_check

cat > "$dir/check.py" <<'PY'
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


t0 = time.perf_counter()
with open(sys.argv[1], "rb") as f:
    lines = f.read().decode("cp932").split("\r\n")
errors = sum(1 for a in lines if a and check(a) != 0)
t = time.perf_counter() - t0
print("errors", errors)
print("%.1f" % (t * 1000))
PY

# Each side reads the file and checks every line, timed from inside its own process; the
# page cache is dropped before each, as when a list is checked after a restart.
ours() {
  local out
  out=$("$bin" --check-once "$dir/addresses.txt")
  echo "errors $(bench_value errors "$out")" >> "$dir/errors"
  bench_value check_ms "$out"
}
python() {
  local out
  out=$(/usr/bin/python3 "$dir/check.py" "$dir/addresses.txt")
  echo "$out" | head -n 1 >> "$dir/errors.py"
  echo "$out" | tail -n 1
}
bench_pair --cold "address_check: read and check 100,000 addresses" ours "Python re" python
[ "$(sort -u "$dir/errors")" = "$(sort -u "$dir/errors.py")" ] ||
  echo "address_check: THE ERROR COUNTS DIFFER: ours $(sort -u "$dir/errors" | xargs), Python $(sort -u "$dir/errors.py" | xargs)"
