#!/usr/bin/env bash
# Builds the encoding rule (DetectTextEncoding) of an older commit into a program of its own,
# beside this tree's libraries, so that bench/text_misreads.py can read the same files with the
# rule of this tree and of earlier ones:
#   bench/text_rule_at.sh COMMIT OUT [BUILD_DIR]
# OUT reads file paths on its input and writes the encoding the rule of COMMIT finds for each,
# a line each, as `bench_charset --detect-paths` does. The rule's functions are taken from
# COMMIT's core/text_encoding.cpp (from IsUtf8RatherThanCp932 to DetectTextEncoding) with its
# core/kanji_weights.inc and core/kana_weights.inc, where it has them; COMMIT "." is the working
# tree. The helpers they call (the CP932 and EUC-JP tables)
# are this tree's, built in BUILD_DIR (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$1 out=$2 build=${3:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A file of COMMIT ("." for the working tree).
file_at() {
  if [ "$commit" = . ]; then cat "$1" 2>/dev/null; else git show "$commit:$1" 2>/dev/null; fi
}
file_at core/text_encoding.cpp > "$work/text_encoding.cpp"
# The tables the rule includes, as COMMIT has them.
tables=()
for table in kanji_weights kana_weights; do
  if file_at "core/$table.inc" > "$work/$table.inc"; then
    tables+=(-e "s|#include \"core/$table.inc\"|#include \"$work/$table.inc\"|")
  fi
done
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
  # From IsUtf8RatherThanCp932, or from the unnamed namespace of the helpers in front of it
  # where the commit has them (Utf8Shape), to TextEncodingName.
  awk '!printing && /^namespace \{$/ { held = $0 "\n"; next }
       !printing && held != "" && /^struct Utf8Shape/ { printing = 1; printf "%s", held }
       !printing && held != "" && (/^\/\// || /^$/) { held = held $0 "\n"; next }
       !printing { held = "" }
       /^bool IsUtf8RatherThanCp932/ { printing = 1 }
       /^const char\* TextEncodingName/ { exit }
       printing' "$work/text_encoding.cpp" |
    sed -e '' "${tables[@]}"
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
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -I. "$work/rule.cpp" -o "$out" "$build/libcore.a" "$build/libplatform.a" \
  $(pkg-config --cflags --libs Qt6Core openssl libcurl) $(pkg-config --libs libxxhash 2>/dev/null || true)
