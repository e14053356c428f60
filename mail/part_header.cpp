// One MIME part of a stored mail: its header read, its body collected and decoded, and an
// attachment or inline image saved into the attachment folder under a safe name.
#include "mail/stored_mail.h"

#include "core/base64.h"
#include "core/charset.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "mail/header_decode.h"
#include "mail/header_tokens.h"
#include "mail/smime_crypt.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>

namespace {

constexpr std::size_t kValueLimit = 260;
// A parameter value is read whole up to this size (a long name is cut after decoding).
constexpr std::size_t kParameterLimit = 1 << 16;
constexpr std::size_t kMaxNamePieces = 200;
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

// A parameter value: quoted to the closing quote, else to ';' or a blank; at most 260 bytes.
std::string RawParameterValue(std::string_view text)
{
    text = text.substr(SkipSpaces(text));
    std::size_t end;
    if (text.starts_with('"')) {
        text.remove_prefix(1);
        end = text.find('"');
    } else {
        end = text.find_first_of("; ");
    }
    return CopyMbStringLimited(text.substr(0, std::min(end, text.size())), static_cast<int>(kParameterLimit + 1));
}

std::string ParseParameterValue(std::string_view text)
{
    return MakeSafeName(DecodeHeaderValue(RawParameterValue(text)));
}

// "filename*<n>[*]=<value>" (RFC 2231): the piece is kept percent-decoded (when extended,
// "*=") but not converted; the charset comes in front of piece 0 ("UTF-8''", "ISO-2022-JP'ja'").
// The pieces are joined in number order and converted at saving, so that a character split
// between two pieces stays whole.
void ParseFileNamePiece(std::string_view text, SubHeader& part)
{
    int number = 0;
    std::size_t i = 0;
    while (i < text.size() && i < 4 && text[i] >= '0' && text[i] <= '9')
        number = number * 10 + (text[i++] - '0');
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || part.NamePieces.size() >= kMaxNamePieces)
        return;
    const bool extended = eq == 0 || text[eq - 1] == '*';   // "filename*=" or "filename*<n>*="
    std::string value = RawParameterValue(text.substr(eq + 1));
    std::string_view body = value;
    if (extended && number == 0) {
        const std::size_t first = body.find('\'');
        const std::size_t second = first == std::string_view::npos ? first : body.find('\'', first + 1);
        if (second != std::string_view::npos) {
            part.NameCharset.assign(body.substr(0, first));
            body = body.substr(second + 1);
        }
    }
    part.NamePieces[number] = extended ? DecodePercentEscapes(body) : std::string(body);
}

// The joined RFC 2231 pieces in Shift-JIS.
std::string JoinNamePieces(const SubHeader& part)
{
    std::string joined;
    for (const auto& [number, piece] : part.NamePieces)
        joined += piece;
    if (joined.empty())
        return joined;
    const std::string_view charset = part.NameCharset;
    if (CompareTextNoCase(charset, "utf-8") == 0)
        return ConvertUtf8ToAnsi(joined);
    const bool ownCode = charset.empty() || MatchPrefixNoCase(charset, "iso-2022-jp") ||
                         CompareTextNoCase(charset, "shift_jis") == 0 || CompareTextNoCase(charset, "us-ascii") == 0;
    std::string converted;
    if (!ownCode && brl::CharsetToCp932(joined, charset, converted))
        return converted;
    return DecodeHeaderToString(joined);   // raw ISO-2022-JP becomes Shift-JIS
}

void ParseDispositionValue(std::string_view text, SubHeader& part)
{
    text = text.substr(SkipSpaces(text));
    std::size_t word = MatchPrefixNoCase(text, "attachment");
    if (!word)
        word = MatchPrefixNoCase(text, "inline");
    if (!word || (word < text.size() && text[word] != ';' && text[word] != ' '))
        return;
    part.PartFlags |= kPartFile;
    std::size_t pos = text.find(' ');
    if (pos == std::string_view::npos)
        return;
    pos += SkipSpaces(text.substr(pos));
    if (const std::size_t len = MatchPrefixNoCase(text.substr(pos), "filename=")) {
        std::string_view value = text.substr(pos + len);
        if (value.starts_with('"'))
            value.remove_prefix(1);
        part.Name += MakeSafeName(CopyMbStringLimited(value.substr(0, std::min(value.find('"'), value.size())),
                                                      static_cast<int>(kParameterLimit + 1)));
    }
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
    brl::WriteScratchFile(path, data);   // a failed write is seen later: the file is missing
}

void FinishFilePart(CMailParseState& state, SubHeader& part)
{
    // The last break belongs to a boundary line; at the end of the file it is the part's own.
    if (part.PendingBreak && !state.PartEndedByBoundary)
        part.Data += "\r\n";
    part.PendingBreak = false;
    if (part.Encoding == kEncodingBase64) {
        part.Base64.Finish(part.Data);
        part.Base64Damaged = part.Base64Damaged || part.Base64.Damaged();
    }
    std::string name = part.FileName;
    if (name.empty())
        name = part.Name;
    if (name.empty())
        name = JoinNamePieces(part);
    if (name.empty())
        part.Name = name = "Temp" + std::to_string(state.PartsMet) + ".txt";
    const std::string path = AttachmentPathFor(state, name);
    CMailEntry& entry = *state.Entry;
    if (part.PartFlags & kPartEnveloped)
        entry.m_flags |= kMailEnveloped;
    if (CanLoadCertificate(part.Data))
        entry.m_flags |= kMailSmime;
    SavePartData(state, path, part.Data);
    if (part.Base64Damaged)
        state.AddNotice(DamagedBase64Notice(brl::BaseName(path)));
    if (part.QpDamaged)
        state.AddNotice(DamagedQpNotice(brl::BaseName(path)));
    part.SavedPath = path;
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
    if (MatchPrefixNoCase(part.Data, "This is a multi-part message in MIME format.")) {
        part.Data.clear();
        part.HasData = false;
        return;
    }
    if (part.ContentClass == kClassFile && !(part.PartFlags & kPartFile)) {
        const std::string bytes = DecodeBase64Whole(part.Data, part.Base64Damaged);
        std::string name = "dummy.gif" + part.ContentId + part.Name;
        const std::string path = AttachmentPathFor(state, name);
        SavePartData(state, path, bytes);
        part.Name = path;
        part.Data.clear();
        part.HasData = false;
        return;
    }
    if (part.ContentClass != kClassText && part.ContentClass != kClassHtml && part.ContentClass != kClassDeliveryStatus)
        return;
    if (part.Encoding == kEncodingQp) {
        part.Data = DecodeQuotedPrintable(part.Data, &part.QpDamaged);
    } else if (part.Encoding == kEncodingBase64) {
        part.Data = DecodeBase64Whole(part.Data, part.Base64Damaged);
    }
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

void ParsePartHeaderLine(CMailParseState& state, int mode)
{
    if (mode == 0) {
        state.Parts.push_back(std::make_unique<SubHeader>());
        state.CurrentPart = state.Parts.back().get();
        ++state.PartsMet;
        return;
    }
    SubHeader& part = *state.CurrentPart;
    if (mode == 1) {
        if (part.HasHeaderLines)
            part.HeaderLines += ' ';
        part.HeaderLines += state.CurrentLine;
        part.HasHeaderLines = true;
        return;
    }
    if (!part.HasHeaderLines)
        return;
    const std::string text = std::move(part.HeaderLines);
    part.HeaderLines.clear();
    part.HasHeaderLines = false;
    brl::ForEachHeaderKey(text,
                          {"Content-Type:", "Content-Transfer-Encoding:", "Content-Disposition:", "Content-Location:",
                           "Content-ID:", "boundary=", "charset=", "filename=", "filename*", "name="},
                          [&](int key, std::string_view value) {
                              switch (key) {
                              case 0: ClassifyContentType(value, part, state); break;
                              case 1: {
                                  value = value.substr(SkipSpaces(value));
                                  if (MatchPrefixNoCase(value, "7bit"))
                                      part.Encoding = kEncoding7bit;
                                  else if (MatchPrefixNoCase(value, "base64"))
                                      part.Encoding = kEncodingBase64;
                                  else if (MatchPrefixNoCase(value, "quoted-printable"))
                                      part.Encoding = kEncodingQp;
                                  break;
                              }
                              case 2:
                              case 3: ParseDispositionValue(value, part); break;
                              case 4: {
                                  value = value.substr(SkipSpaces(value));
                                  if (value.starts_with('<'))
                                      value.remove_prefix(1);
                                  const std::size_t end = std::min(value.find('>'), value.size());
                                  part.ContentId += CopyMbStringLimited(value.substr(0, end), static_cast<int>(kValueLimit + 1));
                                  break;
                              }
                              case 5: state.AddBoundary(part.Boundary = ExtractBoundaryValue(value)); break;
                              case 6:
                                  part.Charset = ParseCharsetParameter(value, part.Charset);
                                  part.CharsetName = CharsetNameOf(value);
                                  break;
                              case 7: part.FileName = ParseParameterValue(value); break;
                              case 8: ParseFileNamePiece(value, part); break;
                              case 9: part.Name = ParseParameterValue(value); break;
                              default: break;
                              }
                          });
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
    if (state.Flags & kParseHeaderOnly)
        return;
    SubHeader& part = *state.CurrentPart;
    const std::string& line = state.CurrentLine;
    if (mode == 1) {
        const bool first = !part.HasData;
        part.HasData = true;
        if (part.PartFlags & kPartFile) {
            if (part.PendingBreak && part.Encoding != kEncodingBase64)
                part.Data += "\r\n";
            part.PendingBreak = false;
            switch (part.Encoding) {
            case kEncodingQp:
                if (!line.empty() && line.back() == '=') {
                    part.Data += DecodeQuotedPrintable(std::string_view(line).substr(0, line.size() - 1), &part.QpDamaged);
                } else {
                    part.Data += DecodeQuotedPrintable(line, &part.QpDamaged);
                    part.PendingBreak = true;
                }
                break;
            case kEncodingBase64:
                part.Base64.Feed(line, part.Data);
                break;
            default:   // 7bit, and a part without the header (RFC 2045's default)
                part.Data += line;
                part.PendingBreak = true;
                break;
            }
            return;
        }
        if (first && part.ContentClass == kClassText && LooksLikeHtml(line)) {
            part.ContentClass = kClassHtml;
            if (!state.IsMultipart)
                state.TopHeader().ContentClass = kClassHtml;
        }
        if ((part.ContentClass == kClassText || part.ContentClass == kClassHtml) && part.Encoding == kEncodingQp) {
            if (!line.empty() && line.back() == '=') {
                part.Data.append(line, 0, line.size() - 1);
            } else {
                part.Data += line;
                part.Data += "\r\n";
            }
        } else if (part.Encoding == kEncodingBase64) {
            part.Data += line;
        } else if (IsConvertedByName(part)) {
            part.Data += part.Encoding == kEncodingQp ? DecodeQuotedPrintable(line, &part.QpDamaged) : line;
            part.Data += "\r\n";
        } else {
            std::string decoded;
            DecodeHeaderText(line, decoded, part.Encoding == kEncodingQp ? 1 : 0);
            part.Data += decoded;
            part.Data += "\r\n";
        }
        return;
    }
    if (!part.HasData)
        return;
    if (part.PartFlags & kPartFile)
        FinishFilePart(state, part);
    else
        FinishTextPart(state, part);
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
