// The single-mail compose window's rules that need no window.
#include "readmail/compose_mail.h"

#include "addrlist/address_book.h"
#include "core/base64.h"
#include "core/contact_record.h"
#include "core/file_helpers.h"
#include "core/signature_files.h"
#include "core/sjis.h"
#include "core/sjis_view.h"
#include "mail/header_decode.h"
#include "mail/server_slot.h"
#include "mail/stored_mail.h"
#include "mail/view_folders.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "store/mail_file_names.h"
#include "store/mail_item_file.h"

#include <algorithm>

namespace brl {

namespace {

// A row from this list keeps its file in m_startFile, and for kind 5 the first letter of that file
// picks the icon.
constexpr int kDraftsListId = 1033;
constexpr int kTrashListId = 1030;
constexpr std::string_view kSignatureMarker = "[@]";

bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && MatchPrefixNoCase(a, b) == b.size();
}

// A header line without its "Name: " (or the line itself when it has none).
std::string WithoutHeaderName(std::string_view line, std::string_view name)
{
    if (MatchPrefixNoCase(line, name) == name.size())
        line.remove_prefix(name.size());
    return TrimLeadingBlanks(line);
}

// Compares addresses only, so a different display name does not matter. Entries without an address
// are passed over, which means an empty address is never found.
bool AddressInList(std::string_view list, std::string_view address)
{
    for (const std::string& entry : SplitAddressList(list)) {
        std::string addr, name;
        SplitNameAndAddress(entry, addr, name);
        if (!addr.empty() && EqualsNoCaseAscii(addr, address))
            return true;
    }
    return false;
}

} // namespace

int ComposeIconForKind(int kind, int sourceFolder, const std::string& startFile)
{
    switch (kind) {
    case 1: return 165;
    case 2: return 166;
    case 3: return 167;
    case 4: return 183;
    case 5:
        // A drafts file starting with 'N' gets the icon of kind 7, another one that of kind 6. The
        // empty test has to come before the first character is read.
        if (sourceFolder == kDraftsListId)
            return !startFile.empty() && startFile[0] == 'N' ? 597 : 233;
        return 245;
    case 6: return 233;
    case 7: return 597;
    case 8: return 370;
    case 9: return 404;
    case 11: return 245;
    case 12: return 128;
    default: return 128;
    }
}

// The result is the number of commas outside quotes, held between 1 and 3: no comma and one comma
// both give 1, two give 2. A comma inside a quoted name, as in "Doe, J" <j@x>, is not counted.
int CountAddressLines(std::string_view text)
{
    int commas = 0;
    bool quoted = false;
    // Stops at the third comma, since more can't change the result.
    for (std::size_t i = 0; i < text.size() && commas < 3; ++i) {
        const char c = text[i];
        if (IsSjisDoubleByte(text, i)) {
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++commas;
    }
    return std::clamp(commas, 1, 3);
}

std::string AssembleReplyBody(std::string_view signature, std::string_view quoteHeader, std::string_view quotedText,
                              bool sigQuotes)
{
    // The marker begins with '[', the second byte of ゼ and 夕: it is found by characters.
    const SjisView text(signature);
    // The quote replaces everything from the first marker to the end of the last, so
    // Hi[@]old[@]Bye gives Hi, the quote, then Bye. With one marker both searches find the same
    // place and only the marker goes.
    const std::size_t first = text.Find(kSignatureMarker);
    if (sigQuotes && first != std::string_view::npos) {
        const std::size_t last = text.RFind(kSignatureMarker);
        std::string body(signature.substr(0, first));
        body.append(quoteHeader);
        body.append(quotedText);
        body.append(signature.substr(last + kSignatureMarker.size()));
        return body;
    }
    // Without a marker, or with sigQuotes off, the quote follows the signature on a new line. In
    // the second case a marker stays in the text as it is.
    std::string body(signature);
    body += "\r\n";
    body.append(quoteHeader);
    body.append(quotedText);
    return body;
}

// Puts the caret at the start of the second line: in "Hello\r\nBye" the break is at 5, so the
// result is 7. A preset of one line, or an empty one, gives 0.
int InitialBodyCaret(std::string_view presetBody)
{
    const std::size_t end = presetBody.find("\r\n");
    return end == std::string_view::npos ? 0 : static_cast<int>(end + 2);
}

int NormalizeAutoCol(int autoCol)
{
    // 10 and 200 themselves are accepted; a value outside that range becomes 72.
    return autoCol < 10 || autoCol > 200 ? 72 : autoCol;
}

// Changes the size by one and keeps the sign: -12 becomes -13 when larger and -11 when smaller.
int StepBodyFontHeight(int height, bool larger)
{
    if (larger)
        return height < 0 ? height - 1 : height + 1;
    // Shrinking ends at a size of 3 in either sign, so repeated steps can't reach zero or change
    // the sign.
    if (height >= -3 && height <= 3)
        return height;
    return height < 0 ? height + 1 : height - 1;
}

// A reply prefix is not doubled, whatever its case, so "RE: x" stays as it is. A forward gets its
// prefix without such a test.
std::string ReplySubject(int kind, std::string_view subject)
{
    if (kind == kComposeForward)
        return "Fwd: " + std::string(subject);
    if (MatchPrefixNoCase(subject, "Re:") == 3)
        return std::string(subject);
    return "Re: " + std::string(subject);
}

// Puts "> " at the start and after each line break, and writes breaks as CRLF: "a\nb" becomes ">
// a\r\n> b". Empty text gives "> ", and a final break leaves an empty quoted line. Going byte by
// byte can't split a character here, since the second byte of a CP932 character is 0x40 or higher.
std::string QuoteSourceText(std::string_view text)
{
    std::string out = "> ";
    out.reserve(text.size() + text.size() / 16 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR followed by LF counts as one break; otherwise each CRLF would add an empty quoted
            // line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n> ";
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatAddressListLines(std::string_view list)
{
    std::string out;
    int count = 0;
    for (const std::string& entry : SplitAddressList(list)) {
        std::string address, name;
        SplitNameAndAddress(entry, address, name);
        if (address.empty())
            continue;
        // The comma is written before the next address, so none is left at the end. A break
        // follows after every third one: four addresses give a,b,c, on one line and d on the next.
        // Entries without an address don't count.
        if (count > 0) {
            out += ',';
            if (count % 3 == 0)
                out += "\r\n";
        }
        out += FormatNameAndAddress(name, address);
        ++count;
    }
    return out;
}

// Makes the value of a From header. Line breaks are taken out first, so the value can't run on
// into another header line, and a sender without a name is given as the bare address.
std::string ComposeFromHeader(std::string_view from)
{
    std::string address, name;
    SplitNameAndAddress(WithoutLineBreaks(from), address, name);
    if (name.empty())
        return address;
    // The cast is needed because char may be signed, and bytes from 0x80 up would then compare as
    // negative. A plain ASCII name is not encoded.
    const bool eightBit = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (eightBit)
        name = "=?ISO-2022-JP?B?" + EncodeJisBase64(name) + "?=";
    return Format("%s <%s>", name.c_str(), address.c_str());
}

bool SenderFieldsForServer(const ServerTable& servers, std::string_view ident, std::string& from,
                           std::string& replyTo)
{
    for (const CServerEntry& entry : servers) {
        // The search ends at the first entry without a name, so named entries are expected to
        // stand together at the front of the table.
        if (entry.m_srvIdent.empty())
            break;
        if (entry.m_srvIdent != ident)
            continue;
        // A blank mail or reply address leaves the caller's text in place, and the result is still
        // true because the entry was found.
        if (!entry.m_srvMail.empty())
            from = FormatNameAndAddress(entry.m_srvName, entry.m_srvMail);
        if (!entry.m_srvReply.empty())
            replyTo = entry.m_srvReply;
        return true;
    }
    return false;
}

std::string ComposeToolTipText(int id, const CSignatureSet& signatures)
{
    // The three signature buttons have consecutive ids, so id - 1813 is the index of both the
    // format and the signature: 1814 gives 1, the second one.
    if (id >= 1813 && id <= 1815) {
        static const char* const kFormats[] = {"カーソルの位置に署名１(%s)を挿入する"_sj,
                                               "カーソルの位置に署名２(%s)を挿入する"_sj,
                                               "カーソルの位置に署名３(%s)を挿入する"_sj};
        const std::string& name = signatures.m_signs[static_cast<std::size_t>(id - 1813)].m_name;
        // The temporary string for an unnamed signature lives until the full expression ends, so
        // its c_str() stays valid during the Format call.
        return Format(kFormats[id - 1813], name.empty() ? std::string("未定義"_sj).c_str() : name.c_str());
    }
    struct Tip {
        int id;
        const char* text;
    };
    static const Tip kTips[] = {
        {1030, "メールの送付先を指定します、複数ある場合はカンマかセミコロンで区切って指定します"_sj},
        {1034, "CCを指定します、複数ある場合はカンマで区切って指定します"_sj},
        {1060, "BCCを指定します、複数ある場合はカンマで区切って指定します"_sj},
        {1514, "メールの件名（Subject）を入力します"_sj},
        {1029, "メールの差出人メールアドレス（自分のメールアドレス）を指定します"_sj},
        {20001, "返信用メールアドレスを指定します"_sj},
        {1057, "宛先名に敬称を付加します"_sj},
        {1007, "添付ファイルを指定、確認します"_sj},
        {1527, "送信メールサーバー（SMTP）を選択します"_sj},
        {1031, "メール本文を入力します"_sj},
        {1293, "このメールを送信します"_sj},
        {1294, "このメールを未送信フォルダにセーブしてこのダイアログを終了します"_sj},
        {1025, "署名設定を参照します"_sj},
        {1532, "宛先メールアドレスを宛先リストから入力します"_sj},
        {1533, "BCCメールアドレスを宛先リストから入力します"_sj},
        {1534, "CCメールアドレスを宛先リストから入力します"_sj},
        {1266, "ヘルプファイルを参照します"_sj},
        {1158, "外部エディターを起動します"_sj},
        {1348, "改行抜き送信の有無を切り替えます"_sj},
        {1825, "携帯電話の受信プレビューを表示します"_sj},
        {1415, "宛先リストから宛先を入力する"_sj},
        {1528, "添付ファイルを選択する、シフトキーを押しながらクリックするとフォルダごとの選択が可能"_sj},
        {32779, "元に戻す"_sj},
        {32778, "コピー"_sj},
        {32780, "切り取り"_sj},
        {32781, "貼り付け"_sj},
        {32782, "削除"_sj},
        {32783, "全て選択"_sj},
        {1053, "ヘルプファイルを表示する"_sj},
        {1157, "編集時の挿入モードと上書きモードを切り替える"_sj},
        {1235, "Toに指定されているメールアドレスを確認する"_sj},
        {1236, "Ccに指定されているメールアドレスを確認する"_sj},
        {1237, "Bccに指定されているメールアドレスを確認する"_sj},
        {1239, "添付ファイルを確認する"_sj},
        {1056, "入力画面のモード（簡略/詳細）を切り替える"_sj},
        {1318, "自動改行の文字数(半角)"_sj},
        {1320, "自動改行の有効/無効を切り替えます"_sj},
        {32952, "入力画面のモード（HTML/テキスト）を切り替える"_sj},
        {1001, "選択している文字列のフォントを設定する"_sj},
        {1179, "水平線を挿入する"_sj},
        {1165, "選択している文字列を太字にする"_sj},
        {1166, "選択している文字列を斜体にする"_sj},
        {6163, "選択している文字列にアンダーラインを引く"_sj},
        {1168, "左寄せにする"_sj},
        {1169, "中央寄せにする"_sj},
        {1170, "右寄せにする"_sj},
        {1171, "画像を挿入する"_sj},
        {1172, "選択している文字列にリンクを付加する"_sj},
        {1175, "選択している文字列を拡大する"_sj},
        {1176, "選択している文字列を縮小する"_sj},
        {1177, "選択している文字列の色と背景色を設定する"_sj},
        {1178, "HTMLの初期値を設定する"_sj},
    };
    // The ids are in no order, so the table is searched from the start. An id it doesn't hold
    // gives an empty text.
    for (const Tip& tip : kTips)
        if (tip.id == id)
            return tip.text;
    return {};
}

// Empty means the mail may be sent; otherwise the result is the message that explains why not. A
// missing recipient is refused outright, while the other findings are put to the user as
// questions.
std::string ValidateComposedMail(const CMailItem& item)
{
    if (item.m_to.empty())
        return "メールの必須項目（宛先、本文）が無指定です。"_sj;
    const std::string cancelled = "ﾒｰﾙ送信をキャンセルしました"_sj;
    std::string result;
    constexpr unsigned kAsk = MB_OKCANCEL | MB_ICONQUESTION;
    // The result is only ever changed to the cancel text, so an OK to a later question does not
    // take back an earlier Cancel.
    if (item.m_body.empty() && ShowMessage("メール本文が存在しません。このまま送信しますか？"_sj, kAsk) == IDCANCEL)
        result = cancelled;
    if (item.m_subject.empty() && ShowMessage("メール件名が存在しません。このまま送信しますか？"_sj, kAsk) == IDCANCEL)
        result = cancelled;
    // Attachment paths are fields of one pipe-separated string, and the first empty field ends the
    // list.
    for (int n = 0;; ++n) {
        const std::string path = GetPipeField(item.m_attachments, n);
        if (path.empty())
            break;
        // Reading one byte shows that the file can really be opened, which its existence alone
        // does not. Each faulty file brings its own question, and Cancel skips the rest.
        std::string probe;
        if (FileExists(path) && ReadFileRange(path, 0, 1, probe))
            continue;
        if (ShowMessage("添付ファイルに誤りを検出しました。このまま送信しますか？"_sj, kAsk) == IDCANCEL) {
            result = cancelled;
            break;
        }
    }
    return result;
}

// Exactly one source is asked: the item's own server name if given, else the mail file if it
// exists, else the folder's server. If that yields no entry with an SMTP name, the table is
// searched.
int ChooseComposeServer(const ServerTable& servers, const std::string& mailFile, int folderServer,
                        const std::string* itemServer)
{
    int found = -1;
    if (itemServer)
        found = FindServerSlot(servers, *itemServer, 2);
    else if (!mailFile.empty() && FileExists(mailFile))
        found = FindServerSlot(servers, mailFile, 1);
    else
        found = folderServer;
    // The range test has to come first, since the value indexes the table. The enabled bit isn't
    // asked for here, only in the search below.
    if (found >= 0 && found < kServerCount && !servers[static_cast<std::size_t>(found)].m_svrSmtpName.empty())
        return found;
    for (int i = 0; i < kServerCount; ++i) {
        const CServerEntry& entry = servers[static_cast<std::size_t>(i)];
        if ((entry.m_srvFlag & CServerEntry::kEnabled) && !entry.m_svrSmtpName.empty())
            return i;
    }
    // With no suitable entry the result is still a valid index, so the caller can use it directly,
    // but entry 0 may then be blank.
    return 0;
}

// Builds the comma-separated To text from the picked rows. An existing file takes precedence over
// the row's own address; the address is used when the file is not there. Rows that yield nothing
// add no comma.
std::string RecipientListTo(const std::vector<ComposeRecipientRow>& rows, std::string& lastFile)
{
    std::string to;
    for (const ComposeRecipientRow& row : rows) {
        std::string entry;
        if (!row.file.empty() && FileExists(row.file)) {
            // Set before the extension is looked at, so a group list, which adds no address
            // itself, is still reported to the caller. With several files the last one stays.
            lastFile = row.file;
            const std::string extension = GetExtensionFromPath(row.file);
            if (extension.size() == 3 && MatchPrefixNoCase(extension, "txt") == 3)
                continue;   // a group list
            CContactRecord record;
            record.m_path = row.file;
            // A vCard that can't be read leaves the entry empty, and the row is dropped below.
            if (ReadVcardFile(record))
                entry = FormatNameAndAddress(record.m_displayName, record.m_mailAddress);
        } else if (!row.address.empty()) {
            entry = FormatNameAndAddress(row.name, row.address);
        }
        entry = WithoutLineBreaks(entry);
        if (entry.empty())
            continue;
        if (!to.empty())
            to += ',';
        to += entry;
    }
    return to;
}

// Fills the item in steps that build on each other: title, source mail, quote, recipients, server,
// then signature and sender, which both come from the chosen server. On false the title and
// m_replyState may already be set, so the item should not be used.
bool PrepareComposeItem(const ComposeSource& source, CMailItem& item)
{
    // An empty table stands in when the source has none, so the lookups below need no null test.
    static const ServerTable kNoServers{};
    const ServerTable& servers = source.servers ? *source.servers : kNoServers;
    const int kind = source.kind;
    int signatureMode = source.signatureMode;
    // Besides the title, kind 6 also forces signature mode 1. That affects two later steps: the
    // sender of a mail row isn't taken as recipient, and the signature comes from the server
    // entry.
    switch (kind) {
    case 1: item.m_title = "返信"_sj; break;
    case 2: item.m_title = "全員へ返信"_sj; break;
    case 3: item.m_title = "転送"_sj; break;
    case 4: item.m_title = "新規作成"_sj; break;
    case 6: item.m_title = "定型メール"_sj; signatureMode = 1; break;
    case 7: item.m_title = "下書きメール"_sj; break;
    case 8: item.m_title = "同報メール"_sj; break;
    case 9: item.m_title = "回送"_sj; break;
    default: break;
    }
    item.m_replyState = kind;
    const bool replyKind = kind == 1 || kind == 2 || kind == 3 || kind == 9;
    // Rows in this list need not be plain mail, and the four kinds that answer or pass on a mail
    // refuse the others.
    if (source.listId == kTrashListId && replyKind && !IsPlainMailRow(source.rowFlags))
        return false;

    // Filled for a mail row only, as `stored` is for an item row only. In the other cases they
    // stay blank, and the steps below read them as having no value.
    CMailEntry entry;
    CMailItem stored;   // the item of a sent or drafts row
    // The mail's files go into a folder of this reading's own: another reading's files of the
    // same name (the body mail's, a viewer's) stay as they are.
    ViewAttachmentFolder files;
    std::string sourceText;
    const bool noSourceRecipient = kind == 4 || kind == 6 || kind == 7;
    bool toFromList = false;
    // Picked recipients come before an item file, and that before a mail file, so at most one of
    // the three branches below runs.
    const bool itemRow = !source.useRecipients && !source.itemFile.empty();
    const bool mailRow = !source.useRecipients && !itemRow && !source.mailFile.empty();
    if (source.useRecipients) {
        // m_groupList receives the last file used among the recipients, and toFromList later keeps
        // the picked addresses from being replaced.
        item.m_to = RecipientListTo(source.recipients, item.m_groupList);
        toFromList = !item.m_to.empty();
    } else if (itemRow) {
        if (!ReadMailItemFile(source.itemFile, stored))
            return false;
        if (!noSourceRecipient) {
            sourceText = stored.m_body;
            item.m_subject = (kind == kComposeForward ? "Fwd: " : "Re: ") + stored.m_subject;
        }
    } else if (mailRow) {
        if (!FileExists(source.mailFile))
            return false;
        // Text selected by the user is quoted instead of the whole mail. The mail is parsed
        // anyway, because its headers and attachments are needed.
        sourceText = source.selectedText;
        StoredMailRequest request;
        request.flags = kParseRawText | kParseFirstLines;
        request.mailPath = source.mailFile;
        request.attachmentFolder = files.Path();
        std::string output;
        ParseStoredMail(request, entry, output);
        // A redirect takes the whole mail even when some of it was selected.
        if (kind == kComposeRedirect || sourceText.empty())
            sourceText = output;
        if (!noSourceRecipient)
            item.m_subject = ReplySubject(kind, entry.m_subject);
    }

    // Without source text there is no quote and no header block either.
    if (!sourceText.empty()) {
        if (source.headerBlock && itemRow) {
            item.m_quoteHeader = Format("\r\n----- Original Message -----\r\nDate:%s\r\nFrom:%s\r\nTo:%s\r\n",
                                        stored.m_date.c_str(), stored.m_from.c_str(), stored.m_to.c_str());
            if (!stored.m_cc.empty())
                item.m_quoteHeader += "Cc:" + stored.m_cc + "\r\n";
        } else if (source.headerBlock) {
            std::string block = "\r\n----- Original Message -----\r\n";
            // Headers without a value are left out, so the block has no empty lines for them.
            auto line = [&block](std::string_view name, const std::string& value) {
                if (!value.empty())
                    block.append(name).append(value).append("\r\n");
            };
            line("Date: ", entry.m_date);
            line("From: ", FormatNameAndAddress(entry.m_fromName, entry.m_fromAddress));
            line("To: ", FormatAddressListLines(WithoutHeaderName(entry.m_toLine, "To:")));
            if (!entry.m_ccLine.empty())
                line("", FormatAddressListLines(entry.m_ccLine));
            line("Subject: ", entry.m_subject);
            item.m_quoteHeader = block;
        }
        item.m_quotedText = QuoteSourceText(sourceText);
    }

    const std::string sender = FormatNameAndAddress(entry.m_fromName, entry.m_fromAddress);
    const std::string toLine = WithoutHeaderName(entry.m_toLine, "To:");
    const std::string ccLine = WithoutHeaderName(entry.m_ccLine, "Cc:");
    // Sets the recipients by kind, or the attachments for a forward. Kinds not listed keep what
    // the picked recipients gave.
    switch (kind) {
    case 3:
        item.m_attachments = itemRow ? stored.m_attachments : entry.m_attachments;
        // The forward sends them, or a draft of it keeps them: they stay for the run.
        if (mailRow)
            KeepViewFolderUntilEnd(files.Path());
        break;
    case 1:
        if (itemRow) {
            // Reply-To comes before From, as the mail branch below does with its own fields.
            item.m_to = WithoutLineBreaks(stored.m_replyTo.empty() ? stored.m_from : stored.m_replyTo);
        } else if (mailRow) {
            item.m_to = WithoutLineBreaks(entry.m_replyTo);
            // Tested after the line breaks are gone, so a Reply-To made of nothing but breaks also
            // falls back to the sender.
            if (item.m_to.empty())
                item.m_to = sender;
        }
        break;
    case 2:
        if (!mailRow)
            break;
        // The sender is put in front unless already listed: From a@x with To b@x,c@x gives
        // a@x,b@x,c@x, while To a@x,b@x stays as it is.
        if (AddressInList(toLine, entry.m_fromAddress) || AddressInList(ccLine, entry.m_fromAddress))
            item.m_to = toLine;
        else if (toLine.empty())
            item.m_to = sender;
        else
            item.m_to = Format("%s,%s", sender.c_str(), toLine.c_str());
        item.m_cc = ccLine;
        break;
    case 4: case 6: case 7:
        if (toFromList)
            break;
        if (itemRow && !stored.m_from.empty())
            item.m_to = WithoutLineBreaks(stored.m_from);
        else if (mailRow && signatureMode != 1)
            item.m_to = sender;
        break;
    default:
        break;
    }
    // Links the reply to its thread: the mail's id is added to the end of its own reference list,
    // so <1> with id <2> gives "<1> <2>". Without earlier references the id stands alone.
    if ((kind == 1 || kind == 2) && mailRow) {
        item.m_inReplyTo = entry.m_messageId;
        item.m_references = entry.m_references.empty() ? entry.m_messageId
                                                       : entry.m_references + " " + entry.m_messageId;
    }
    // For these kinds a preset recipient replaces whatever was found above.
    if ((kind == 3 || kind == 4 || kind == 9) && !source.presetTo.empty())
        item.m_to = source.presetTo;

    // A preset server wins, then for replies the folder's server, then the general choice; -1
    // means not decided yet.
    int server = -1;
    if ((kind == 1 || kind == 2) && !source.folderServerIdent.empty())
        server = FindServerSlot(servers, source.folderServerIdent, 2);
    const std::string* itemServer = itemRow ? &stored.m_server : nullptr;
    // The std::string() arm makes the whole expression a temporary, which the const reference
    // keeps alive to the end of the function.
    const std::string& rowFile = itemRow ? source.itemFile : mailRow ? source.mailFile : std::string();
    if (server < 0)
        server = ChooseComposeServer(servers, rowFile, source.selectedFolderServer, itemServer);
    // An unknown preset name goes back to the general choice, not to the folder's server found
    // above.
    if (!source.presetServer.empty()) {
        server = FindServerSlot(servers, source.presetServer, 2);
        if (server < 0)
            server = ChooseComposeServer(servers, rowFile, source.selectedFolderServer, itemServer);
    }
    // The value is an index from here on, so it is held to 0 to kServerCount - 1.
    server = std::clamp(server, 0, kServerCount - 1);
    item.m_serverIndex = server;
    const CServerEntry& entryServer = servers[static_cast<std::size_t>(server)];

    CSignatureSet signatures;
    ReadWriteSignatures(0, signatures, source.mailFolder);
    int signature = -1;
    if (signatureMode == 0 || signatureMode == 1) {
        // In modes 0 and 1 the server entry names the signature, and -2 there stands for the
        // default number. Only 0 to 2 select one; other numbers leave the preset body unset.
        const int number = entryServer.m_srvSignNo == -2 ? source.sigDefault : entryServer.m_srvSignNo;
        if (number >= 0 && number <= 2)
            signature = number;
    } else if (signatureMode >= 2 && signatureMode <= 4) {
        // Modes 2 to 4 name the signature directly and pass over the server's setting: mode 3
        // gives index 1.
        signature = signatureMode - 2;
    }
    if (signature >= 0)
        item.m_presetBody = signatures.m_signs[static_cast<std::size_t>(signature)].m_text;

    // The sender is that of the chosen server, not an address out of the source mail.
    item.m_from = FormatNameAndAddress(entryServer.m_srvName, entryServer.m_srvMail);
    item.m_sourceFolderId = source.listId;
    if (mailRow)
        item.m_mailFile = source.mailFile;
    if (source.listId == kDraftsListId)
        item.m_startFile = rowFile;
    return true;
}

// Takes over a draft as it is: the body goes in unquoted, the subject gets no prefix and the
// recipients are the draft's own. A missing file gives false after the kind and title were set.
bool PrepareExternalDraftItem(const std::string& mailFile, const ServerTable& servers, int listId, CMailItem& item)
{
    item.m_replyState = kComposeExternalDraft;
    item.m_title = "Windows メール下書きフォルダ"_sj;
    if (!FileExists(mailFile))
        return false;
    CMailEntry entry;
    ViewAttachmentFolder files;
    StoredMailRequest request;
    request.flags = kParseRawText;
    request.mailPath = mailFile;
    request.attachmentFolder = files.Path();
    std::string body;
    ParseStoredMail(request, entry, body);
    item.m_plainBody = body;
    item.m_subject = entry.m_subject;
    item.m_to = WithoutHeaderName(entry.m_toLine, "To:");
    item.m_cc = WithoutHeaderName(entry.m_ccLine, "Cc:");
    item.m_attachments = entry.m_attachments;
    // The draft's files go out with it: they stay for the run.
    if (!item.m_attachments.empty())
        KeepViewFolderUntilEnd(files.Path());
    // Entry 0 unless an entry with bit 0x1 is found; the first such entry is taken.
    item.m_serverIndex = 0;
    for (int i = 0; i < kServerCount; ++i)
        if (servers[static_cast<std::size_t>(i)].m_srvFlag & 0x1) {
            item.m_serverIndex = i;
            break;
        }
    // Unlike in PrepareComposeItem, the sender comes from the draft itself and not from the server
    // entry.
    item.m_from = FormatNameAndAddress(entry.m_fromName, entry.m_fromAddress);
    // For an HTML mail the path of the source file is noted as well, next to the text from the
    // parser.
    if (entry.m_flags & kMailHasHtml) {
        item.m_sourceIsHtml = 1;
        item.m_forward = mailFile;
    }
    item.m_mailFile = mailFile;
    item.m_sourceFolderId = listId;
    return true;
}

} // namespace brl
