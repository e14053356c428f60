// The text and file agents of multipart bodies and the Base64 codec.
#include "mail/mime_parts.h"

#include "core/base64.h"
#include "core/mime_types.h"
#include "core/quoted_printable.h"
#include "mail/header_encoders.h"
#include "mail/line_limit.h"
#include "platform/fs.h"

#include <algorithm>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes `n` bytes at `p` (any length) into `dst`, "=" filled; returns the characters written.
std::size_t EncodeGroup(const unsigned char* p, std::size_t n, char* dst)
{
    // The caller must provide room for (n + 2) / 3 * 4 characters at `dst`; no terminating zero is
    // written. Each full group of three bytes is packed into 24 bits and cut into four 6-bit
    // indexes into the alphabet.
    char* d = dst;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        d[0] = kAlphabet[v >> 18];
        d[1] = kAlphabet[(v >> 12) & 63];
        d[2] = kAlphabet[(v >> 6) & 63];
        d[3] = kAlphabet[v & 63];
        d += 4;
    }
    // A single byte left over fills two characters, with zero bits below it. "M" (0x4D) gives v =
    // 0x4D0000, so the indexes are 19 and 16 and the result is "TQ==".
    if (n - i == 1) {
        unsigned v = unsigned(p[i]) << 16;
        d[0] = kAlphabet[v >> 18];
        d[1] = kAlphabet[(v >> 12) & 63];
        d[2] = '=';
        d[3] = '=';
        d += 4;
    } else if (n - i == 2) {
        unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8);
        d[0] = kAlphabet[v >> 18];
        d[1] = kAlphabet[(v >> 12) & 63];
        d[2] = kAlphabet[(v >> 6) & 63];
        d[3] = '=';
        d += 4;
    }
    return static_cast<std::size_t>(d - dst);
}

// A stored mail as a message/rfc822 part holds it: its lines ended by CR LF, as a hop carries
// them, and its lines too long for a hop fitted as the hop needs them (header lines folded, a
// text's body quoted-printable). Empty for bytes that are no mail: none, a NUL byte, or a
// first line that starts no header field.
std::string HeldMailText(std::string_view data)
{
    // The name before the first colon must be non-empty and free of blanks and line ends.
    // "Subject: x" passes, while an mbox line such as "From a@b Mon 10:00" fails because blanks
    // come before its colon.
    const std::size_t colon = data.find(':');
    if (data.empty() || data.find('\0') != std::string_view::npos || colon == std::string_view::npos ||
        colon == 0 || data.substr(0, colon).find_first_of(" \t\r\n") != std::string_view::npos)
        return {};
    std::string mail;
    mail.reserve(data.size() + data.size() / 32 + 2);
    // A lone CR, a lone LF and a CR LF pair each become one CR LF. The pair is consumed as a unit,
    // since counting its two characters separately would double each line and make the header seem
    // to end after its first field.
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            mail += "\r\n";
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
        } else {
            mail += c;
        }
    }
    if (!mail.ends_with("\r\n"))
        mail += "\r\n";
    // The first empty line divides header from body. Without one, the whole mail is header and the
    // body is empty; taking 2 off the size drops the final CR LF, which the line-end step above
    // guarantees is there. The separator belongs to neither part and is put back on return.
    const std::size_t split = mail.find("\r\n\r\n");
    std::string header = mail.substr(0, split == std::string::npos ? mail.size() - 2 : split);
    std::string body = split == std::string::npos ? std::string() : mail.substr(split + 4);
    brl::FitEntityLines(header, body);
    return brl::FoldOverlongHeaderLines(header) + "\r\n\r\n" + body;
}

// True for names that can't be placed between double quotes as they are. Blanks and semicolons
// pass, because they are harmless inside quotes; a"b.txt doesn't, as its quote would end the
// parameter early.
bool NeedsEncodedName(std::string_view name)
{
    for (unsigned char c : name)
        if (c >= 0x80 || c < 0x20 || c == '"' || c == '\\' || c == 0x7F)
            return true;
    return false;
}

} // namespace

// ---- CBase64 ----

std::size_t CBase64::Decode(std::string_view text, std::string& out)
{
    // `text` must not view `out`, which is emptied before reading starts.
    out.clear();
    out.reserve(text.size() / 4 * 3 + 3);
    unsigned acc = 0;
    int bits = 0;
    // "=" is skipped, and any other character outside the alphabet, a line break included, ends
    // the decoding. What was decoded up to there is kept, and the count returned is the only sign
    // of an early stop.
    for (unsigned char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            continue;
        else
            break;
        // `bits` counts the bits not yet output and is below 8 after each round. For "TQ==", 19
        // and 16 give acc = 1232 with 12 bits; shifting right by 4 yields 77, "M", and the 4 bits
        // left at the end are dropped. Older bits that overflow `acc` have already been written.
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out.size();
}

std::string CBase64::EncodeToString(std::string_view bytes)
{
    std::string out;
    EncodeToBuffer(bytes, out);
    return out;
}

void CBase64::EncodeToBuffer(std::string_view bytes, std::string& out)
{
    // Existing content of `out` is kept. The size is exact, padding included: 4 bytes need (4 + 2)
    // / 3 * 4 = 8 characters. `bytes` must not point into `out`, because the resize can move its
    // buffer.
    std::size_t at = out.size();
    out.resize(at + (bytes.size() + 2) / 3 * 4);
    EncodeGroup(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data() + at);
}

namespace brl {

void AppendBase64Lines(std::string& out, std::string_view bytes)
{
    // Room is taken for full lines of 76 characters plus CR LF, rounding the line count up: 58
    // bytes reserve 2 * 78 = 156 characters. Empty input gives no lines and appends nothing.
    const std::size_t lines = (bytes.size() + 56) / 57;
    std::size_t at = out.size();
    out.resize(at + lines * 78);
    char* d = out.data() + at;
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t left = bytes.size(); left > 0;) {
        // 57 is a multiple of 3, so "=" fill can occur only in the last line and the lines
        // together form one continuous Base64 text.
        std::size_t n = left < 57 ? left : 57;
        d += EncodeGroup(p, n, d);
        *d++ = '\r';
        *d++ = '\n';
        p += n;
        left -= n;
    }
    // Cuts off what a short last line left unused; 58 bytes end up as 78 + 6 = 84 characters.
    out.resize(static_cast<std::size_t>(d - out.data()));
}

std::string_view FileNamePart(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace brl

// ---- CTextPlain ----

std::string CTextPlain::GetContentTypeString()
{
    return m_eightBit ? "text/plain; charset=\"ISO-2022-JP\"" : "text/plain";
}

// `params` continues the Content-Type line, so it must bring its own leading "; ". The encoding
// named here depends on the content itself, not on the encoding argument.
std::string CTextPlain::BuildSubHeader(const std::string& content, const std::string& params, int, bool)
{
    return "Content-Type: " + GetContentTypeString() + params + "\r\nContent-Transfer-Encoding: " +
           (brl::UseQuotedPrintable(content, false) ? "quoted-printable" : "7Bit") + "\r\n\r\n";
}

bool CTextPlain::AppendPart(const std::string& content, const std::string& params, int encoding, bool isPath,
                            std::string& out)
{
    out += BuildSubHeader(content, params, encoding, isPath);
    // This must be the same test as in BuildSubHeader, or the part would be labelled with an
    // encoding it doesn't have. No line end is added after the text.
    out += brl::UseQuotedPrintable(content, false) ? EncodeQuotedPrintable(content) : content;
    return true;
}

// ---- CAppOctetStream ----

std::string CAppOctetStream::GetContentTypeString()
{
    return "application/octet-stream";
}

std::string CAppOctetStream::BuildSubHeader(const std::string& path, const std::string& params, int,
                                            bool withName)
{
    std::string_view file = brl::FileNamePart(path);
    std::string ext;
    // The extension keeps its dot and starts at the last one: "a.tar.gz" is looked up as ".gz". A
    // name without a dot, or an extension that isn't found, leaves the type empty, which makes
    // FileSubHeader use application/octet-stream.
    std::size_t dot = file.rfind('.');
    if (dot != std::string_view::npos)
        ext = file.substr(dot);
    std::string type;
    const bool known = !ext.empty() && GetMimeTypeForExtension(ext, type);
    return FileSubHeader(path, params, known ? type : std::string(), withName, "base64");
}

std::string CAppOctetStream::FileSubHeader(const std::string& path, const std::string& params,
                                           const std::string& type, bool withName, std::string_view encoding)
{
    std::string_view file = brl::FileNamePart(path);
    std::string name;
    if (withName) {
        // A name that cannot stand in a quoted parameter as it is (8-bit, control characters,
        // quotes) goes as an encoded word, so nothing from a file name can break the header.
        if (NeedsEncodedName(file))
            name = brl::EncodeWords(file, 0, " ");
        else
            name = file;
    }
    std::string header = "Content-Type: ";
    if (!type.empty()) {
        header += type;
        if (withName)
            header += "; name=\"" + name + "\"";
    } else {
        header += GetContentTypeString();
        if (withName)
            header += "; file=\"" + name + "\"";
    }
    header += "\r\nContent-Transfer-Encoding: ";
    header += encoding;
    header += "\r\n";
    // Unlike in the text part, `params` here replaces the whole disposition line. It must be
    // complete header lines ending in CR LF, since the CR LF added next has to form the empty line
    // that ends the header.
    if (params.empty())
        header += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    else
        header += params;
    header += "\r\n";
    return header;
}

void CAppOctetStream::EncodeStreamBase64(std::string_view data, std::string& out)
{
    brl::AppendBase64Lines(out, data);
    // The last Base64 line has already ended, so this adds an empty line after the data.
    out += "\r\n";
}

void CAppOctetStream::AppendFileData(const std::string& path, std::string_view data, const std::string& params,
                                     std::string& out)
{
    // The name is requested, so a known type is followed by "; name=", which is why the test below
    // can include the semicolon. The file's extension alone decides whether the mail branch is
    // tried.
    std::string header = BuildSubHeader(path, params, 0, true);
    if (header.starts_with("Content-Type: message/rfc822;")) {
        // A stored mail goes as the mail it is, which RFC 2046 allows in 7bit or 8bit only: a
        // reader shows it as a mail. Bytes that are no such mail go as plain data.
        std::string mail = HeldMailText(data);
        if (mail.empty()) {
            header = FileSubHeader(path, params, {}, true, "base64");
        } else {
            // Tested on the fitted text rather than on `data`, because fitting can change the
            // body's encoding and the label must match the bytes that are sent.
            const bool ascii = std::all_of(mail.begin(), mail.end(), [](char c) { return (c & 0x80) == 0; });
            out += FileSubHeader(path, params, "message/rfc822", true, ascii ? "7bit" : "8bit");
            out += mail;
            return;
        }
    }
    // An estimate that spares repeated growth for large files; the 400 extra leaves room for the
    // header and a partial last line.
    out.reserve(out.size() + data.size() / 57 * 78 + 400);
    out += header;
    EncodeStreamBase64(data, out);
}

bool CAppOctetStream::AppendPart(const std::string& path, const std::string& params, int, bool,
                                 std::string& out)
{
    // The encoding and isPath arguments are ignored: the content is taken as a path in each case.
    std::string data;
    if (!brl::ReadWholeFile(path, data))
        return false;
    AppendFileData(path, data, params, out);
    return true;
}

void CAppOctetStream::AppendSignaturePart(std::string_view signatureDer, std::string& out)
{
    // The disposition is folded over two lines, and the blank before filename is what marks the
    // second as a continuation of the first.
    out += "Content-Type: application/x-pkcs7-signature; name=\"smime.p7s\";\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment;\r\n"
           " filename=\"smime.p7s\"\r\n\r\n";
    EncodeStreamBase64(signatureDer, out);
}

bool CAppOctetStream::AppendFileBase64(const std::string& path, const std::string& prefix, std::string& out)
{
    std::string data;
    if (!brl::ReadWholeFile(path, data))
        return false;
    // `out` is replaced, not appended to, and only once the read has succeeded, so a failure
    // leaves its old content in place.
    out = prefix;
    EncodeStreamBase64(data, out);
    return true;
}
