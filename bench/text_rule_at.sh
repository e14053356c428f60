#!/usr/bin/env bash
# Builds the encoding rule (DetectTextEncoding) of an older commit into a program of its own,
# beside this tree's libraries, so that bench/text_misreads.py can read the same files with the
# rule of this tree and of earlier ones:
#   bench/text_rule_at.sh COMMIT OUT [BUILD_DIR]
# OUT reads file paths on its input and writes the encoding the rule of COMMIT finds for each,
# a line each, as `bench_charset --detect-paths` does. The rule's functions are taken from
# COMMIT's core/text_encoding.cpp (from IsUtf8RatherThanCp932 to DetectTextEncoding) with its
# core/kanji_weights.inc, where it has one; the helpers they call (the CP932 and EUC-JP tables)
# are this tree's, built in BUILD_DIR (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$1 out=$2 build=${3:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git show "$commit:core/text_encoding.cpp" > "$work/text_encoding.cpp"
weights=""
if git show "$commit:core/kanji_weights.inc" > "$work/kanji_weights.inc" 2>/dev/null; then
  weights="$work/kanji_weights.inc"
fi
{
  cat <<'EOF'
#include "core/charset.h"
#include "core/text_encoding.h"
#include "platform/codec.h"
#include "platform/codec_jis.h"
#include "platform/cp932_paths.h"
#include "platform/fs.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
namespace brl::at {
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
EOF
  sed -n '/^bool IsUtf8RatherThanCp932/,/^const char\* TextEncodingName/p' "$work/text_encoding.cpp" | sed '$d' |
    sed "s|#include \"core/kanji_weights.inc\"|#include \"$weights\"|"
  cat <<'EOF'
} // namespace brl::at
int main()
{
    std::string path;
    while (std::getline(std::cin, path)) {
        std::string text;
        if (!brl::ReadWholeFile(path, text)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", brl::TextEncodingName(brl::at::DetectTextEncoding(text)));
    }
}
EOF
} > "$work/rule.cpp"
c++ -std=c++20 -O2 -I. "$work/rule.cpp" -o "$out" "$build/libcore.a" "$build/libplatform.a"
