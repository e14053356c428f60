// The settings dialog of the window tests run as a user adds a mail server: one server entry
// typed into the server page, then OK.
#pragma once

#include "app/ui/server_page.h"
#include "app/ui/settings_dialog.h"

#include <QLineEdit>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

namespace brl::test {

// The runner for MainWindowSend::SetSettingsDialogRunner: a server entry named `ident` with the
// sender address `mail` and the SMTP server 127.0.0.1 on `port`.
inline std::function<int(CSetupDlg&)> AddServerAndOk(const QString& ident, const QString& mail, int port)
{
    return [=](CSetupDlg& dlg) {
        EXPECT_TRUE(dlg.SelectPage(kPageServer));
        auto* page = static_cast<CSetMail*>(dlg.Page(kPageServer));
        page->OnNew();
        auto type = [page](int id, const QString& text) { page->ControlAs<QLineEdit>(id)->setText(text); };
        type(CSetMail::kIdIdent, ident);
        type(CSetMail::kIdName, QStringLiteral(u"配信担当"));
        type(CSetMail::kIdMail, mail);
        type(CSetMail::kIdSmtpServer, QStringLiteral("127.0.0.1"));
        type(CSetMail::kIdSmtpPort, QString::number(port));
        dlg.accept();
        return dlg.result();
    };
}

} // namespace brl::test
