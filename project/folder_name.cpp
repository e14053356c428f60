// The check of a typed folder or project name.
#include "project/folder_name.h"

#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

namespace brl {

namespace {

// Judges a name typed for a new or renamed folder and returns a verdict, without changing anything
// on disk. The checks run in a fixed order and the first to fail decides the message. Refusals
// come from one helper, which sets only the message and relies on Refuse being the default
// verdict. A path is filled in only for an accepted name.
FolderNameCheck Refused(std::string message)
{
    FolderNameCheck check;
    check.message = std::move(message);
    return check;
}

} // namespace

FolderNameCheck CheckFolderName(const std::string& parent, const std::string& current, const std::string& text,
                                bool projectMode, bool renameMode)
{
    if (text.empty())
        return Refused(projectMode ? "プロジェクト名を指定してください"_sj : "フォルダ名を指定してください"_sj);
    const bool sameIgnoringCase = CompareTextNoCase(text, current) == 0;
    if (renameMode && sameIgnoringCase && text == current) {
        FolderNameCheck check;
        check.verdict = FolderNameVerdict::Cancel;
        return check;
    }
    char bad = FindInvalidFileNameChar(text);
    // "." and ".." name the folder itself and its parent, never a new folder.
    if (bad == 0 && (text == "." || text == ".."))
        bad = '.';
    if (bad != 0)
        return Refused(Format("フォルダ名として使用できない文字が含まれています\n\n%c"_sj, bad));
    // Measured after conversion because a kanji takes two bytes in CP932 but usually three in
    // UTF-8: 85 such characters make 255 bytes and pass, 86 make 258 and are refused.
    if (Cp932ToUtf8(text).size() > kMaxFolderNameBytes)
        return Refused(Format("名前が長すぎます。\n\nフォルダ名は%dバイト(UTF-8)までです。"_sj,
                              static_cast<int>(kMaxFolderNameBytes)));
    const std::string path = JoinPath(parent, text);
    if (!(renameMode && sameIgnoringCase) && IsDirectory(path))
        return Refused(projectMode ? "このプロジェクトは既に存在します。新しいプロジェクト名を指定してください"_sj
                                   : "このフォルダは既に存在します。新しいフォルダ名を指定してください"_sj);
    FolderNameCheck check;
    check.verdict = FolderNameVerdict::Accept;
    check.path = path;
    return check;
}

} // namespace brl
