// Base64, percent escapes, address texts, group-list files and the wire form of bodies.
#include "core/base64.h"

#include "core/charset.h"
#include "core/sjis.h"
#include "core/text_lines.h"
#include "platform/fs.h"
#include "platform/text_buffer.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace {

// The position of a character is its six-bit value; the encoder indexes this string and
// DecodeTable is built from it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The reverse of kAlphabet for every byte value, filled at compile time. Bytes outside the
// alphabet, '=' and blanks included, hold -1, so callers test for a negative value.
struct DecodeTable {
    signed char v[256];
    constexpr DecodeTable() : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = -1;
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr DecodeTable kDecode;

bool IsBase64Blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Appends the decoded bytes of `src` to `out`; returns their number.
int DecodeBase64Append(std::string_view src, std::string& out)
{
    int total = 0;
    int vals[4];
    int k = 0;
    // Writes out the group collected so far. Only the values before the first bad one count, and n
    // of them give n - 1 bytes: "TWE=" has the values 19, 22, 4 and -1, so three are valid and the
    // two bytes "Ma" come out.
    auto flush = [&]() {
        int valid = 0;
        while (valid < k && vals[valid] >= 0)
            ++valid;
        const int bytes = valid > 0 ? valid - 1 : 0;
        // Clears the bad and unfilled places, so that no -1 or leftover of the group before gets
        // into the shifts.
        for (int i = valid; i < 4; ++i)
            vals[i] = 0;
        const unsigned char b[3] = {
            static_cast<unsigned char>((vals[0] << 2) | (vals[1] >> 4)),
            static_cast<unsigned char>(((vals[1] & 0x0F) << 4) | (vals[2] >> 2)),
            static_cast<unsigned char>(((vals[2] & 0x03) << 6) | vals[3]),
        };
        out.append(reinterpret_cast<const char*>(b), bytes);
        total += bytes;
        k = 0;
    };
    for (unsigned char c : src) {
        // Blanks take no place in a group; any other character outside the alphabet does, and ends
        // the valid part of its group.
        if (IsBase64Blank(c))
            continue;
        vals[k++] = kDecode.v[c];
        if (k == 4)
            flush();
    }
    // A last group without its padding is decoded as far as it goes.
    if (k > 0)
        flush();
    return total;
}

// Guards both hooks below. Their users copy a hook under the lock and call the copy after
// releasing it.
std::mutex g_hookMutex;
brl::HeaderTextDecoder g_headerDecoder;
brl::NameAddressSplitter g_splitter;

// `s` without its leading and trailing blanks, into `out` (whose buffer is kept).
void AssignTrimmedBlanks(std::string& out, std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    // Only the space character is trimmed; tabs stay.
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    out.assign(s.substr(b, e - b));
}

// Positions of the first and last '"', the first '<' and the last '>', Shift-JIS aware.
struct AddressMarks {
    std::size_t firstQuote = std::string::npos;
    std::size_t lastQuote = std::string::npos;
    std::size_t firstLt = std::string::npos;
    std::size_t lastGt = std::string::npos;
};

AddressMarks FindAddressMarks(std::string_view s)
{
    AddressMarks m;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a byte above ASCII can start a double-byte character.
        if (static_cast<unsigned char>(s[i]) >= 0x80 && IsSjisDoubleByte(s, i)) {
            // Steps over the second byte as well, which could otherwise be taken for the lead byte
            // of another character.
            ++i;
            continue;
        }
        switch (s[i]) {
        case '"':
            // The first quote is kept while the last is overwritten at each one found, so with a
            // single quote both are equal.
            if (m.firstQuote == std::string::npos)
                m.firstQuote = i;
            m.lastQuote = i;
            break;
        case '<':
            if (m.firstLt == std::string::npos)
                m.firstLt = i;
            break;
        case '>':
            m.lastGt = i;
            break;
        default:
            break;
        }
    }
    return m;
}

// The split at the quotes and angle brackets, used until the mail layer installs its own.
void PlainSplit(const std::string& entry, std::string& address, std::string& name)
{
    const AddressMarks m = FindAddressMarks(entry);
    // Needs two different quotes; a lone one is treated as ordinary text.
    const bool quoted = m.firstQuote != std::string::npos && m.lastQuote > m.firstQuote;
    std::string_view e(entry);
    if (quoted)
        AssignTrimmedBlanks(name, e.substr(m.firstQuote + 1, m.lastQuote - m.firstQuote - 1));
    else if (m.firstLt != std::string::npos)
        AssignTrimmedBlanks(name, e.substr(0, m.firstLt));
    else
        name.clear();
    if (m.firstLt != std::string::npos) {
        std::string_view a = e.substr(m.firstLt + 1);
        if (m.lastGt != std::string::npos && m.lastGt > m.firstLt)
            a = e.substr(m.firstLt + 1, m.lastGt - m.firstLt - 1);
        // Cuts at the first '>' after the '<', even when a later one was found as the last.
        a = a.substr(0, a.find('>'));
        AssignTrimmedBlanks(address, a);
    } else if (quoted) {
        // A quoted name without angle brackets: what follows the closing quote is the address.
        AssignTrimmedBlanks(address, e.substr(m.lastQuote + 1));
    } else {
        AssignTrimmedBlanks(address, e);
    }
    // A name holding a separator gets quotes, so that the list splitters, which skip separators
    // inside quotes, do not cut it in two.
    if (FindFirstOfBytes(name, ",;") != std::string::npos)
        name = "\"" + name + "\"";
}

std::string SkipLeadingBlanks(std::string_view s)
{
    return std::string(s.substr(SkipSpaces(s)));
}

// One reader for each thread, which keeps its place in the file between calls of
// ReadGroupListLine.
thread_local brl::GroupListReader t_groupReader;

} // namespace

std::string EncodeBase64(std::string_view text)
{
    std::string out;
    AppendBase64(out, text);
    return out;
}

void AppendBase64(std::string& out, std::string_view text)
{
    // The text ends at its first NUL, so bytes after one are not encoded; this does not suit
    // binary data.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    // What `out` already holds is kept. `text` must not be a view into `out`, as the resize may
    // move its buffer.
    const std::size_t start = out.size();
    // Four characters for each group of three bytes begun, all preset to '=': four bytes give (4 +
    // 2) / 3 * 4 = 8. The code below overwrites only the places that carry data.
    out.resize(start + (text.size() + 2) / 3 * 4, '=');
    char* q = out.data() + start;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        *q++ = kAlphabet[(v >> 18) & 63];
        *q++ = kAlphabet[(v >> 12) & 63];
        *q++ = kAlphabet[(v >> 6) & 63];
        *q++ = kAlphabet[v & 63];
    }
    // The last group of one or two bytes keeps its '=' padding.
    if (n - i == 1) {
        // One byte fills two characters and leaves two '=': "M" becomes "TQ==".
        const unsigned v = p[i] << 16;
        *q++ = kAlphabet[(v >> 18) & 63];
        *q++ = kAlphabet[(v >> 12) & 63];
    } else if (n - i == 2) {
        // Two bytes fill three characters and leave one '=': "Ma" becomes "TWE=".
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        *q++ = kAlphabet[(v >> 18) & 63];
        *q++ = kAlphabet[(v >> 12) & 63];
        *q++ = kAlphabet[(v >> 6) & 63];
    }
}

char EncodeBase64Char(int v)
{
    // The mask keeps the index inside the alphabet for whatever value is given; 64 wraps round to
    // 'A'.
    return kAlphabet[v & 63];
}

std::string EncodeJisBase64(std::string_view text)
{
    // Cut before the conversion, so that the converter sees only the text up to the first NUL.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    // The converter writes half-width katakana full-width: ISO-2022-JP has none.
    return EncodeBase64(ConvertSjisToJisText(text));
}

int DecodeBase64Text(std::string_view src, std::string& dst, bool toSjis)
{
    if (src.empty()) {
        dst.clear();
        return 0;
    }
    if (!toSjis) {
        // `src` must not be a view into `dst`, which is emptied before the decoding starts.
        dst.clear();
        dst.reserve(src.size() / 4 * 3 + 3);
        return DecodeBase64Append(src, dst);
    }
    std::string work;
    work.reserve(src.size() / 4 * 3 + 3);
    // The count returned is that of the decoded bytes before the conversion to Shift-JIS, so it
    // may differ from the size of `dst`.
    const int n = DecodeBase64Append(src, work);
    dst = ConvertJisToSjis(work);
    return n;
}

namespace brl {

// Decodes a text that arrives in pieces cut at any place. Up to three values wait in m_values
// until the next call, so one stream object must see all the pieces in order and Finish must
// follow the last.
void Base64Stream::Feed(std::string_view text, std::string& out)
{
    std::size_t i = 0;
    // Whole groups of four characters of the alphabet, nearly all of a line, go straight out;
    // from the first other character on, one character at a time.
    if (m_count == 0 && text.size() >= 4) {
        const std::size_t start = out.size();
        // Makes room for the most that whole groups can give, so the loop writes without growing
        // the string; the resize after it cuts off what was not used.
        out.resize(start + text.size() / 4 * 3);
        auto* o = reinterpret_cast<unsigned char*>(out.data() + start);
        for (; i + 4 <= text.size(); i += 4) {
            const int a = kDecode.v[static_cast<unsigned char>(text[i])];
            const int b = kDecode.v[static_cast<unsigned char>(text[i + 1])];
            const int c = kDecode.v[static_cast<unsigned char>(text[i + 2])];
            const int d = kDecode.v[static_cast<unsigned char>(text[i + 3])];
            // One negative value makes the combined value negative, so a single test covers all
            // four characters. `i` still points at this group, and the slower loop below starts
            // with it.
            if ((a | b | c | d) < 0)
                break;
            *o++ = static_cast<unsigned char>((a << 2) | (b >> 4));
            *o++ = static_cast<unsigned char>(((b & 0x0F) << 4) | (c >> 2));
            *o++ = static_cast<unsigned char>(((c & 0x03) << 6) | d);
        }
        out.resize(static_cast<std::size_t>(reinterpret_cast<char*>(o) - out.data()));
    }
    for (const char ch : text.substr(i)) {
        const auto c = static_cast<unsigned char>(ch);
        // Padding ends the group early: in "TQ==" the first '=' writes one byte and the second
        // finds nothing waiting. Data after the padding starts a new group.
        if (c == '=') {
            Flush(out);
            continue;
        }
        const int v = kDecode.v[c];
        if (v < 0) {
            // Foreign characters are skipped without taking a place in the group, and the stream
            // remembers that it met one. Blanks and line breaks are skipped without a mark.
            if (!IsBase64Blank(c))
                m_damaged = true;
            continue;
        }
        m_values[m_count++] = v;
        if (m_count == 4)
            Flush(out);
    }
}

void Base64Stream::Finish(std::string& out)
{
    // Writes a last group of two or three values that came without padding.
    Flush(out);
}

void Base64Stream::Flush(std::string& out)
{
    if (m_count == 1)
        m_damaged = true;   // six bits make no byte
    // Two values give one byte and three give two; the missing ones are set to zero so that the
    // same shifts serve every length.
    if (m_count >= 2) {
        for (int i = m_count; i < 4; ++i)
            m_values[i] = 0;
        const unsigned char b[3] = {
            static_cast<unsigned char>((m_values[0] << 2) | (m_values[1] >> 4)),
            static_cast<unsigned char>(((m_values[1] & 0x0F) << 4) | (m_values[2] >> 2)),
            static_cast<unsigned char>(((m_values[2] & 0x03) << 6) | m_values[3]),
        };
        out.append(reinterpret_cast<const char*>(b), static_cast<std::size_t>(m_count - 1));
    }
    m_count = 0;
}

} // namespace brl

int Base64Value(unsigned char c)
{
    // Gives -1 for a byte outside the alphabet, where Base64CharToValue gives 0xFF.
    return kDecode.v[c];
}

unsigned char Base64CharToValue(unsigned char c)
{
    const int v = kDecode.v[c];
    return v < 0 ? 0xFF : static_cast<unsigned char>(v);
}

int DecodeBase64InPlace(std::string& text, std::string& dst)
{
    // Moves the text down over its CR LF pairs; the write position never passes the read position.
    // The caller's string is changed. A lone CR or LF stays and is skipped as a blank by the
    // decoder.
    std::size_t w = 0;
    for (std::size_t r = 0; r < text.size(); ++r) {
        if (text[r] == '\r' && r + 1 < text.size() && text[r + 1] == '\n') {
            ++r;
            continue;
        }
        text[w++] = text[r];
    }
    text.resize(w);
    // Decoding stops at the first '='; without one, npos takes the whole text.
    const std::size_t eq = text.find('=');
    return DecodeBase64Text(std::string_view(text).substr(0, eq), dst, false);
}

std::string DecodeBase64Lines(std::string_view text)
{
    std::string out;
    std::string piece;
    std::size_t pos = 0;
    brl::LineBreakFinder breaks;
    while (pos < text.size()) {
        std::size_t end = breaks.Next(text, pos);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > pos) {
            // Each line is decoded and converted to Shift-JIS by itself, so a group of four
            // characters must not be spread over two lines. `piece` is overwritten each time.
            DecodeBase64Text(text.substr(pos, end - pos), piece, true);
            out += piece;
        }
        pos = end;
        // Steps over CR LF, a lone CR or a lone LF as one break.
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return out;
}

std::string DecodePercentEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Everything but '%' is copied as it is, so '+' stays '+'.
        if (text[i] != '%') {
            out.push_back(text[i++]);
            continue;
        }
        // A '%' at the very end has no digits and is dropped.
        if (i + 1 >= text.size())
            break;
        // Only one character is left after the '%', and it is converted alone.
        if (i + 2 >= text.size()) {
            out.push_back(static_cast<char>(HexPairToByte(text.substr(i + 1, 1))));
            break;
        }
        // The next escape begins after a single digit: in "%4%41" the "4" is converted alone, and
        // the step of 2 lands on the second '%'.
        if (text[i + 2] == '%') {
            out.push_back(static_cast<char>(HexPairToByte(text.substr(i + 1, 1))));
            i += 2;
            continue;
        }
        // The two characters are not tested for being hexadecimal digits here.
        out.push_back(static_cast<char>(HexPairToByte(text.substr(i + 1, 2))));
        i += 3;
    }
    return out;
}

std::string FormatNameAndAddress(std::string_view name, std::string_view address, int /*flag*/)
{
    std::string out;
    // The 3 extra bytes are the blank and the two angle brackets. Without a name the address
    // stands bare; the name is not quoted here.
    if (!name.empty()) {
        out.reserve(name.size() + address.size() + 3);
        out.append(name).append(" <").append(address).push_back('>');
    } else {
        out.assign(address);
    }
    return out;
}

// Counts separators outside quotes up to entry `n`, which starts at 0: for "a,b;c" and 1 the entry
// is "b". A quote that is never closed makes the rest of the list one entry.
std::string GetAddressListEntry(std::string_view list, std::string* address, std::string* name, int n)
{
    std::size_t start = 0;
    std::size_t end = std::string_view::npos;
    int counter = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (c == '"') {
            quoted = !quoted;
        } else if ((c == ',' || c == ';') && !quoted) {
            if (counter == n) {
                end = i;
                break;
            }
            ++counter;
            start = i + 1;
        }
    }
    std::string entry;
    // The last entry has no separator after it and is recognised by the count alone. An `n` past
    // the end leaves the entry empty, and then address and name come back empty too.
    if (end != std::string_view::npos)
        entry = SkipLeadingBlanks(list.substr(start, end - start));
    else if (counter == n)
        entry = SkipLeadingBlanks(list.substr(start));
    // `name` is filled only when `address` is asked for as well.
    if (address) {
        std::string localName;
        brl::SplitAddressEntry(entry, *address, name ? *name : localName);
    }
    return entry;
}

std::size_t ExtractDisplayName(std::string_view text, std::string& name, int quoteState)
{
    // The positions returned count in this decoded text, from after the leading blanks, and not in
    // `text`.
    const std::string decoded = brl::DecodeHeaderForNames(text.substr(SkipSpaces(text)));
    // A nonzero state means the text begins inside a quoted name, so the first quote found closes
    // it.
    bool quoteOpen = quoteState != 0;
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (IsSjisDoubleByte(decoded, i)) {
            ++i;
            continue;
        }
        if (decoded[i] == '"') {
            if (quoteOpen) {
                name = decoded.substr(nameStart, i - nameStart);
                // Past the closing quote; the other way out, at '<', returns the position of the
                // bracket itself.
                return i + 1;
            }
            quoteOpen = true;
            nameStart = i + 1;
        } else if (decoded[i] == '<') {
            name = decoded.substr(0, i);
            return i;
        }
    }
    name = decoded;
    return decoded.size();
}

// Takes the text between the first two quotes and returns the index of the closing one, not the
// one after it as ExtractDisplayName does. Without a pair, the whole decoded text is the name.
std::size_t ExtractQuotedName(std::string_view text, std::string& name, bool dropQuote)
{
    const std::string decoded = brl::DecodeHeaderForNames(text.substr(SkipSpaces(text)));
    std::size_t open = std::string::npos;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (IsSjisDoubleByte(decoded, i)) {
            ++i;
            continue;
        }
        if (decoded[i] != '"')
            continue;
        if (open == std::string::npos) {
            open = i;
        } else {
            name = decoded.substr(open + 1, i - open - 1);
            return i;
        }
    }
    name = decoded;
    // Removes one quote left over at the end when the pair was not complete.
    if (dropQuote && !name.empty() && name.back() == '"')
        name.pop_back();
    return decoded.size();
}

int ReadGroupListLine(int first, const std::string& path, std::string& name, std::string& address)
{
    // A `first` of 0 opens the file and reads its first entry; other values read on from this
    // thread's reader and ignore `path`. The reader closes itself at the end, so later calls give
    // 0 until a new start.
    if (first == 0 && !t_groupReader.Open(path))
        return 0;
    if (!t_groupReader.IsOpen())
        return 0;
    return t_groupReader.Next(name, address) ? 1 : 0;
}

std::string GetGroupFileAddresses(const std::string& path)
{
    std::string out;
    if (!brl::FileExists(path))
        return out;
    // A reader of its own, so that a list being read through ReadGroupListLine keeps its place.
    brl::GroupListReader reader;
    if (!reader.Open(path))
        return out;
    std::string name;
    std::string address;
    bool firstEntry = true;
    while (reader.Next(name, address)) {
        if (!firstEntry)
            out.push_back(',');
        firstEntry = false;
        out += FormatNameAndAddress(name, address);
    }
    return out;
}

namespace {

// Whether every line break of the text is CR LF: each LF follows a CR, and each CR is
// followed by a LF.
bool OnlyCrLfBreaks(std::string_view text)
{
    // Returns early so that memchr is not given the null pointer an empty view may carry.
    if (text.empty())
        return true;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // The test for the first byte comes before p[-1], which would otherwise read in front of the
    // text.
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p)
        if (p == begin || p[-1] != '\r')
            return false;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))) != nullptr; ++p)
        if (p + 1 == end || p[1] != '\n')
            return false;
    return true;
}

// Where the line that begins at `pos` ends: at its first CR or LF, npos when it runs to the
// end of the text.
std::size_t LineBreakFrom(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        return std::string_view::npos;
    const char* const line = text.data() + pos;
    const auto* lf = static_cast<const char*>(std::memchr(line, '\n', text.size() - pos));
    // The search for a CR stops at the LF found, so the first break wins and a long text is not
    // scanned to its end for every line.
    const std::size_t searched = lf ? static_cast<std::size_t>(lf - line) : text.size() - pos;
    if (const auto* cr = static_cast<const char*>(std::memchr(line, '\r', searched)))
        return pos + static_cast<std::size_t>(cr - line);
    return lf ? pos + searched : std::string_view::npos;
}

} // namespace

std::string PrepareBodyText(std::string_view text, bool wrap, int width, bool toJis)
{
    // Must live as long as `text`, which is made a view of it after wrapping.
    std::string wrapped;
    if (wrap) {
        wrapped = WrapText(text, width);
        text = wrapped;
    }
    // The conversion ends every line back in ASCII and leaves CR LF as it is: a text whose
    // breaks are all CR LF already goes through in one call.
    if (toJis && OnlyCrLfBreaks(text))
        return ConvertSjisToJisText(text);
    std::string out;
    // Room for the escapes of ISO-2022-JP as for the whole text at once, so that a long body
    // is not copied into a larger room part way.
    brl::ReserveText(out, text.size() + (toJis ? text.size() / 4 : text.size() / 16) + 16);
    std::size_t pos = 0;
    // Writes each line followed by CR LF, whatever its break was: "a\nb" becomes "a\r\nb". The
    // last line gets no break added, and a text that ends in a break runs one more round with an
    // empty line.
    while (true) {
        const std::size_t end = LineBreakFrom(text, pos);
        const std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (toJis)
            brl::AppendSjisToJis(line, out);
        else
            out.append(line);
        if (end == std::string_view::npos)
            break;
        out.append("\r\n");
        pos = end + 1;
        // Takes the LF of a CR LF pair along, which would otherwise count as a second, empty line.
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return out;
}

namespace brl {

void SplitAddressEntry(const std::string& entry, std::string& address, std::string& name)
{
    // `entry` must be a string apart from both results, because they are emptied before it is
    // read.
    address.clear();
    name.clear();
    if (entry.empty())
        return;
    NameAddressSplitter splitter;
    {
        std::lock_guard lock(g_hookMutex);
        // Copied so that the splitter runs without the lock; it may then use the hook functions
        // itself without blocking on the mutex.
        splitter = g_splitter;
    }
    if (splitter)
        splitter(entry, address, name);
    else
        PlainSplit(entry, address, name);
    // Applied to either splitter's result, so leading blanks are gone whichever one ran.
    address.erase(0, SkipSpaces(address));
    name.erase(0, SkipSpaces(name));
}

std::vector<std::string> SplitAddressList(std::string_view list)
{
    std::vector<std::string> entries;
    SplitAddressList(list, entries);
    return entries;
}

void SplitAddressList(std::string_view list, std::vector<std::string>& entries)
{
    // Follows the same quote and separator rules as GetAddressListEntry, so the indexes of both
    // agree. `list` must not be a view into `entries`, whose strings are overwritten along the
    // way.
    std::size_t count = 0;
    auto add = [&](std::string_view entry) {
        entry.remove_prefix(SkipSpaces(entry));
        // Strings already in the vector are assigned over, so their buffers serve again when one
        // vector is used for many lists.
        if (count < entries.size())
            entries[count].assign(entry);
        else
            entries.emplace_back(entry);
        ++count;
    };
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (c == '"') {
            quoted = !quoted;
        } else if ((c == ',' || c == ';') && !quoted) {
            add(list.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last separator always counts: an empty list gives one empty entry, and so
    // does a separator at the end.
    add(list.substr(start));
    // Drops entries left from a longer list before.
    entries.resize(count);
}

bool GroupListReader::Open(const std::string& path)
{
    // An open reader may be opened again; it starts anew with the new file.
    Close();
    m_reader = LineReader();
    if (!m_reader.Open(path))
        return false;
    m_open = true;
    std::string header;
    // The first line of the file is read and dropped, so Next starts at the second.
    m_reader.NextLine(header, 520);
    return true;
}

bool GroupListReader::Next(std::string& name, std::string& address)
{
    name.clear();
    address.clear();
    if (!m_open)
        return false;
    std::string line;
    if (!m_reader.NextLine(line, 520)) {
        Close();
        return false;
    }
    CutAtLineBreakMb(line);
    // An empty line ends the list just as the end of the file does; lines after it are not read.
    if (line.empty()) {
        Close();
        return false;
    }
    // The fields stand apart by tabs, the address before the name.
    address = GetSeparatedField(line, 1, '\t');
    name = GetSeparatedField(line, 2, '\t');
    return true;
}

void GroupListReader::Close()
{
    m_open = false;
    // Assigning a fresh reader discards the old one; Next then returns false with both results
    // empty.
    m_reader = LineReader();
}

void SetHeaderTextDecoder(HeaderTextDecoder decoder)
{
    std::lock_guard lock(g_hookMutex);
    g_headerDecoder = std::move(decoder);
}

std::string DecodeHeaderForNames(std::string_view text)
{
    HeaderTextDecoder decoder;
    {
        std::lock_guard lock(g_hookMutex);
        decoder = g_headerDecoder;
    }
    // Without a decoder installed the text is passed on as it is.
    return decoder ? decoder(text) : std::string(text);
}

void SetNameAddressSplitter(NameAddressSplitter splitter)
{
    std::lock_guard lock(g_hookMutex);
    // An empty function brings SplitAddressEntry back to PlainSplit.
    g_splitter = std::move(splitter);
}

} // namespace brl
