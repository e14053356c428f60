// One input through the list search's raw-bytes check and the parse it spares: a search word and
// a mail made of the input. Whenever the parse finds the word, the check must pass the mail, read
// whole and read in pieces. The fuzz target search_check_fuzz and the corpus replay of the app
// tests share it; it gives what the input broke, empty when the check held.
#pragma once

#include "app/list_search.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/fuzz/random_mail.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace brl::fuzz {

// The characters a word is made of: ASCII letters and signs, kana and kanji, among them those
// whose second byte is an ASCII sign ('\' in 表, '|' in ポ) or letter (ア, ヂ), and those other sets
// write in more than one way (～, −, ①, ￢).
inline const std::vector<std::string>& WordCharacters()
{
    static const std::vector<std::string> characters = {
        "z", "e", "b", "r", "a", "Z", "E", "B", "1", "=", "?", "&", ";", "#", "<", ">", "-", ".", "_", "@",
        "緑"_sj, "色"_sj, "の"_sj, "象"_sj, "表"_sj, "示"_sj, "ポ"_sj, "ー"_sj, "ト"_sj, "ア"_sj, "ヂ"_sj,
        "ァ"_sj, "イ"_sj, "会"_sj, "議"_sj, "ソ"_sj, "能"_sj, "十"_sj, "申"_sj, "予"_sj, "約"_sj, "件"_sj,
        "～"_sj, "−"_sj, "①"_sj, "￢"_sj, "、"_sj, "。"_sj, "＜"_sj, "Ａ"_sj,
    };
    return characters;
}

// The input's head: byte 0 the flags (kExactSearch, kContainsSearch, kInnerWildcard, kMadeMail;
// its high four bits pick a piece size), byte 1 the word's length in characters less one (of four
// at most), bytes 2 to 5 its characters, each an index into WordCharacters(). The rest is the mail
// as it stands or, with kMadeMail, the choices of the mail generator.
inline constexpr std::size_t kSearchInputHead = 6;
inline constexpr unsigned char kExactSearch = 0x01;
inline constexpr unsigned char kContainsSearch = 0x02;
inline constexpr unsigned char kInnerWildcard = 0x04;
inline constexpr unsigned char kMadeMail = 0x08;

// The word typed (with a '*' after its first character for kInnerWildcard) of the input's head.
inline std::string SearchInputWord(std::string_view head)
{
    const auto& characters = WordCharacters();
    const std::size_t length = 1 + static_cast<unsigned char>(head[1]) % 4;
    std::string word;
    for (std::size_t i = 0; i < length; ++i) {
        word += characters[static_cast<unsigned char>(head[2 + i]) % characters.size()];
        if (i == 0 && length > 1 && (head[0] & kInnerWildcard))
            word += '*';
    }
    return word;
}

// The mail the generator makes of `choices`, the word planted: a choice takes a byte of them (two
// above 256 ways), and once they run out the choices go on from a seed they give.
inline std::string MadeSearchMail(std::string_view choices, const std::string& planted)
{
    std::size_t at = 0;
    std::mt19937 rest(static_cast<unsigned>(std::hash<std::string_view>{}(choices)));
    test::RandomMail maker([&](int n) {
        const std::size_t bytes = n > 256 ? 2 : 1;
        if (at + bytes > choices.size())
            return std::uniform_int_distribution<int>(0, n - 1)(rest);
        unsigned value = static_cast<unsigned char>(choices[at]);
        if (bytes == 2)
            value = value << 8 | static_cast<unsigned char>(choices[at + 1]);
        at += bytes;
        return static_cast<int>(value % static_cast<unsigned>(n));
    });
    maker.Plant(planted);
    return maker.Mail();
}

// Stored mails larger than this are read in pieces here (the check holds this of them at most).
inline constexpr std::size_t kSearchInputKept = std::size_t{16} << 10;

inline std::string RunSearchInput(std::string_view input, const std::string& folder)
{
    if (input.size() < kSearchInputHead)
        return {};
    const auto flags = static_cast<unsigned char>(input[0]);
    const std::string word = SearchInputWord(input);
    SearchPattern pattern;
    if (!MakeSearchPattern(word, flags & kContainsSearch, flags & kExactSearch, pattern))
        return {};
    const std::string_view rest = input.substr(kSearchInputHead);
    std::string planted = word;
    std::erase(planted, '*');
    const std::string mail = (flags & kMadeMail) ? MadeSearchMail(rest, planted) : std::string(rest);
    const std::string path = folder + "/search.eml";
    if (!WriteScratchFile(path, mail))
        return "the mail could not be written to " + path;
    FileHit hit;
    if (!SearchParsedMail(path, pattern, hit))
        return {};
    const std::string what = "the parse finds " + Cp932ToUtf8(pattern.word) + (pattern.exact ? " (exact)" : "") +
                             " on line " + std::to_string(hit.line) + ", but the check of the mail ";
    if (!MailMayHoldWord(mail, pattern))
        return what + "read whole rules it out";
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4096}, std::size_t{1} + 3 * (flags >> 4)})
        if (!MailFileMayHoldWord(path, pattern, piece, kSearchInputKept))
            return what + "read in pieces of " + std::to_string(piece) + " bytes rules it out";
    return {};
}

} // namespace brl::fuzz
