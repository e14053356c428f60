// The character-set converters as a user meets them. bench/charset.sh times these processes
// whole beside iconv's and Python's on the same files; it first asks
// `bench_charset --write-data DIR` for them, then runs once per measurement
//   bench_charset --convert KIND IN OUT   one conversion of a file, as iconv does it: the file
//                                         mapped, converted and written a piece at a time
//   bench_charset --path KIND IN OUT      the call the program makes on that kind of text, on
//                                         the whole file read as the program reads a file,
//                                         and its result written as the program writes one
//                                         ("detect": the encoding the program's rule finds)
//   bench_charset --detect-paths          the encoding the rule finds for each file named on
//                                         the input, one name a line
#include "core/base64.h"
#include "core/charset.h"
#include "core/text_encoding.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/mapped_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kTextBytes = 100 * 1000 * 1000;

class Lcg {
public:
    unsigned Next(unsigned bound)
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((m_state >> 33) % bound);
    }

private:
    std::uint64_t m_state = 20240601;
};

void AppendJis(std::string& out, unsigned row, unsigned cell)
{
    unsigned sjis = brl::JisCodeToSjis(row << 8 | cell);
    out += static_cast<char>(sjis >> 8);
    out += static_cast<char>(sjis & 0xFF);
}

// Mail-like CP932 text: lines of kanji, hiragana, katakana, punctuation, half-width katakana
// (when `halfWidth`; voiced marks only where they merge) and ASCII words, ended by CR LF.
// Deterministic.
std::string MakeText(bool halfWidth)
{
    Lcg rng;
    std::string text;
    text.reserve(kTextBytes + 256);
    size_t lineStart = 0;
    while (text.size() < kTextBytes) {
        unsigned kind = rng.Next(10);
        unsigned run = 1 + rng.Next(6);
        for (unsigned k = 0; k < run; ++k) {
            if (kind < 3) {
                AppendJis(text, 0x30 + rng.Next(0x1F), 0x21 + rng.Next(94)); // JIS level 1 kanji
            } else if (kind < 6) {
                AppendJis(text, 0x24, 0x21 + rng.Next(83)); // hiragana
            } else if (kind < 7 || (kind < 8 && !halfWidth)) {
                AppendJis(text, 0x25, 0x21 + rng.Next(86)); // katakana
            } else if (kind < 8) {
                unsigned kana = 0xB1 + rng.Next(0xDD - 0xB1 + 1);
                text += static_cast<char>(kana);
                if (kana >= 0xB6 && kana <= 0xC4 && rng.Next(3) == 0)
                    text += '\xDE';
            } else {
                text += static_cast<char>('a' + rng.Next(26));
                if (k + 1 == run)
                    text += ' ';
            }
        }
        if (rng.Next(8) == 0)
            AppendJis(text, 0x21, 0x22 + rng.Next(2)); // 、 or 。
        if (text.size() - lineStart > 60 + rng.Next(20)) {
            text += "\r\n";
            lineStart = text.size();
        }
    }
    text += "\r\n";
    return text;
}

// Names and addresses as an EUC-JP list holds them: JIS level-1 kanji whose second bytes are
// half-width katakana in CP932, so that the bytes are whole CP932 text as well and the rule
// weighs both readings over the whole file. CP932 (converted to EUC-JP by the caller).
std::string MakeKanjiText()
{
    Lcg rng;
    std::string text;
    text.reserve(kTextBytes + 256);
    while (text.size() < kTextBytes) {
        for (unsigned k = 2 + rng.Next(6); k > 0; --k)
            AppendJis(text, 0x30 + rng.Next(0x1F), 0x21 + rng.Next(0x3F));
        text += rng.Next(4) == 0 ? "\r\n" : " ";
    }
    text += "\r\n";
    return text;
}

// CP932 half-width katakana in pairs of the letters ｱ to ﾏ between blanks and line ends: whole
// EUC-JP as well (kanji of JIS level 1), with no mark, small kana or ｰ to tell the two apart.
// Deterministic.
std::string MakeKanaPairs()
{
    Lcg rng;
    std::string text;
    text.reserve(kTextBytes + 256);
    while (text.size() < kTextBytes) {
        for (unsigned k = 1 + rng.Next(4); k > 0; --k) {
            text += static_cast<char>(0xB1 + rng.Next(0x1F));
            text += static_cast<char>(0xB1 + rng.Next(0x1F));
            text += ' ';
        }
        text += "\r\n";
    }
    return text;
}

bool WriteFile(const std::string& path, std::string_view bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The conversions a file can be streamed through, by the names charset.sh uses.
struct Conversion {
    const char* name;
    brl::TextConversion conversion;
};

const Conversion kConversions[] = {
    {"cp932-iso2022jp", brl::TextConversion::SjisToJis},
    {"cp932-halfwidth-iso2022jp", brl::TextConversion::SjisKanaToJis},
    {"iso2022jp-cp932", brl::TextConversion::JisToSjis},
    {"utf8-cp932", brl::TextConversion::Utf8ToSjis},
    {"cp932-utf8", brl::TextConversion::SjisToUtf8},
    {"cp932-eucjp", brl::TextConversion::SjisToEuc},
};

// The calls the program makes on whole texts: an outgoing body (CP932, CR LF lines) made
// ISO-2022-JP, a received ISO-2022-JP text part read back, a list file read as the list loader
// reads it (its encoding found, decoded as read). Each reads the file as the program does and
// turns it into its result, as the program's caller keeps only that.
struct UserPath {
    const char* name;
    bool (*read)(const char* path, std::string&);
};

const UserPath kUserPaths[] = {
    {"body",
     [](const char* path, std::string& s) {
         if (!brl::ReadWholeFile(path, s))
             return false;
         s = PrepareBodyText(s, false, 0, true);
         return true;
     }},
    {"stored-part",
     [](const char* path, std::string& s) {
         if (!brl::ReadWholeFile(path, s))
             return false;
         brl::ConvertJisRunsToSjisInPlace(s);
         return true;
     }},
    {"utf8-list",
     [](const char* path, std::string& s) {
         brl::TextEncoding encoding;
         std::vector<brl::UnmappedCharacter> unmapped;
         return brl::ReadTextFileDecoded(path, s, encoding, brl::StandIn::Question, unmapped) &&
                encoding == brl::TextEncoding::Utf8;
     }},
    // The encoding of a file told by the program's rule (DetectTextEncoding) over the whole
    // file read into memory; its name is the result.
    {"detect",
     [](const char* path, std::string& s) {
         if (!brl::ReadWholeFile(path, s))
             return false;
         s = brl::TextEncodingName(brl::DetectTextEncoding(s));
         return true;
     }},
};

int Convert(const Conversion& c, const char* in, const char* out)
{
    brl::MappedFile file;
    FILE* f = std::fopen(out, "wb");
    if (!f || !file.Open(in, UINT64_MAX)) {
        std::fprintf(stderr, "cannot convert %s into %s\n", in, out);
        return 1;
    }
    const std::string_view text(reinterpret_cast<const char*>(file.Data()), file.Size());
    bool ok = brl::ConvertTextPieces(text, c.conversion, [&](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
    });
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", out);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) {
        const std::string dir = argv[2];
        const std::string fullWidth = MakeText(false);
        const std::string mixed = MakeText(true);
        bool ok = WriteFile(dir + "/fullwidth.sjis", fullWidth) && WriteFile(dir + "/mixed.sjis", mixed) &&
                  WriteFile(dir + "/fullwidth.jis", ConvertSjisToJisText(fullWidth)) &&
                  WriteFile(dir + "/mixed.utf8", brl::Cp932ToUtf8(mixed)) &&
                  WriteFile(dir + "/fullwidth.euc", ConvertSjisToEuc(fullWidth)) &&
                  WriteFile(dir + "/kanji.euc", ConvertSjisToEuc(MakeKanjiText())) &&
                  WriteFile(dir + "/kana-pairs.sjis", MakeKanaPairs());
        if (!ok)
            std::fprintf(stderr, "cannot write the texts into %s\n", argv[2]);
        return ok ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "--convert") == 0) {
        for (const Conversion& c : kConversions)
            if (std::strcmp(argv[2], c.name) == 0)
                return Convert(c, argv[3], argv[4]);
        std::fprintf(stderr, "unknown conversion %s\n", argv[2]);
        return 2;
    }
    // The encoding the rule finds for each file named on the input, a line each: the misread
    // counts of bench/text_misreads.py over many small files, in one process.
    if (argc == 2 && std::strcmp(argv[1], "--detect-paths") == 0) {
        std::string path;
        for (int c; (c = std::getchar()) != EOF;) {
            if (c != '\n') {
                path += static_cast<char>(c);
                continue;
            }
            std::string text;
            if (!brl::ReadWholeFile(path, text)) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 1;
            }
            std::printf("%s\n", brl::TextEncodingName(brl::DetectTextEncoding(text)));
            path.clear();
        }
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "--path") == 0) {
        for (const UserPath& p : kUserPaths) {
            if (std::strcmp(argv[2], p.name) != 0)
                continue;
            std::string text;
            if (!p.read(argv[3], text)) {
                std::fprintf(stderr, "cannot read %s\n", argv[3]);
                return 1;
            }
            if (!brl::WriteScratchFile(argv[4], text)) {
                std::fprintf(stderr, "cannot write %s\n", argv[4]);
                return 1;
            }
            return 0;
        }
        std::fprintf(stderr, "unknown path %s\n", argv[2]);
        return 2;
    }
    // scripts/bench.sh runs every benchmark program with Google Benchmark's options; this
    // one is driven by bench/charset.sh, which runs right after.
    std::printf("bench_charset: measured process beside process by bench/charset.sh\n");
    return 0;
}
