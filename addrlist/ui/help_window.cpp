// The program's own help window.
#include "addrlist/ui/help_window.h"

#include "mail/ui/mail_web_view.h"

#include <QPointer>
#include <QVBoxLayout>

namespace brl {

namespace {

QPointer<HelpWindow>& TheWindow()
{
    static QPointer<HelpWindow> window;
    return window;
}

} // namespace

HelpWindow::HelpWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral(u"Brelvane Mailer ヘルプ"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new MailWebView(this);
    layout->addWidget(m_view);
    resize(900, 700);
}

HelpWindow* HelpWindow::Instance()
{
    return TheWindow().data();
}

HelpWindow* HelpWindow::ShowPage(const std::string& path)
{
    if (!TheWindow())
        TheWindow() = new HelpWindow;
    HelpWindow* window = TheWindow().data();
    window->m_view->ShowPageFile(path);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace brl
