// Whether a stored mail's raw bytes can hold a search word, decided without parsing it: the
// word's forms in the character sets a mail's text arrives in (Shift-JIS, UTF-8, EUC-JP and
// ISO-2022-JP), looked for in the bytes as they stand, in the decoded base64 and
// quoted-printable texts, in the lines the parse decodes as headers (encoded words,
// ISO-2022-JP runs), and in HTML made text and flowed lines joined (character references
// taken for the characters they stand for).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brl {

// A scratch text of a mail's bytes is given back after its mail when it grew above this, not
// kept for the next mail: what each thread of a search keeps between its mails stays small.
inline constexpr std::size_t kKeptScratchBytes = std::size_t{256} << 10;
inline void ReleaseLargeScratch(std::string& text)
{
    if (text.capacity() > kKeptScratchBytes)
        std::string().swap(text);
}

class RawWordFilter {
public:
    // `needles`: the pieces of the word between its wildcards, in CP932, all of which the
    // text must hold. Without `exact` ASCII letters match either case.
    RawWordFilter(const std::vector<std::string>& needles, bool exact);

    // False only when no parse of `raw` can show every needle in the mail's To, Cc or text.
    // The texts the check decodes and makes of the mail's parts take about `scratchBytes` at
    // most: a mail that would need more is answered true.
    bool MayHold(std::string_view raw, std::size_t scratchBytes = SIZE_MAX) const;

    // True when every mail may show the word, so that no check of its bytes can tell.
    bool Always() const { return m_always; }
    // Whether a form of a needle stands in the bytes as they are (in Shift-JIS, UTF-8 or EUC-JP).
    bool AnyFormIn(std::string_view bytes) const;

    // A piece of a needle that holds only characters with a single form in one character
    // set: the longest such run of its characters (empty when it has none).
    struct Piece {
        std::string sjis;                 // the run in CP932
        std::string form;                 // the run in that set
        // Each character of the run: in CP932, and in that set.
        std::vector<std::pair<std::string, std::string>> chars;
    };
    struct Needle {
        Piece sjis;   // as CP932 bytes stand (no '?', which a conversion writes for what it lacks)
        Piece utf8;
        Piece euc;
        Piece jis;    // ISO-2022-JP pairs without the escapes
    };

private:
    bool m_always = false;   // the word can hide in any mail: every mail is parsed
    bool m_exact = false;
    bool m_ascii = true;   // a word of ASCII alone, which every set but a few writes as ASCII
    bool m_markup = false;   // a needle holds '<' or '>', which HTML made text writes of its own
    std::vector<Needle> m_needles;
};

} // namespace brl
