// Subject and address-list headers in encoded-word form.
#include "mail/header_encoders.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/sjis.h"
#include "mail/line_limit.h"
#include "platform/codec.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kSubjectPieceBytes = 25;

// The bytes of the character at `pos`: a double-byte character, a half-width kana with the
// voiced or semi-voiced mark after it (which a receiver shows as one), or a single byte.
size_t CharacterLength(std::string_view text, size_t pos)
{
    if (IsSjisDoubleByte(text, pos))
        return 2;
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0xA1 && c <= 0xDF && pos + 1 < text.size()) {
        const auto mark = static_cast<unsigned char>(text[pos + 1]);
        if (mark == 0xDE || mark == 0xDF)
            return 2;
    }
    return 1;
}

// Where the forms of 〜 − ‖ — ¢ £ ¬ of a UTF-8 word come from: `each` from entry `first` on,
// or Windows' forms without a list.
struct FormsFrom {
    const brl::JisFormsEach* each = nullptr;
    size_t first = 0;
};

std::string EncodedWord(std::string_view piece, int mode, FormsFrom forms = {})
{
    if (mode == 4)
        return "=?UTF-8?B?" +
               EncodeBase64(forms.each ? brl::Cp932ToUtf8(piece, *forms.each, forms.first) : ConvertAnsiToUtf8(piece)) +
               "?=";
    if (mode == 1)
        return "=?SJIS?B?" + EncodeBase64(piece) + "?=";
    return "=?ISO-2022-JP?B?" + EncodeJisBase64(piece) + "?=";
}

// EncodedWord appended to `out`, for the usual word that is written as made. `jis` holds the
// converted piece between the two steps.
void AppendEncodedWord(std::string& out, std::string_view piece, int mode, std::string& jis, FormsFrom forms)
{
    if (mode == 4) {
        out += EncodedWord(piece, mode, forms);
        return;
    }
    if (mode == 1) {
        out += "=?SJIS?B?";
        AppendBase64(out, piece);
    } else {
        // As EncodeJisBase64: the text ends at a NUL.
        jis.clear();
        brl::AppendSjisToJis(piece.substr(0, piece.find('\0')), jis);
        out += "=?ISO-2022-JP?B?";
        AppendBase64(out, jis);
    }
    out += "?=";
}

// The encoded words of `text` appended to `out` (see EncodeWords).
void AppendEncodedWords(std::string& out, std::string_view text, int mode, std::string_view separator,
                        FormsFrom forms = {})
{
    thread_local std::string jis;
    size_t pos = 0;
    // The forms of the word that begins at `pos`.
    auto formsAt = [&](size_t at) {
        return forms.each ? FormsFrom{forms.each, forms.first + brl::CountJisFormsEach(text.substr(0, at))} : forms;
    };
    while (pos < text.size()) {
        if (pos > 0)
            out += separator;
        // A word never gets shorter for a character more (in ISO-2022-JP an escape comes and
        // goes with the next character, Shift-JIS keeps its bytes), so a rest that fits as a
        // whole is where the search below would end, without encoding each of its beginnings
        // on the way. UTF-8 words come from the converter, which promises no such thing.
        if (mode != 4) {
            const size_t mark = out.size();
            AppendEncodedWord(out, text.substr(pos), mode, jis, {});
            if (out.size() - mark <= brl::kMaxEncodedWord)
                break;
            out.resize(mark);
        }
        // Whole characters while the word stays within the limit; one character always fits.
        size_t end = pos + CharacterLength(text, pos);
        const FormsFrom wordForms = formsAt(pos);
        std::string word = EncodedWord(text.substr(pos, end - pos), mode, wordForms);
        while (end < text.size()) {
            const size_t next = end + CharacterLength(text, end);
            std::string longer = EncodedWord(text.substr(pos, next - pos), mode, wordForms);
            if (longer.size() > brl::kMaxEncodedWord)
                break;
            word = std::move(longer);
            end = next;
        }
        out += word;
        pos = end;
    }
}

bool HasAddress(std::string_view address)
{
    // ascii-only: a text with a byte past ASCII is no address, whatever the search finds.
    return address.find('@') != std::string_view::npos && !HasNonAsciiChars(address);
}

// True when `text` holds a run of more than `limit` bytes without a blank or a TAB.
bool HasLongWord(std::string_view text, std::size_t limit)
{
    std::size_t run = 0;
    for (char c : text) {
        run = c == ' ' || c == '\t' ? 0 : run + 1;
        if (run > limit)
            return true;
    }
    return false;
}

} // namespace

namespace brl {

std::string EncodeWords(std::string_view text, int mode, std::string_view separator)
{
    std::string out;
    AppendEncodedWords(out, text, mode, separator);
    return out;
}

std::string EncodeDisplayName(std::string_view name)
{
    std::string bare = WithoutLineBreaks(name);
    if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"')
        bare = bare.substr(1, bare.size() - 2);
    if (HasNonAsciiChars(bare))
        return EncodeWords(bare, 0, " ");
    // ascii-only: a name with other bytes was encoded above
    if (FindFirstOfBytes(bare, ",;<>@:\"()[]\\") == std::string::npos)
        return bare;
    // The address-list reader toggles its quoted state at every '"' and knows no escapes, so
    // a quote or backslash inside the name becomes an apostrophe.
    std::string out = "\"";
    for (char c : bare)
        out.push_back(c == '"' || c == '\\' ? '\'' : c);
    out.push_back('"');
    return out;
}

std::string NameAndAddressText(std::string_view name, std::string_view address)
{
    return FormatNameAndAddress(EncodeDisplayName(name), address.substr(0, address.find('\0')));
}

} // namespace brl

std::string EncodeSubjectHeader(std::string_view text, int mode, const brl::JisFormsEach* forms)
{
    const std::string clean = WithoutLineBreaks(text);
    // Plain ASCII goes as it is, and is folded at its blanks when too long; a word too long
    // for a line ("Subject: " and the word) can only be cut as encoded words.
    if (!HasNonAsciiChars(clean) && !HasLongWord(clean, brl::kMaxLineBytes - std::strlen("Subject: ")))
        return clean;

    std::string out;
    size_t pos = 0;
    while (pos < clean.size()) {
        size_t start = pos;
        // Whole characters while fewer than 25 bytes are taken: a double-byte character that
        // begins at byte 24 makes a piece of 26.
        while (pos < clean.size() && pos - start < kSubjectPieceBytes)
            pos += CharacterLength(clean, pos);
        pos = std::min(pos, clean.size());
        if (!out.empty())
            out += "\r\n ";
        const FormsFrom pieceForms{forms, forms ? brl::CountJisFormsEach(std::string_view(clean).substr(0, start)) : 0};
        AppendEncodedWords(out, std::string_view(clean).substr(start, pos - start), mode, "\r\n ", pieceForms);
    }
    return out;
}

std::string EncodeAddressListHeader(std::string_view text)
{
    const std::string clean = WithoutLineBreaks(text);
    std::string out;
    // The part of a display name before an unquoted comma ("山田" of "山田, 太郎 <a@x.jp>"):
    // it has no address of its own and belongs to the name of the next entry.
    std::string namePart;
    for (int n = 0;; ++n) {
        std::string address, name;
        const std::string entry = GetAddressListEntry(clean, &address, &name, n);
        if (entry.empty())
            break;
        const bool bracketed = entry.find('<') != std::string::npos;
        if (!HasAddress(address)) {
            if (!bracketed && !address.empty())
                namePart = namePart.empty() ? address : namePart + ", " + address;
            else
                namePart.clear();
            continue;
        }
        if (!namePart.empty() && bracketed)
            name = name.empty() ? namePart : namePart + ", " + name;
        namePart.clear();
        if (!out.empty())
            out += ',';
        out += brl::NameAndAddressText(name, address);
    }
    return out;
}
