// The program's own help window and the page that keeps it inside the help.
#include "addrlist/ui/help_window.h"

#include "core/help_pages.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/paths.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <vector>

namespace brl {

namespace {

QPointer<HelpWindow>& TheWindow()
{
    static QPointer<HelpWindow> window;
    return window;
}

bool UnderAny(const QString& path, const std::vector<QString>& roots)
{
    for (const QString& root : roots)
        if (!root.isEmpty() && (path == root || path.startsWith(root + u'/')))
            return true;
    return false;
}

QString Canonical(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// The help pages hand links and frames to each other; anything else they point to is
// treated as a mail's link is (asked for, or refused), and script never runs.
class HelpWebPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (HelpFolderHolds(url) || url.toString() == u"about:blank")
            return true;
        if (type == NavigationTypeLinkClicked || isMainFrame)
            OpenMailLink(url);
        return false;
    }
    // The help pages open no windows of their own.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

bool HelpFolderHolds(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString program = ToQString(ProgramFolder());
    std::vector<QString> roots;
    for (const char* name : {"help", "helpit", "help.htm", "helpit.htm"})
        roots.push_back(program + u'/' + QLatin1String(name));
    if (const std::string user = GetUserHelpFolder(); !user.empty())
        roots.push_back(ToQString(user));
    std::vector<QString> canonicalRoots;
    for (QString& root : roots) {
        root = QDir::cleanPath(root);
        canonicalRoots.push_back(Canonical(root));
    }
    // As named (so that "../" cannot climb out) and as the file system resolves it (so that a
    // link inside the folder cannot lead out of it).
    const QString path = QDir::cleanPath(url.toLocalFile());
    return UnderAny(path, roots) && UnderAny(Canonical(path), canonicalRoots);
}

HelpWindow::HelpWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral(u"Brelvane Mailer ヘルプ"));
    PrepareWindowForWebViews(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    // The mail views' profile: no script, nothing from the network, local files only from
    // the data and program folders, where the help lives.
    m_view->setPage(new HelpWebPage(MailWebProfile(), m_view));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_view);
    resize(900, 700);
    // A browser's keys for going back and forward.
    const auto onKeys = [this](std::initializer_list<QKeySequence> keys, QWebEnginePage::WebAction action) {
        for (const QKeySequence& key : keys)
            connect(new QShortcut(key, this), &QShortcut::activated, m_view, [this, action] { m_view->triggerPageAction(action); });
    };
    onKeys({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace)}, QWebEnginePage::Back);
    onKeys({QKeySequence(Qt::ALT | Qt::Key_Right)}, QWebEnginePage::Forward);
}

void HelpWindow::BelongTo(QWidget* owner)
{
    if (owner == parentWidget())
        return;
    if (QWidget* previous = parentWidget())
        previous->removeEventFilter(this);
    const QRect place = geometry();
    const bool shown = isVisible();
    setParent(owner, windowFlags() | Qt::Window);
    setGeometry(place);
    if (owner)
        owner->installEventFilter(this);
    if (shown)
        show();
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog closes: the window stays open on its own (or with a modal dialog further
    // out, that still runs) instead of going away with it.
    if (watched == parentWidget() && event->type() == QEvent::Hide && !event->spontaneous()) {
        QWidget* next = nullptr;
        for (QWidget* w = parentWidget()->parentWidget(); w && !next; w = w->parentWidget()) {
            w = w->window();
            if (w->isModal() && w->isVisible())
                next = w;
        }
        BelongTo(next);
    }
    return QWidget::eventFilter(watched, event);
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
    // A window without a parent would wait behind a running modal dialog for it to close.
    window->BelongTo(QApplication::activeModalWidget());
    window->m_pageFile = path;
    window->m_view->load(QUrl::fromLocalFile(ToQString(path)));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace brl
