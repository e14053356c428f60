// The attachment button's save dialog answered as a user who saves every file: the names it
// lists are kept for the test, and the files go into one folder.
#pragma once

#include "app/ui/main_window.h"
#include "app/ui/main_window_mail_files.h"
#include "platform/codec.h"
#include "store/ui/save_attf.h"

#include <QLineEdit>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace brl::test {

// From now on each save dialog of `window` lists its names into `listed` (UTF-8, as shown) and
// saves all into `folder` (UTF-8).
inline void SaveEveryAttachmentInto(CMain& window, const std::string& folder, std::vector<std::string>& listed)
{
    window.MailFiles()->SetDialogRunner([folder, &listed](CSaveAttf& dialog) {
        listed.clear();
        for (int r = 0; r < dialog.List()->topLevelItemCount(); ++r)
            listed.push_back(dialog.List()->topLevelItem(r)->text(0).toStdString());
        qobject_cast<QLineEdit*>(dialog.Control(CSaveAttf::kIdFolder))->setText(ToQString(Utf8ToCp932(folder)));
        dialog.OnSelectAll();
        dialog.OnOK();
    });
}

} // namespace brl::test
