// MIME header values with their parameters, RFC 2045 and RFC 2231.
#include "mail/mime_params.h"

#include "core/sjis.h"
#include "core/text_encoding.h"
#include "mail/header_decode.h"
#include "platform/cp932_paths.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t kMaxPieces = 1000;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return out;
}

// A quoted string from its opening quote at `pos` to the closing one (or the end), backslash
// escapes undone; `pos` moves past it. With `sjis` the text steps by Shift-JIS characters, so
// that the second byte of 十 or 表 (0x5C) stays in its character instead of escaping the next.
std::string ReadQuoted(std::string_view text, std::size_t& pos, bool sjis)
{
    std::string value;
    for (++pos; pos < text.size() && text[pos] != '"';) {
        if (text[pos] == '\\' && pos + 1 < text.size())
            ++pos;
        const std::size_t length = sjis && IsSjisDoubleByte(text, pos) ? 2 : 1;
        value.append(text.substr(pos, length));
        pos += length;
    }
    if (pos < text.size())
        ++pos;
    return value;
}

// Old Japanese mailers and gateways write raw Shift-JIS into a quoted string without escaping
// the 0x5C that ends many a character. Where the two readings differ, the text is read as
// Shift-JIS when it is whole Shift-JIS and neither UTF-8 (where 0x5C is always a character of
// its own) nor more likely EUC-JP; a backslash escape in such text stays an escape.
std::string ReadQuotedValue(std::string_view text, std::size_t& pos)
{
    std::size_t bytePos = pos;
    std::string value = ReadQuoted(text, bytePos, false);
    if (!HasNonAsciiChars(text.substr(pos, bytePos - pos))) {
        pos = bytePos;
        return value;
    }
    std::size_t sjisPos = pos;
    std::string sjisValue = ReadQuoted(text, sjisPos, true);
    const std::string_view raw = text.substr(pos, sjisPos - pos);
    if (sjisPos != bytePos || sjisValue != value) {
        if (brl::IsWholeCp932(raw) && !brl::IsNonAsciiUtf8(raw) && !brl::IsEucJpRatherThanCp932(raw)) {
            pos = sjisPos;
            return sjisValue;
        }
    }
    pos = bytePos;
    return value;
}

// One value at `pos`: quoted (to the closing quote or the end) or plain (to ';' or a blank).
std::string ReadValue(std::string_view text, std::size_t& pos)
{
    if (pos < text.size() && text[pos] == '"')
        return ReadQuotedValue(text, pos);
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != ';' && !IsBlank(text[pos]))
        ++pos;
    return std::string(text.substr(start, pos - start));
}

// "%XX" escapes of an extended value; a '%' that begins none stays as written.
std::string DecodeEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && ParseHexDigit(text[i + 1]) >= 0 && ParseHexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(ParseHexDigit(text[i + 1]) << 4 | ParseHexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Piece {
    std::string text;
    bool extended = false;
};

struct Collected {
    bool hasPlain = false;
    std::string plain;
    std::map<int, Piece> pieces;
};

} // namespace

namespace brl {

const MimeParameter* MimeHeaderValue::Find(std::string_view name) const
{
    const auto it = parameters.find(std::string(name));
    return it == parameters.end() ? nullptr : &it->second;
}

MimeHeaderValue ReadMimeHeaderValue(std::string_view text)
{
    MimeHeaderValue result;
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    const std::size_t tokenStart = pos;
    while (pos < text.size() && text[pos] != ';' && !IsBlank(text[pos]))
        ++pos;
    result.token = Lower(text.substr(tokenStart, pos - tokenStart));

    std::map<std::string, Collected> collected;
    while (pos < text.size()) {
        while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == ';'))
            ++pos;
        const std::size_t nameStart = pos;
        while (pos < text.size() && text[pos] != '=' && text[pos] != ';' && !IsBlank(text[pos]))
            ++pos;
        const std::string_view name = text.substr(nameStart, pos - nameStart);
        std::size_t eq = pos;
        while (eq < text.size() && IsBlank(text[eq]))
            ++eq;
        if (name.empty() || eq >= text.size() || text[eq] != '=') {
            // A word without "=" is no parameter: it is skipped (a value that follows it too).
            if (name.empty() && pos < text.size() && text[pos] == '=')
                ++pos;
            continue;
        }
        pos = eq + 1;
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        std::string value = ReadValue(text, pos);

        // "name", "name*" (extended), "name*<n>" (a piece), "name*<n>*" (an extended piece).
        const std::size_t star = name.find('*');
        Collected& c = collected[Lower(name.substr(0, star))];
        if (star == std::string_view::npos) {
            if (!c.hasPlain) {
                c.hasPlain = true;
                c.plain = std::move(value);
            }
            continue;
        }
        std::string_view rest = name.substr(star + 1);
        const bool extended = rest.ends_with('*') || rest.empty();
        if (rest.ends_with('*'))
            rest.remove_suffix(1);
        int number = 0;
        bool numeric = true;
        for (const char d : rest) {
            if (d < '0' || d > '9' || number > 100000) {
                numeric = false;
                break;
            }
            number = number * 10 + (d - '0');
        }
        if (!numeric || c.pieces.size() >= kMaxPieces)
            continue;
        c.pieces.try_emplace(number, Piece{std::move(value), extended});
    }

    for (auto& [name, c] : collected) {
        MimeParameter parameter;
        if (c.pieces.empty()) {
            parameter.value = std::move(c.plain);
        } else {
            for (auto& [number, piece] : c.pieces) {
                std::string_view body = piece.text;
                if (number == 0 && piece.extended) {
                    parameter.extended = true;
                    // charset'language'text; a value without the two quotes is the text alone.
                    const std::size_t q1 = body.find('\'');
                    const std::size_t q2 = q1 == std::string_view::npos ? q1 : body.find('\'', q1 + 1);
                    if (q2 != std::string_view::npos) {
                        parameter.charset.assign(body.substr(0, q1));
                        body.remove_prefix(q2 + 1);
                    }
                }
                parameter.value += piece.extended ? DecodeEscapes(body) : std::string(body);
            }
        }
        result.parameters.emplace(name, std::move(parameter));
    }
    return result;
}

} // namespace brl
