// Opening saved attachments safely.
#include "mail/ui/attachment_open.h"

#include "controls/ui/desktop_open.h"
#include "core/file_helpers.h"
#include "mail/runnable_attachment.h"
#include "mail/view_folders.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QString>
#include <QUrl>

namespace brl {

bool OpenAttachmentFile(const std::string& path)
{
    if (!FileExists(path)) {
        ShowMessage("このファイルは今は存在しません"_sj, MB_ICONWARNING);
        return false;
    }
    // A received file is never run: the user may still save it and look at it first.
    if (IsRunnableAttachment(path)) {
        ShowMessage(Format("%s\n\n%s", "このファイルは実行できるファイルのため開きません。保存してから確認してください。"_sj,
                           GetFileNameFromPath(path).c_str()),
                    MB_ICONWARNING);
        return false;
    }
    // The program the file goes to may start slowly and read it long after the view moved on.
    KeepOpenedFile(path);
    OpenUrlWithDesktop(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(path))));
    return true;
}

} // namespace brl
