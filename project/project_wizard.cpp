// The project creation wizard's rules without a window.
#include "project/project_wizard.h"

#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <cerrno>

namespace brl {

bool ProjectNameTaken(const ProjectTable& projects, std::string_view name)
{
    // Free records have an empty name and are skipped, so an empty `name` matches no record;
    // CheckWizardProjectName therefore has to test for it by itself.
    for (const CProject& p : projects.m_projects)
        if (!p.m_name.empty() && CompareTextNoCase(p.m_name, name) == 0)
            return true;
    return false;
}

std::string ProposeNewProjectName(const ProjectTable& projects)
{
    // The loop needs no upper bound: the table holds 50 records, so at most 50 numbers can be
    // taken and 51 is free at the latest. With numbers 1 and 3 in use it returns 2.
    for (int n = 1;; ++n) {
        std::string name = Format("新規プロジェクト%d"_sj, n);
        if (!ProjectNameTaken(projects, name))
            return name;
    }
}

std::string CheckWizardProjectName(const ProjectTable& projects, std::string_view name)
{
    if (name.empty())
        return "プロジェクト名は必須です。"_sj;
    if (ProjectNameTaken(projects, name))
        return "プロジェクト名が既に存在します。"_sj;
    return {};
}

std::string CheckWizardListPage(bool folderList, int listMode, const std::string& path)
{
    // A skipped page passes before the path is looked at, so text left in the field does not
    // matter.
    if (listMode == kWizardListSkipped)
        return {};
    if (path.empty())
        return folderList ? "フォルダ名を指定して下さい。"_sj : "ファイル名を指定して下さい。"_sj;
    // A prepared list must exist already, and as the right kind: a folder does not pass for a
    // file, nor a file for a folder.
    if (listMode == kWizardListPrepared) {
        if (folderList)
            return IsDirectory(path) ? std::string() : "指定されたフォルダが存在しません。"_sj;
        return FileExists(path) ? std::string() : "指定されたファイルが存在しません。"_sj;
    }
    // For a new folder list this only tests that the folder is there; it is not created here.
    if (folderList)
        return IsDirectory(path) ? std::string() : "フォルダの作成に失敗しました。"_sj;
    // This must come before the write, which would put an empty file in place of an existing list.
    // It also stops on a folder of that name.
    if (PathExists(path))
        return "指定されたファイルは既に存在します。"_sj;
    // A successful check leaves the file on disk, so a second call with the same path in this mode
    // ends at the test above.
    if (!WriteFileAtomic(path, {}, 0644))
        return SaveFailureText("名簿の新規作成に失敗しました。"_sj, path, errno);
    return {};
}

std::string CheckWizardBodyFile(const std::string& path)
{
    if (path.empty() || FileExists(path))
        return {};
    return "このファイルは無効です。"_sj;
}

WizardSummary MakeWizardSummary(const std::string& name, const std::string& server, const std::string& senderName,
                                const std::string& senderAddress, bool folderList, const std::string& listPath,
                                const std::string& body)
{
    WizardSummary s;
    s.name = Format("プロジェクト名  :%s"_sj, name.c_str());
    s.server = Format("メールサーバー  :%s"_sj, server.c_str());
    // Without a sender name the address stands alone, with no angle brackets.
    s.sender = senderName.empty() ? Format("メール送信元 　 :%s"_sj, senderAddress.c_str())
                                  : Format("メール送信元 　 :%s <%s>"_sj, senderName.c_str(), senderAddress.c_str());
    s.list = Format(folderList ? "名簿フォルダ 　 :%s"_sj : "名簿ファイル 　 :%s"_sj, listPath.c_str());
    s.body = Format("メール本文　　  :%s"_sj, body.c_str());
    return s;
}

} // namespace brl
