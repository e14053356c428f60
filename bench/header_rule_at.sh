#!/usr/bin/env bash
# Builds the raw header reading (DecodeHeaderValue) of a commit into a program of its own, so
# that bench/header_misreads.py can read the same values with the reading of this tree and of
# earlier ones:
#   bench/header_rule_at.sh COMMIT OUT [WORKTREE]
# OUT reads header values, one a line in hex, and writes for each which reading the program
# gave it: "utf_8" (the value read as UTF-8), "cp932" (read as Shift-JIS) or "other".
# COMMIT "." is this tree, built in build/. Any other commit is checked out in a worktree of
# its own (WORKTREE, default /tmp/header-rule-COMMIT; made when missing) and only the libraries
# the reading needs are built there.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$1 out=$2
if [ "$commit" = . ]; then
  tree=$PWD
  build=build
else
  tree=${3:-/tmp/header-rule-$commit}
  [ -d "$tree" ] || git worktree add --detach "$tree" "$commit" >/dev/null
  build=$tree/build
  [ -f "$build/build.ninja" ] || cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  CCACHE_BASEDIR=$tree CCACHE_NOHASHDIR=1 cmake --build "$build" --target mail >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/rule.cpp" <<'EOF'
#include "mail/header_decode.h"
#include "platform/codec.h"
#include <cstdio>
#include <iostream>
#include <string>
int main()
{
    std::string hex;
    while (std::getline(std::cin, hex)) {
        std::string value;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            value += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        const std::string read = DecodeHeaderValue(value);
        const char* reading = read == DecodeHeaderToString(brl::Utf8ToCp932(value, '?')) ? "utf_8"
                              : read == DecodeHeaderToString(value)                      ? "cp932"
                                                                                          : "other";
        std::printf("%s\n", reading);
    }
}
EOF
libs=()
for lib in mail controls core platform; do libs+=("$build/lib$lib.a"); done
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -I"$tree" "$work/rule.cpp" -o "$out" "${libs[@]}" \
  $(pkg-config --cflags --libs Qt6Core openssl libcurl) $(pkg-config --libs libxxhash 2>/dev/null || true)
