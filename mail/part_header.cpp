// One MIME part of a stored mail: its header read, its body collected and decoded, and an
// attachment or inline image saved into the attachment folder under a safe name.
#include "mail/stored_mail.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/file_helpers.h"
#include "core/scan_steps.h"
#include "core/sjis.h"
#include "mail/header_decode.h"
#include "mail/mime_params.h"
#include "mail/smime_crypt.h"
#include "mail/view_folders.h"
#include "platform/charset_aliases.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/mimedb.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <unordered_set>

namespace {

constexpr std::size_t kValueLimit = 260;
// A parameter value is read whole up to this size (a long name is cut after decoding).
constexpr std::size_t kParameterLimit = 1 << 16;
constexpr std::size_t kBoundaryLimit = 998;   // the longest line RFC 5322 allows
// The longest file name the file systems take, in UTF-8 bytes.
constexpr std::size_t kNameLimit = 255;

// Every byte except the halves of a Shift-JIS pair passes SafeFileNameChar.
std::string MakeSafeName(std::string_view text)
{
    std::string out(text);
    MakeValidFileNameMb(out);
    std::replace(out.begin(), out.end(), '\0', SafeFileNameChar('\0'));
    return out;
}

// A raw name (no encoded word, no RFC 2231 character set): one that reads both as UTF-8 and as
// half-width kana ("è.txt" is "ﾃｨ.txt") is read as the mail says its writer wrote, and only
// where it says nothing by its own likelihood; any other as its bytes allow.
// `undecided` is set when the mail has said nothing yet.
std::string DecodeRawName(std::string_view value, const CMailParseState& state, const SubHeader& part,
                          bool& undecided)
{
    long utf8OverKana = 0;
    const RawValueReading reading = ReadingsOfRawValue(value, utf8OverKana);
    if (reading != RawValueReading::Either)
        return DecodeHeaderValueAs(value, reading == RawValueReading::Utf8Only);
    const int told = RawTextReading(state, &part);
    undecided = told == 0;
    return DecodeHeaderValueAs(value, told ? told > 0 : utf8OverKana > 0);
}

// A file name given by a parameter of `part`, in Shift-JIS and safe for a file name: an
// RFC 2231 value converted from its character set, any other decoded as a header text (encoded
// words, raw ISO-2022-JP, raw UTF-8 or Shift-JIS).
// A raw name the mail has said nothing of yet is kept in `undecidedRaw`.
std::string DecodeNameParameter(const brl::MimeParameter& parameter, const CMailParseState& state,
                                const SubHeader& part, std::string& undecidedRaw)
{
    const std::string_view value = std::string_view(parameter.value).substr(0, kParameterLimit);
    bool undecided = false;
    auto raw = [&] {
        std::string name = MakeSafeName(DecodeRawName(value, state, part, undecided));
        if (undecided)
            undecidedRaw = value;
        return name;
    };
    if (!parameter.extended)
        return raw();
    const std::string charset = brl::CanonicalCharsetName(parameter.charset);
    if (CompareTextNoCase(charset, "utf-8") == 0)
        return MakeSafeName(ConvertUtf8ToAnsi(value));
    // A value that names no set is as raw as one without the RFC 2231 form.
    if (charset.empty())
        return raw();
    const bool ownCode = MatchPrefixNoCase(charset, "iso-2022-jp") || CompareTextNoCase(charset, "shift_jis") == 0 ||
                         CompareTextNoCase(charset, "us-ascii") == 0;
    std::string converted;
    if (!ownCode && brl::CharsetToCp932(value, charset, converted))
        return MakeSafeName(converted);
    return MakeSafeName(DecodeHeaderToString(value));   // raw ISO-2022-JP becomes Shift-JIS
}

int ParseEncodingValue(std::string_view value, int current)
{
    value = value.substr(SkipSpaces(value));
    if (MatchPrefixNoCase(value, "7bit"))
        return kEncoding7bit;
    if (MatchPrefixNoCase(value, "base64"))
        return kEncodingBase64;
    if (MatchPrefixNoCase(value, "quoted-printable"))
        return kEncodingQp;
    return current;
}

// The type and subtype of a Content-Type on `part`.
void ClassifyContentType(std::string_view type, SubHeader& part, CMailParseState& state, bool top)
{
    const std::size_t slash = type.find('/');
    const std::string_view main = type.substr(0, slash);
    if (type == "application/x-pkcs7-mime" || type == "application/pkcs7-mime") {
        part.PartFlags |= kPartFile;
        part.ContentClass = kClassFile;
    } else if (type == "application/x-pkcs7-signature" || type == "application/pkcs7-signature") {
        part.PartFlags |= kPartFile | kPartSignature;
        part.ContentClass = kClassFile;
        state.Entry->m_flags |= kMailSmime;
    } else if (main == "multipart") {
        state.IsMultipart = true;
        part.Multipart = true;
        // The parts of a signed mail are those of its content, most often a multipart/mixed.
        const SubHeader* parent = part.Parent;
        if (type == "multipart/mixed" &&
            (top || (parent == &state.TopHeader() && parent->MimeType == "multipart/signed")))
            state.IsMixed = true;
    } else if (type == "text/html") {
        part.ContentClass = kClassHtml;
    } else if (main == "text") {
        part.ContentClass = kClassText;
    } else if (type == "message/delivery-status") {
        part.ContentClass = kClassDeliveryStatus;
    } else if (type == "message/rfc822") {
        part.PartFlags |= kPartFile;
        part.ContentClass = kClassText;
    } else if (main == "message") {
        part.ContentClass = kClassText;
    } else if (slash != std::string_view::npos) {
        // Pictures, applications, sound, video and every type not known (RFC 2046 reads an
        // unknown type as application/octet-stream) are files.
        part.ContentClass = kClassFile;
    }
    // A type that is no type at all is read as text (RFC 2045), class 0.
}

// The value of a header field of `fields` named `name` (without its colon), the first one given.
std::optional<std::string_view> FieldValue(const std::vector<std::string>& fields, std::string_view name)
{
    for (const std::string& field : fields) {
        if (const std::size_t len = MatchFieldName(field, name))
            return std::string_view(field).substr(len);
    }
    return std::nullopt;
}

std::string DamagedBase64Notice(const std::string& name)
{
    return brl::Format("「%s」のBase64に読めない文字があります。正しく読み込めていない可能性があります"_sj, name.c_str());
}

std::string DamagedQpNotice(const std::string& name)
{
    return brl::Format("「%s」のquoted-printableに正しくない「=」があります。書かれたとおりに表示しています"_sj,
                       name.c_str());
}

// Base64 collected whole (the text of a part, an inline image): decoded past foreign bytes.
std::string DecodeBase64Whole(std::string_view text, bool& damaged)
{
    brl::Base64Stream stream;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    stream.Feed(text, bytes);
    stream.Finish(bytes);
    damaged = damaged || stream.Damaged();
    return bytes;
}

// The longest start of `title` (whole characters) whose UTF-8 form takes at most `room` bytes.
std::string CutToUtf8Length(std::string_view title, std::size_t room)
{
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < title.size()) {
        const std::size_t n = IsSjisDoubleByte(title, i) ? 2 : 1;
        const std::size_t bytes = brl::Cp932ToUtf8(title.substr(i, n)).size();
        if (used + bytes > room)
            break;
        used += bytes;
        i += n;
    }
    return std::string(title.substr(0, i));
}

// The name cut (from the end of its title, on a character boundary) to fit the file system;
// the extension always stays, whatever script the title is in.
std::string FitNameLength(std::string name)
{
    const std::size_t length = ConvertAnsiToUtf8(name).size();
    if (length <= kNameLimit)
        return name;
    std::string ext;
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0 && name.size() - dot <= 16)
        ext = name.substr(dot);
    const std::size_t extLength = ConvertAnsiToUtf8(ext).size();
    return CutToUtf8Length(std::string_view(name).substr(0, name.size() - ext.size()), kNameLimit - extLength) + ext;
}

// A free file name in the attachment folder for this parse: a name met before gets " (2)",
// " (3)" ... before its extension.
std::string TakeFreeName(CMailParseState& state, const std::string& name)
{
    auto [it, inserted] = state.UsedNames.try_emplace(name, 2);
    if (inserted)
        return name;
    const std::size_t dot = name.rfind('.');
    const std::string title = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (;;) {
        // The title gives way to the number: cutting the whole name would cut the number off
        // and give the taken name again, for ever.
        const std::string number = " (" + std::to_string(it->second++) + ")";
        std::string cut = title;
        while (!cut.empty() && ConvertAnsiToUtf8(cut + number + ext).size() > kNameLimit)
            cut = CopyMbStringLimited(cut, static_cast<int>(cut.size()));   // drops the last character
        std::string candidate = cut + number + ext;
        if (state.UsedNames.try_emplace(candidate, 2).second)
            return candidate;
    }
}

// The path a part's data is saved under: a safe name inside the attachment folder, without
// the blanks and dots that end it (they would hide its extension: "run.desktop "). A name
// that is nothing else becomes "Temp<n>.txt".
std::string AttachmentPathFor(CMailParseState& state, std::string name)
{
    name = TrimTrailingBlanksAndDots(FitNameLength(MakeSafeName(name)));
    if (name.empty())
        name = "Temp" + std::to_string(state.PartsMet) + ".txt";
    return brl::JoinPath(state.AttachmentFolder, TakeFreeName(state, name));
}

void SavePartData(const CMailParseState& state, const std::string& path, const std::string& data)
{
    // A pass without an attachment folder only reads the mail (the search): nothing is saved.
    if (state.AttachmentFolder.empty())
        return;
    if (brl::WriteScratchFile(path, data))
        return;
    // A reading's view folder is made by its first file (most mails have none).
    if ((errno == ENOENT || errno == ENOTDIR) && brl::MakeReservedViewFolder(state.AttachmentFolder) &&
        brl::WriteScratchFile(path, data))
        return;
    brl::TellViewFileFailure(brl::ParentPath(path), errno);
}

// Every line break of a text (LF, a lone CR, CR LF) as CR LF.
std::string WithCrlfBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// The name of a part that has none: "Temp", its number and the extension of its type (".txt"
// for a type without one).
std::string MadeFileName(const CMailParseState& state, const SubHeader& part)
{
    const std::optional<std::string> extension = brl::LookupBuiltinExtension(part.MimeType);
    return "Temp" + std::to_string(state.PartsMet) + "." + extension.value_or("txt");
}

// The content ids the HTML parts of the mail show ("cid:" and the id up to a quote, a blank,
// '>' or ')'), in lower case.
std::unordered_set<std::string> ShownContentIds(const CMailParseState& state)
{
    std::unordered_set<std::string> ids;
    for (const auto& p : state.Parts) {
        if (p->ContentClass != kClassHtml || p->OffRoot)
            continue;
        const std::string_view html = p->Data;
        for (std::size_t at = html.find(':'); at != std::string_view::npos; at = html.find(':', at + 1)) {
            if (at < 3 || !MatchPrefixNoCase(html.substr(at - 3), "cid:"))
                continue;
            const std::string_view rest = html.substr(at + 1);
            const std::size_t idEnd = std::min(rest.find_first_of("\"' \t\r\n>)"), rest.size());
            brl::CountScanSteps(2 * idEnd);
            ids.insert(CopyLowercaseAscii(rest.substr(0, idEnd)));
            // A "cid:" inside the name is part of it, not a name of its own: the search goes
            // on after the name, so that each byte is read once.
            at += idEnd;
        }
    }
    return ids;
}

// A part whose bytes are kept as a file: an attachment, a picture of the HTML, a signature.
bool IsFileData(const SubHeader& part)
{
    return (part.PartFlags & kPartFile) || part.ContentClass == kClassFile;
}

void FinishFilePart(CMailParseState& state, SubHeader& part)
{
    // The last break belongs to a boundary line; at the end of the file it is the part's own,
    // when the file has one.
    if (!state.PartEndedByBoundary && !state.LastLineUnended)
        part.Data += part.PendingBreak;
    part.PendingBreak.clear();
    if (part.Encoding == kEncodingBase64) {
        part.Base64.Finish(part.Data);
        part.Base64Damaged = part.Base64Damaged || part.Base64.Damaged();
    }
    // A picture of the HTML (no disposition, a content id) is found by its content id: it is
    // saved, but is no attachment of the list.
    const bool picture = !(part.PartFlags & kPartFile);
    std::string name = part.FileName;
    if (name.empty())
        name = part.Name;
    if (name.empty() && picture) {
        name = "dummy.gif" + part.ContentId;
        part.ListName = MadeFileName(state, part);
    }
    if (name.empty())
        part.Name = name = MadeFileName(state, part);
    const std::string path = AttachmentPathFor(state, name);
    CMailEntry& entry = *state.Entry;
    if (part.PartFlags & kPartEnveloped)
        entry.m_flags |= kMailEnveloped;
    if (!picture && CanLoadCertificate(part.Data))
        entry.m_flags |= kMailSmime;
    SavePartData(state, path, part.Data);
    if (part.Base64Damaged)
        state.AddNotice(DamagedBase64Notice(brl::BaseName(path)));
    if (part.QpDamaged)
        state.AddNotice(DamagedQpNotice(brl::BaseName(path)));
    if (picture) {
        part.Name = path;
        part.SavedForHtml = true;
    } else {
        part.SavedPath = path;
    }
    if (part.PartFlags & kPartInlineText) {
        // The saved bytes are the text shown: only their character set and their line breaks
        // (CR LF, as every text shown) are left to convert.
        part.Data = WithCrlfBreaks(part.Data);
        if (!IsConvertedByName(part))
            brl::ConvertJisRunsToSjisInPlace(part.Data);
        return;
    }
    part.Data.clear();
    part.Data.shrink_to_fit();
    part.HasData = false;
    if (part.PartFlags & (kPartSignature | kPartEnveloped)) {
        if (part.PartFlags & kPartSignature)
            entry.m_flags |= kMailSmime;
        entry.m_smimeFile = path;
        part.PartFlags &= ~(kPartFile | kPartEnveloped);
        part.SavedPath.clear();
    }
}

void FinishTextPart(CMailParseState& state, SubHeader& part)
{
    if (part.Encoding == kEncodingBase64)
        part.Data = DecodeBase64Whole(part.Data, part.Base64Damaged);
    if (part.Base64Damaged)
        state.AddNotice(DamagedBase64Notice("本文"_sj));
    if (part.QpDamaged)
        state.AddNotice(DamagedQpNotice("本文"_sj));
    if (!part.CharsetName.empty() && part.Charset == kCharsetNone && !brl::IsKnownCharset(part.CharsetName))
        state.AddNotice(brl::Format("文字コード「%s」は読めないため、本文をそのまま表示しています"_sj,
                                    part.CharsetName.c_str()));
    // A set iconv reads keeps its own escapes (ISO-2022-JP-2) until the output converts it.
    if (!IsConvertedByName(part))
        brl::ConvertJisRunsToSjisInPlace(part.Data);
}

bool LooksLikeHtml(std::string_view line)
{
    return MatchPrefixNoCase(line, "<HTML") || MatchPrefixNoCase(line, "<!DOCTYPE HTML") ||
           MatchPrefixNoCase(line, "<BODY") || MatchPrefixNoCase(line, "<!-");
}

} // namespace

void CollectHeaderField(CMailParseState& state, SubHeader& part, std::string_view line)
{
    // A continuation line belongs to the field before it, when that one was collected here.
    if (!line.empty() && line[0] == ' ' && state.FieldOpen && !part.HeaderFields.empty()) {
        part.HeaderFields.back() += line;
        return;
    }
    part.HeaderFields.emplace_back(line);
    state.FieldOpen = true;
}

bool IsHeaderFieldLine(std::string_view line)
{
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
        return true;
    std::size_t at = 0;
    while (at < line.size() && line[at] != ':' && line[at] >= 0x21 && line[at] <= 0x7E)
        ++at;
    if (at > 0)
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
    return at < line.size() && line[at] == ':';
}

std::size_t MatchFieldName(std::string_view line, std::string_view name)
{
    if (MatchPrefixNoCase(line, name) != name.size())
        return 0;
    std::size_t at = name.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    return at < line.size() && line[at] == ':' ? at + 1 : 0;
}

void ReadContentFields(CMailParseState& state, SubHeader& part, bool top)
{
    const std::vector<std::string>& fields = part.HeaderFields;
    brl::MimeHeaderValue type;
    if (const auto value = FieldValue(fields, "Content-Type"))
        type = brl::ReadMimeHeaderValue(*value);
    else if (part.InDigest)
        type.token = "message/rfc822";   // the default type of a digest's parts (RFC 2046)
    ClassifyContentType(type.token, part, state, top);
    part.MimeType = type.token;
    if (const auto value = FieldValue(fields, "Content-Transfer-Encoding"))
        part.Encoding = ParseEncodingValue(*value, part.Encoding);
    brl::MimeHeaderValue disposition;
    if (const auto value = FieldValue(fields, "Content-Disposition"))
        disposition = brl::ReadMimeHeaderValue(*value);
    if (const auto value = FieldValue(fields, "Content-ID")) {
        std::string_view id = value->substr(SkipSpaces(*value));
        if (id.starts_with('<'))
            id.remove_prefix(1);
        part.ContentId = CopyMbStringLimited(id.substr(0, std::min(id.find('>'), id.size())),
                                             static_cast<int>(kValueLimit + 1));
    }

    // Every parameter is read by the one reader, in whichever form the mail gives it.
    if (const brl::MimeParameter* boundary = type.Find("boundary"); boundary && part.Multipart) {
        state.AddBoundary(part.Boundary = boundary->value.substr(0, kBoundaryLimit), part);
        if (type.token == "multipart/digest" && !part.Boundary.empty())
            state.DigestBoundaries.insert(part.Boundary);
    }
    if (part.Multipart && type.token == "multipart/related") {
        part.Related = true;
        if (const brl::MimeParameter* start = type.Find("start")) {
            std::string_view id = start->value;
            id = id.substr(SkipSpaces(id));
            if (id.starts_with('<'))
                id.remove_prefix(1);
            part.Start = std::string(id.substr(0, std::min(id.find('>'), id.size())));
        }
    }
    if (const brl::MimeParameter* charset = type.Find("charset")) {
        part.Charset = ParseCharsetParameter(charset->value, part.Charset);
        part.CharsetName = CharsetNameOf(charset->value);
    }
    // The name of a file: "filename" of the disposition, else "name" of the type (either one
    // also taken from the other header, where some mailers write it).
    for (const brl::MimeHeaderValue* header : {&disposition, &type}) {
        if (const brl::MimeParameter* p = header->Find("filename"); p && part.FileName.empty())
            part.FileName = DecodeNameParameter(*p, state, part, part.UndecidedFileName);
    }
    for (const brl::MimeHeaderValue* header : {&type, &disposition}) {
        if (const brl::MimeParameter* p = header->Find("name"); p && part.Name.empty())
            part.Name = DecodeNameParameter(*p, state, part, part.UndecidedName);
    }

    // The disposition is a token, "attachment" or "inline" in any case, with or without
    // parameters. An inline text is shown, and saved as well when it has a file name; any other
    // disposed part is a file. A multipart holds parts: its own disposition says nothing of them.
    part.DispositionInline = disposition.token == "inline";
    if (!part.Multipart) {
        const bool textual = part.ContentClass != kClassFile && !(part.PartFlags & kPartFile);
        const bool named = !part.FileName.empty() || !part.Name.empty();
        if (disposition.token == "attachment" || (disposition.token == "inline" && (!textual || named)))
            part.PartFlags |= kPartFile;
        if (disposition.token == "inline" && textual && named)
            part.PartFlags |= kPartInlineText;
        // A file part without a disposition is an attachment unless it is a picture the HTML
        // finds by its content id.
        if (part.ContentClass == kClassFile && disposition.token.empty() && part.ContentId.empty())
            part.PartFlags |= kPartFile;
    }
    // Flowed text (RFC 3676) is a matter of each text part.
    if (const brl::MimeParameter* format = type.Find("format"); format && MatchPrefixNoCase(format->value, "flowed"))
        part.PartFlags |= kPartFlowed;
    if (const brl::MimeParameter* delsp = type.Find("delsp"); delsp && MatchPrefixNoCase(delsp->value, "yes")) {
        part.PartFlags |= kPartDelSp;
        if (top)
            state.Entry->m_flags |= kMailFlowedDelsp;
    }
    if (!top)
        return;

    if (const brl::MimeParameter* smime = type.Find("smime-type")) {
        if (MatchPrefixNoCase(smime->value, "signed-data")) {
            part.PartFlags |= kPartSignature;
            part.ContentClass = kClassFile;
        } else if (MatchPrefixNoCase(smime->value, "enveloped-data") ||
                   MatchPrefixNoCase(smime->value, "authEnveloped-data")) {
            // AES-GCM mail (RFC 5083) is enveloped data as well.
            part.PartFlags |= kPartEnveloped;
            part.ContentClass = kClassFile;
        }
    }
    if (MatchPrefixNoCase(part.Name, "smime.p7m") || MatchPrefixNoCase(part.FileName, "smime.p7m"))
        state.Entry->m_flags |= kMailSmimeP7m;
    if (const brl::MimeParameter* protocol = type.Find("protocol")) {
        for (std::string_view p : {"application/x-pkcs7-mime", "application/pkcs7-mime", "application/x-pkcs7-signature",
                                   "application/pkcs7-signature"}) {
            if (MatchPrefixNoCase(protocol->value, p)) {
                part.PartFlags |= kPartFile;
                part.ContentClass = kClassFile;
                break;
            }
        }
    }
    if (const auto value = FieldValue(fields, "X-Priority"))
        part.Priority = std::atoi(std::string(value->substr(SkipSpaces(*value), 10)).c_str());
    if (FieldValue(fields, "Disposition-Notification-To"))
        part.ReadReceipt = 1;
}

void ParsePartHeaderLine(CMailParseState& state, int mode)
{
    if (mode == 0) {
        state.Parts.push_back(std::make_unique<SubHeader>());
        state.CurrentPart = state.Parts.back().get();
        state.HeaderFieldSeen = false;
        state.FieldOpen = false;
        ++state.PartsMet;
        return;
    }
    SubHeader& part = *state.CurrentPart;
    if (mode == 1) {
        CollectHeaderField(state, part, state.CurrentLine);
        state.HeaderFieldSeen = true;
        return;
    }
    ReadContentFields(state, part, false);
    part.HeaderFields.clear();
    part.HeaderFields.shrink_to_fit();
    // The first part of the mail's own text that names a character set says what the mail's
    // doubtful raw texts are: the top header's values, and the names of the parts after it.
    if ((!state.HeldValues.empty() || !state.TextCharsetReading)
        && (part.ContentClass == kClassText || part.ContentClass == kClassHtml) && !(part.PartFlags & kPartFile))
        SettleHeldTopValues(state, &part, true);
}

void ParsePartBodyLine(CMailParseState& state, int mode)
{
    if (mode == 0) {
        if (!state.CurrentPart) {
            state.Parts.push_back(std::make_unique<SubHeader>());
            state.CurrentPart = state.Parts.back().get();
        }
        return;
    }
    SubHeader& part = *state.CurrentPart;
    const std::string& line = state.CurrentLine;
    if (&part == state.UnnamedText) {
        if (mode == 1)
            RawTextLineSeen(state, line);
        else
            PartTextEnded(state, part);
    }
    if (state.Flags & kParseHeaderOnly)
        return;
    if (mode == 1) {
        const bool first = !part.HasData;
        part.HasData = true;
        if (IsFileData(part)) {
            if (part.Encoding != kEncodingBase64)
                part.Data += part.PendingBreak;
            part.PendingBreak.clear();
            switch (part.Encoding) {
            case kEncodingQp:
                if (!AppendQuotedPrintableLine(line, part.Data, &part.QpDamaged))
                    part.PendingBreak = "\r\n";
                break;
            case kEncodingBase64:
                part.Base64.Feed(line, part.Data);
                break;
            default:   // 7bit, 8bit, binary, and a part without the header (RFC 2045's default):
                       // the bytes as the file holds them, breaks included
                part.Data += line;
                part.PendingBreak = state.CurrentBreak;
                break;
            }
            return;
        }
        if (first && part.ContentClass == kClassText && LooksLikeHtml(line)) {
            part.ContentClass = kClassHtml;
            if (!state.IsMultipart)
                state.TopHeader().ContentClass = kClassHtml;
        }
        if (part.Encoding == kEncodingQp) {
            if (!AppendQuotedPrintableLine(line, part.Data, &part.QpDamaged))
                part.Data += "\r\n";
        } else if (part.Encoding == kEncodingBase64) {
            part.Data += line;
        } else if (IsConvertedByName(part)) {
            part.Data += line;
            part.Data += "\r\n";
        } else {
            // Raw ISO-2022-JP and encoded words of a 7bit text are read line by line.
            std::string decoded;
            DecodeHeaderText(line, decoded);
            part.Data += decoded;
            part.Data += "\r\n";
        }
        return;
    }
    // An attachment is saved even when it is empty: the user sees that it came.
    if (!part.HasData && !(part.PartFlags & kPartFile))
        return;
    if (IsFileData(part))
        FinishFilePart(state, part);
    else
        FinishTextPart(state, part);
}

void RereadUndecidedNames(CMailParseState& state)
{
    const int told = RawTextReading(state, nullptr);
    if (!told)
        return;
    const bool utf8 = told > 0;
    for (const auto& p : state.Parts) {
        SubHeader& part = *p;
        // A picture for the HTML holds its saved path in Name, where its page finds it.
        if ((part.UndecidedFileName.empty() && part.UndecidedName.empty()) || part.SavedForHtml)
            continue;
        const std::string before = !part.FileName.empty() ? part.FileName : part.Name;
        if (!part.UndecidedFileName.empty())
            part.FileName = MakeSafeName(DecodeHeaderValueAs(part.UndecidedFileName, utf8));
        if (!part.UndecidedName.empty())
            part.Name = MakeSafeName(DecodeHeaderValueAs(part.UndecidedName, utf8));
        const std::string& name = !part.FileName.empty() ? part.FileName : part.Name;
        if (part.SavedPath.empty() || name == before)
            continue;
        const std::string path = AttachmentPathFor(state, name);
        if (state.AttachmentFolder.empty() || brl::RenameFile(part.SavedPath, path))
            part.SavedPath = path;
    }
}

void MarkRelatedRoots(CMailParseState& state)
{
    // The root of each related: the first of its parts whose content id is its "start", else
    // its first part.
    std::unordered_map<const SubHeader*, const SubHeader*> roots;
    for (const auto& p : state.Parts) {
        const SubHeader* parent = p->Parent;
        if (!parent || !parent->Related)
            continue;
        auto [it, first] = roots.try_emplace(parent, p.get());
        if (!parent->Start.empty() && p->ContentId == parent->Start &&
            (first || it->second->ContentId != parent->Start))
            it->second = p.get();
    }
    if (roots.empty())
        return;
    // Parents come before their parts: each part is off the root when its parent is, or when
    // it is a part of a related other than the root.
    for (const auto& p : state.Parts) {
        const SubHeader* parent = p->Parent;
        if (!parent)
            continue;
        const auto root = roots.find(parent);
        p->OffRoot = (parent->OffRoot || (root != roots.end() && root->second != p.get())) && !p->DispositionInline;
    }
}

void ListUnshownPictures(CMailParseState& state)
{
    const std::unordered_set<std::string> shown = ShownContentIds(state);
    for (std::size_t i = 0; i < state.Parts.size(); ++i) {
        SubHeader& part = *state.Parts[i];
        const bool text = part.ContentClass == kClassText || part.ContentClass == kClassHtml ||
                          part.ContentClass == kClassNone;
        if (part.OffRoot && text && !IsFileData(part) && part.SavedPath.empty() && HasVisibleText(part.Data) &&
            !shown.contains(CopyLowercaseAscii(part.ContentId))) {
            // A text beside the root that the root does not show: its bytes as the mail holds
            // them (decoded from its transfer encoding), under its own name or a made one.
            std::string name = !part.FileName.empty() ? part.FileName : part.Name;
            if (name.empty()) {
                const std::optional<std::string> extension = brl::LookupBuiltinExtension(part.MimeType);
                name = "Temp" + std::to_string(i) + "." + extension.value_or("txt");
            }
            const std::string path = AttachmentPathFor(state, name);
            SavePartData(state, path, part.Data);
            part.PartFlags |= kPartFile;
            part.SavedPath = path;
            continue;
        }
        if (!part.SavedForHtml || shown.contains(CopyLowercaseAscii(part.ContentId)))
            continue;
        std::string path = part.Name;
        if (!part.ListName.empty()) {
            const std::string listed = AttachmentPathFor(state, part.ListName);
            if (state.AttachmentFolder.empty() || brl::RenameFile(path, listed))
                path = listed;
        }
        part.PartFlags |= kPartFile;
        part.SavedPath = part.Name = path;
    }
}

namespace brl {

std::string GetAttachmentFolder()
{
    return JoinPath(GetDataFolderPath(), "Mail", "Attf");
}

std::string GetTempTxtPath()
{
    return MakeTempFilePath("Temp.txt");
}

} // namespace brl
