/*
 * Turns the text of a registry export into key store entries and hands them to the store in one
 * call. ImportRegFile checks the size, loads the file and passes its bytes to ParseRegExport,
 * which decodes them to UTF-16, joins continued hex lines, checks the header and then reads keys
 * and values. A value belongs to the last key line before it, so the order of the lines matters.
 * The first bad line ends the parse with its number and a reason, and the store is then not
 * touched.
 */
#include "readmail/reg_import.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <cerrno>
#include <cstdio>

namespace brl {
namespace {

// Limit of one decoded value, 1,048,576 bytes. A joined line may have four times as many
// characters, since a byte written as "xx," takes three and blanks may be added.
constexpr std::size_t kMaxValueBytes = 1u << 20;
// Compared with the file's size before the file is loaded, so a larger one does not get into
// memory.
constexpr std::int64_t kMaxFileBytes = 64ll << 20;

// The bytes FF FE at the start select UTF-16LE; anything else, empty input included, is taken as
// CP932.
std::u16string Decode(std::string_view bytes, bool& utf16)
{
    utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xFE;
    if (!utf16)
        return Cp932ToUtf16(bytes);
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Starts behind the byte-order mark and puts the low byte first: 41 00 becomes 0x0041. An odd
    // last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])
                                             | static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// A carriage return is removed at the end only; blanks and tabs go on both sides.
std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r'))
        s.remove_suffix(1);
    return s;
}

// Folds just a to z, on both sides, so other letters have to match exactly.
bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = s[i], b = prefix[i];
        if (a >= u'a' && a <= u'z')
            a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z')
            b = static_cast<char16_t>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// A quoted text with \\ and \" escapes starting at s[pos] == '"'; pos ends after the quote.
bool ReadQuoted(std::u16string_view s, std::size_t& pos, std::u16string& out)
{
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        // The character after a backslash is taken as it stands: C:\\a in the file gives C:\a. A
        // backslash at the very end has nothing to escape and is kept, and the text then fails for
        // want of a closing quote.
        if (s[pos] == u'\\' && pos + 1 < s.size()) {
            out.push_back(s[++pos]);
        } else if (s[pos] == u'"') {
            ++pos;
            return true;
        } else {
            out.push_back(s[pos]);
        }
    }
    return false;
}

// Reads pairs of hex digits parted by commas, with blanks allowed around them: "1a, 2b" gives the
// bytes 0x1A and 0x2B. Empty text is valid and gives no bytes, and a comma may end the list.
bool ReadHexBytes(std::u16string_view s, std::string& out)
{
    out.clear();
    std::size_t i = 0;
    auto digit = [](char16_t c) {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    while (i < s.size()) {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
            ++i;
        if (i >= s.size())
            break;
        // One digit alone at the end is no byte.
        if (i + 1 >= s.size())
            return false;
        const int hi = digit(s[i]), lo = digit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
            ++i;
        if (i < s.size() && s[i] != u',')
            return false;
        // Steps over the comma. After the last byte this leaves i one past the end, which the loop
        // condition takes as finished.
        ++i;
        if (out.size() > kMaxValueBytes)
            return true;   // the caller reports the size
    }
    return true;
}

// Registry strings are stored with their terminating zero, so zeros at the end are taken off
// before the conversion. An odd last byte is ignored.
std::string Utf16BytesToCp932(const std::string& bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])
                                             | static_cast<unsigned char>(bytes[i + 1]) << 8));
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return Utf16ToCp932(text);
}

} // namespace

// Works in three steps: physical lines are joined, the header is checked, then keys and values are
// read. `entries` is emptied at the start and again on failure, so a caller does not get half a
// list; `reason` is set on failure only.
bool ParseRegExport(std::string_view bytes, std::vector<KeyStoreEntry>& entries, int& errorLine, std::string& reason)
{
    entries.clear();
    errorLine = 0;
    bool utf16 = false;
    const std::u16string text = Decode(bytes, utf16);
    auto fail = [&](int line, const char* why) {
        entries.clear();
        errorLine = line;
        reason = why;
        return false;
    };

    // Physical lines, with a value's continued lines joined to it.
    struct Line {
        // The first physical line of a continued value, so an error in its fifth line is reported
        // at the line where the value begins.
        int number;
        std::u16string text;
    };
    std::vector<Line> lines;
    std::size_t pos = 0;
    int number = 0;
    bool continuing = false;
    while (pos <= text.size()) {
        std::size_t end = text.find(u'\n', pos);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string_view raw = std::u16string_view(text).substr(pos, end - pos);
        pos = end + 1;
        ++number;
        if (!raw.empty() && raw.back() == u'\r')
            raw.remove_suffix(1);
        // Continuation lines are indented, so they are trimmed before joining; a first line keeps
        // its blanks until it is parsed.
        std::u16string_view trimmed = continuing ? Trim(raw) : raw;
        // Only hex data is continued: a text value never ends in a bare backslash.
        const bool continues = !trimmed.empty() && trimmed.back() == u'\\'
            && (continuing || trimmed.find(u"=hex") != std::u16string_view::npos);
        // Without its backslash the line joins directly to the next: "hex:01,\" and "  02" become
        // "hex:01,02".
        if (continues)
            trimmed.remove_suffix(1);
        if (continuing)
            lines.back().text += trimmed;
        else
            lines.push_back({number, std::u16string(trimmed)});
        if (lines.back().text.size() > 4 * kMaxValueBytes)
            return fail(lines.back().number, "値が 1 MB を超えています"_sj);
        continuing = continues;
        if (end == text.size())
            break;
    }

    std::size_t first = 0;
    while (first < lines.size() && Trim(lines[first].text).empty())
        ++first;
    // Nothing but blank lines: there is no line to blame, so 1 is reported.
    if (first == lines.size())
        return fail(1, "レジストリのエクスポート ファイルではありません"_sj);
    const std::u16string_view header = Trim(lines[first].text);
    // The header has to match to the letter. Which of the two it is decides below how the bytes of
    // a hex(2) text are read.
    const bool version5 = header == u"Windows Registry Editor Version 5.00";
    if (!version5 && header != u"REGEDIT4")
        return fail(lines[first].number, "レジストリのエクスポート ファイルではありません"_sj);

    bool inUserKey = false;
    std::string currentKey;
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        const int line = lines[i].number;
        const std::u16string_view s = Trim(lines[i].text);
        if (s.empty() || s.front() == u';')
            continue;
        if (s.front() == u'[') {
            if (s.back() != u']')
                return fail(line, "解釈できない行です"_sj);
            const std::u16string_view key = s.substr(1, s.size() - 2);
            // Takes the user key itself, 17 characters long, or a path below it; a longer name
            // that merely begins the same is left out. So is a key deletion, "[-...]".
            inUserKey = !key.empty() && key.front() != u'-'
                && (StartsWithNoCase(key, u"HKEY_CURRENT_USER\\") || key.size() == 17
                    && StartsWithNoCase(key, u"HKEY_CURRENT_USER"));
            if (inUserKey) {
                currentKey = Utf16ToCp932(key);
                // An entry without a value name stands for the key itself, so a key without values
                // is passed on too.
                entries.push_back({currentKey, std::nullopt, {}});
            }
            continue;
        }
        std::size_t p = 0;
        std::u16string name;
        // "@" is the key's default value; its name stays empty.
        if (s.front() == u'@') {
            p = 1;
        } else if (s.front() == u'"') {
            if (!ReadQuoted(s, p, name))
                return fail(line, "解釈できない行です"_sj);
        } else {
            return fail(line, "解釈できない行です"_sj);
        }
        while (p < s.size() && (s[p] == u' ' || s[p] == u'\t'))
            ++p;
        if (p >= s.size() || s[p] != u'=')
            return fail(line, "解釈できない行です"_sj);
        std::u16string_view data = Trim(s.substr(p + 1));

        KeyStoreValue value;
        if (data == u"-") {
            continue;   // a deletion: nothing to take over
        } else if (!data.empty() && data.front() == u'"') {
            std::size_t q = 0;
            std::u16string textValue;
            // After the closing quote only blanks may follow.
            if (!ReadQuoted(data, q, textValue) || !Trim(data.substr(q)).empty())
                return fail(line, "解釈できない行です"_sj);
            value.type = KeyStoreValue::Type::String;
            value.data = Utf16ToCp932(textValue);
        } else if (StartsWithNoCase(data, u"dword:")) {
            const std::u16string_view digits = data.substr(6);
            // One to eight digits, which always fit into 32 bits.
            if (digits.empty() || digits.size() > 8)
                return fail(line, "16進数の値が正しくありません"_sj);
            std::uint32_t n = 0;
            for (char16_t c : digits) {
                int d = c >= u'0' && c <= u'9' ? c - u'0'
                    : c >= u'a' && c <= u'f'   ? c - u'a' + 10
                    : c >= u'A' && c <= u'F'   ? c - u'A' + 10
                                               : -1;
                if (d < 0)
                    return fail(line, "16進数の値が正しくありません"_sj);
                // "1f" gives 1 * 16 + 15 = 31.
                n = n * 16 + static_cast<std::uint32_t>(d);
            }
            value.type = KeyStoreValue::Type::Dword;
            // Low byte first: 12345678 is stored as the bytes 78 56 34 12.
            value.data = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                          static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
        } else if (StartsWithNoCase(data, u"hex")) {
            std::u16string_view rest = data.substr(3);
            std::u16string type;
            // The type in brackets is kept as text. Plain "hex:" leaves it empty and ends up as
            // binary data.
            if (!rest.empty() && rest.front() == u'(') {
                const std::size_t close = rest.find(u')');
                if (close == std::u16string_view::npos)
                    return fail(line, "解釈できない行です"_sj);
                type = std::u16string(rest.substr(1, close - 1));
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != u':')
                return fail(line, "解釈できない行です"_sj);
            std::string raw;
            if (!ReadHexBytes(rest.substr(1), raw))
                return fail(line, "16進数の値が正しくありません"_sj);
            if (raw.size() > kMaxValueBytes)
                return fail(line, "値が 1 MB を超えています"_sj);
            if (type == u"2") {
                value.type = KeyStoreValue::Type::String;
                // Version 5 files hold such a text as UTF-16 bytes, REGEDIT4 files as single
                // bytes, which are taken over after cutting the zeros at the end.
                if (version5) {
                    value.data = Utf16BytesToCp932(raw);
                } else {
                    while (!raw.empty() && raw.back() == '\0')
                        raw.pop_back();
                    value.data = raw;
                }
            } else if (type == u"4" && raw.size() == 4) {
                // Four bytes are already in the order the dword branch produces. With another
                // length the value stays binary.
                value.type = KeyStoreValue::Type::Dword;
                value.data = raw;
            } else {
                value.type = KeyStoreValue::Type::Binary;
                value.data = raw;
            }
        } else {
            return fail(line, "解釈できない行です"_sj);
        }
        // Texts meet the limit here, measured after conversion to CP932; hex data was checked
        // above.
        if (value.data.size() > kMaxValueBytes)
            return fail(line, "値が 1 MB を超えています"_sj);
        // Values under other keys are dropped only now, after all checks, so a bad line there
        // still fails the whole import.
        if (inUserKey)
            entries.push_back({currentKey, Utf16ToCp932(name), std::move(value)});
    }
    return true;
}

bool ImportRegFile(const std::string& path, std::string& message)
{
    message.clear();
    std::string bytes;
    // Measured before loading. A negative size is handled below together with a failed read.
    const std::int64_t size = GetFileSize(path);
    if (size > kMaxFileBytes) {
        message = "レジストリ ファイルが大きすぎます。\n"_sj + path;
        return false;
    }
    if (size < 0 || !ReadWholeFile(path, bytes)) {
        message = "レジストリ ファイルを開けませんでした。\n"_sj + path;
        return false;
    }
    std::vector<KeyStoreEntry> entries;
    int line = 0;
    std::string reason;
    if (!ParseRegExport(bytes, entries, line, reason)) {
        char lineText[32];
        std::snprintf(lineText, sizeof lineText, "%d", line);
        message = "レジストリ ファイルを読み込めませんでした。\n"_sj + path + "\n" + lineText + " 行目: "_sj + reason;
        return false;
    }
    if (!KeyStoreImport(entries)) {
        // Copied at once, since later calls may change errno.
        const int error = errno;
        message = SaveFailureText("レジストリの内容を保存できませんでした。"_sj, KeyStorePath(), error);
        return false;
    }
    return true;
}

} // namespace brl
