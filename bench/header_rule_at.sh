#!/usr/bin/env bash
# Builds the raw header reading (DecodeHeaderValue) of a commit into a program of its own, so
# that bench/header_misreads.py can read the same values with the reading of this tree and of
# earlier ones:
#   bench/header_rule_at.sh [--mail] COMMIT OUT [WORKTREE]
# OUT reads header values, one a line in hex, and writes for each which reading the program
# gave it: "utf_8" (the value read as UTF-8), "cp932" (read as Shift-JIS) or "other".
# With --mail it reads whole mails instead, one a line: "S" (the value is the Subject) or "F"
# (the From), the value and the mail, each in hex, TABs between; each mail goes through the
# stored-mail parse the mail list makes (header only), and the reading is the one the value got
# there; "P" (the value is the Subject) goes through the parse of the content pane instead,
# text and all, and the reading is the one the pane shows. "N" (the value is an attachment's
# name) goes through the parse of the content pane too,
# its files saved into a scratch folder, and the reading is that of the name saved.
# COMMIT "." is this tree, built in build/. Any other commit is checked out in a worktree of
# its own (WORKTREE, default /tmp/header-rule-COMMIT; made when missing) and only the libraries
# the reading needs are built there.
set -euo pipefail
cd "$(dirname "$0")/.."
mail=0
if [ "${1:-}" = --mail ]; then mail=1; shift; fi
commit=$1 out=$2
if [ "$commit" = . ]; then
  tree=$PWD
  build=build
else
  tree=${3:-/tmp/header-rule-$commit}
  [ -d "$tree" ] || git worktree add --detach "$tree" "$commit" >/dev/null
  build=$tree/build
  [ -f "$build/build.ninja" ] || cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  CCACHE_BASEDIR=$tree CCACHE_NOHASHDIR=1 cmake --build "$build" -j "${JOBS:-3}" --target mail >/dev/null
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
if [ $mail = 1 ]; then
cat > "$work/rule.cpp" <<'EOF'
#include "core/mail_records.h"
#include "core/sjis.h"
#include "mail/header_decode.h"
#include "mail/stored_mail.h"
#include "platform/codec.h"
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}
std::string FromName(const std::string& decoded)
{
    std::string address, name;
    SplitNameAndAddress(decoded.substr(5), address, name);
    return name;
}
// A name as the saved file's name has it.
std::string SafeName(std::string name)
{
    MakeValidFileNameMb(name);
    return name;
}
int main()
{
    const std::string attf = std::filesystem::temp_directory_path().string() + "/header-rule-attf-" + std::to_string(getpid());
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t tab = line.find('\t', 2);
        const std::string value = Unhex(line.substr(2, tab - 2));
        brl::StoredMailRequest request;
        request.flags = kParseRawText | kParseHeaderOnly;
        if (line[0] == 'N' || line[0] == 'P') {
            request.flags = kParseRawText;
            std::filesystem::remove_all(attf);
            std::filesystem::create_directories(attf);
            request.attachmentFolder = attf;
        }
        request.mailPath = Unhex(line.substr(tab + 1));
        brl::StoredMailWindow window;   // a mail text in memory is read for a window
        request.window = &window;
        CMailEntry entry;
        entry.m_flags = kMailPathIsText;
        std::string output;
        brl::ParseStoredMail(request, entry, output);
        std::string read = entry.m_subject, asUtf8, asSjis;
        if (line[0] == 'N') {
            // The first path of the list, by characters: '|' is the second byte of some (л 84 7C).
            read = GetPipeField(entry.m_attachments, 0);
            read = read.substr(read.rfind('/') + 1);   // '/' is no second byte of CP932 (those are 40 and up)
            asUtf8 = SafeName(DecodeHeaderToString(brl::Utf8ToCp932(value, '?')));
            asSjis = SafeName(DecodeHeaderToString(value));
        } else if (line[0] == 'F') {
            read = entry.m_fromName;
            asUtf8 = FromName(DecodeHeaderToString(brl::Utf8ToCp932("From: " + value, '?')));
            asSjis = FromName(DecodeHeaderToString("From: " + value));
        } else {
            asUtf8 = DecodeHeaderToString(brl::Utf8ToCp932(value, '?'));
            asSjis = DecodeHeaderToString(value);
        }
        std::printf("%s\n", read == asUtf8 ? "utf_8" : read == asSjis ? "cp932" : "other");
    }
    std::filesystem::remove_all(attf);
}
EOF
fi
libs=()
for lib in mail controls core platform; do libs+=("$build/lib$lib.a"); done
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -DBRL_SJIS_LOOKUP=consteval -I"$tree" "$work/rule.cpp" -o "$out" "${libs[@]}" \
  $(pkg-config --cflags --libs Qt6Core openssl libcurl) $(pkg-config --libs libxxhash 2>/dev/null || true)
