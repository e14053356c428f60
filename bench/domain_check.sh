#!/usr/bin/env bash
# The domain check through the main window beside the same check alone, against one scripted
# DNS server on 127.0.0.1: three rounds, the two sides back to back in each, the ratio's min
# and median printed. Usage: bash bench/domain_check.sh <builddir>.
set -euo pipefail
build=${1:-build}
bin="$build/bench/bench_domain_check"
if [ ! -x "$bin" ]; then
  echo "domain_check.sh: $bin not built" >&2
  exit 1
fi
"$bin" --measure "$(dirname "$0")/../tests/tools/dns_server.py" 2>/dev/null
