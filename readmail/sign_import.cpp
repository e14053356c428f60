/*
 * Lists the mail signatures held in the key store and puts up to three chosen ones into the
 * program's signature slots. ListRegistrySignatures reads the records, and SignatureContent turns
 * one into text, from the record or from the file it names. ImportSignatures checks the rows,
 * loads the present set, changes a copy and writes that copy in one call, so a refusal before then
 * leaves the stored signatures as they were. Two checked rows may not share a slot; FirstFreePlace
 * finds one that no checked row holds.
 */
#include "readmail/sign_import.h"

#include "core/registry.h"
#include "core/server_entry.h"
#include "core/signature_files.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <cstdlib>

namespace brl {
namespace {

// 65,536 bytes, compared before the file is read; a file of exactly this size is accepted.
constexpr std::int64_t kMaxSignatureFile = 64 * 1024;

// Windows Mail has one fixed key, while Outlook Express keeps its signatures below the identity
// named by "Default User ID".
std::string SignaturesKey(int importKind)
{
    if (importKind == 4)
        return "Software\\Microsoft\\Windows Mail\\signatures";
    std::string identity;
    CRegKey2 key;
    if (key.Open(HKEY_CURRENT_USER, "Identities") == 0)
        key.QueryStringValue("Default User ID", identity);
    return "Identities\\" + identity + "\\Software\\Microsoft\\Outlook Express\\5.0\\signatures";
}

// Lines end with CR LF, as the signature files keep them.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line feed gets a carriage return only when it has none: "a\nb" becomes "a\r\nb\r\n",
        // with the final line end added below. Empty text stays empty.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    if (!out.empty() && out.back() != '\n')
        out += "\r\n";
    return out;
}

} // namespace

std::vector<ImportableSignature> ListRegistrySignatures(int importKind)
{
    std::vector<ImportableSignature> list;
    const std::string parentKey = SignaturesKey(importKind);
    CRegKey2 parent;
    if (parent.Open(HKEY_CURRENT_USER, parentKey) != 0)
        return list;
    std::string defaultText;
    parent.QueryStringValue("Default Signature", defaultText);
    std::size_t skip = 0;
    // Removes up to eight leading zeros before the number is read: "00000002" leaves "2", and
    // "00000000" leaves empty text, which atoi reads as 0.
    while (skip < 8 && skip < defaultText.size() && defaultText[skip] == '0')
        ++skip;
    const int defaultPosition = std::atoi(defaultText.c_str() + skip);
    for (int i = 0; i < 100; ++i) {
        const std::string sub = parent.EnumSubKey(i);
        if (sub.empty())
            break;
        // A key that cannot be opened is passed over, while one without a name ends the list.
        CRegKey2 key;
        if (key.Open(HKEY_CURRENT_USER, parentKey + "\\" + sub) != 0)
            continue;
        ImportableSignature s;
        key.QueryStringValue("name", s.name);
        if (s.name.empty())
            break;
        key.QueryStringValue("text", s.text);
        // Stays 1, the signature's own text, when the value is missing.
        std::uint32_t type = 1;
        key.QueryDWORDValue("type", type);
        s.type = static_cast<int>(type);
        key.QueryStringValue("file", s.file);
        // Compared with the key's position in the store, not in the list, so a key passed over
        // does not shift the default.
        s.isDefault = !defaultText.empty() && i == defaultPosition;
        list.push_back(std::move(s));
    }
    return list;
}

bool SignatureContent(const ImportableSignature& signature, const std::string& regFolder, std::string& text,
                      std::string& message)
{
    message.clear();
    // Any type but 2 uses the record's own text, even when that is empty.
    if (signature.type != 2) {
        text = signature.text;
        return true;
    }
    std::string path = signature.file;
    // The second try uses just the file name part, since the folders of the other machine mean
    // nothing here.
    if (!FileExists(path) && !regFolder.empty())
        path = JoinPath(regFolder, std::string(FileNamePartMb(signature.file)));
    const std::int64_t size = GetFileSize(path);
    if (size < 0 || !FileExists(path)) {
        message = "署名ファイルが見つかりません。\n"_sj + signature.file;
        return false;
    }
    if (size > kMaxSignatureFile) {
        message = "署名ファイルが大きすぎます (64 KB まで)。\n"_sj + path;
        return false;
    }
    if (!ReadWholeFile(path, text)) {
        message = "署名ファイルを読めませんでした。\n"_sj + path;
        return false;
    }
    TextFileReading reading;
    text = ReadTextFileBytes(path, std::move(text), reading);
    return true;
}

// Rows that are not checked do not hold their slot, whatever their place says.
int FirstFreePlace(const std::vector<SignatureRow>& rows)
{
    for (int place = 0; place < 3; ++place) {
        bool held = false;
        for (const SignatureRow& row : rows)
            held = held || (row.checked && row.place == place);
        if (!held)
            return place;
    }
    return 0;
}

bool ImportSignatures(const std::vector<SignatureRow>& rows, const std::string& mailFolder, const std::string& regFolder)
{
    if (rows.empty())
        return true;
    int checked = 0;
    for (const SignatureRow& row : rows)
        checked += row.checked ? 1 : 0;
    if (checked == 0) {
        ShowMessage("インポートするアイテムをチェック（選択）してください"_sj, MB_ICONQUESTION);
        return false;
    }
    if (checked > 3) {
        ShowMessage("インポートするアイテムを最大３個までチェック（選択）してください"_sj, MB_ICONQUESTION);
        return false;
    }
    if (ShowMessage(FormatToBuffer("%d 個のチェックされているアイテムをインポートします。"_sj, checked),
                    MB_OKCANCEL | MB_ICONINFORMATION)
        == IDCANCEL)
        return false;
    CSignatureSet set;
    // The present set is loaded first so that slots without a checked row are written back as they
    // were.
    ReadWriteSignatures(0, set, mailFolder);
    // Marks the slots taken so far; the range test before it keeps the index within 0 to 2.
    bool used[3] = {};
    for (const SignatureRow& row : rows) {
        if (!row.checked)
            continue;
        // A checked row without a slot cannot be placed: the same answer as two in one slot.
        if (row.place < 0 || row.place > 2 || used[row.place]) {
            ShowMessage("署名の挿入場所に重なりがあります。"_sj, MB_ICONINFORMATION);
            return false;
        }
        used[row.place] = true;
    }
    // Every text is read before anything is written: a missing file changes nothing.
    CSignatureSet updated = set;
    for (const SignatureRow& row : rows) {
        if (!row.checked)
            continue;
        std::string text, message;
        if (!SignatureContent(row.signature, regFolder, text, message)) {
            ShowMessage(message, MB_ICONWARNING);
            return false;
        }
        CSignatureSet::Signature& sign = updated.m_signs[row.place];
        sign.m_name = row.signature.name;
        sign.m_text = WithCrLf(text);
        // A new text: of the old file only its encoding stays.
        const TextEncoding encoding = sign.m_reading.encoding;
        sign.m_reading = TextFileReading{};
        sign.m_reading.encoding = encoding;
    }
    // A failed write returns false, which keeps the dialog open.
    return ReadWriteSignatures(1, updated, mailFolder);
}

} // namespace brl
