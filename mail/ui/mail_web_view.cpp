// The mail web view and its private, local-only profile.
#include "mail/ui/mail_web_view.h"

#include "controls/ui/desktop_open.h"
#include "core/file_helpers.h"
#include "mail/ui/attachment_open.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <map>
#include <mutex>
#include <utility>

namespace brl {
namespace {

// Folders of pages being shown, counted per view that shows one.
std::mutex g_foldersMutex;
std::map<QString, int> g_shownFolders;

std::function<void()>& RenderProcessFailureHandler()
{
    static std::function<void()> handler;
    return handler;
}

QString CanonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

bool Inside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// A saved attachment: a file right inside one of the data folder's "Attf" folders (the mail
// store's and the send boxes'), or inside a view's own folder in one, where the display
// pages point the links of a mail.
bool IsSavedAttachment(const QString& canonicalPath)
{
    const std::string data = GetDataFolderPath();
    const QFileInfo info(canonicalPath);
    QDir folder = info.dir();
    const bool inAttf = folder.dirName() == u"Attf" || (folder.cdUp() && folder.dirName() == u"Attf");
    return !data.empty() && info.isFile() && inAttf && Inside(canonicalPath, CanonicalFolder(ToQString(data)));
}

// A link or picture of the page dragged out of the view hands its file to wherever it is
// dropped, which may read it after the view moved on: the file stays for the run. The engine
// makes the drag a child of the view and fills it before it runs; the drag's own event loop
// runs the check queued here.
class DragWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [child = QPointer<QObject>(static_cast<QChildEvent*>(event)->child())] {
                if (auto* drag = qobject_cast<QDrag*>(child.data()); drag && drag->mimeData())
                    for (const QUrl& url : drag->mimeData()->urls())
                        if (url.isLocalFile())
                            KeepOpenedFile(FromSystemPath(url.toLocalFile().toStdString()));
            });
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool MailWebAllows(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"data" || scheme == u"about")
        return true;
    if (scheme != u"file")
        return false;
    const QString path = CanonicalFolder(url.toLocalFile());
    for (const std::string& root : {GetDataFolderPath(), ProgramFolder()})
        if (!root.empty() && Inside(path, CanonicalFolder(ToQString(root))))
            return true;
    std::lock_guard lock(g_foldersMutex);
    for (const auto& [folder, count] : g_shownFolders)
        if (count > 0 && Inside(path, folder))
            return true;
    return false;
}

void OpenMailLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
        // The encoded form shows the address as it is, not as a look-alike.
        const std::string address = url.toEncoded().toStdString();
        if (ShowMessage(Format("%s\n\n%s\n\n%s", "次のアドレスを開きます。"_sj, address.c_str(), "よろしいですか?"_sj),
                        MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            OpenUrlWithDesktop(url);
        return;
    }
    if (scheme != u"file") {
        ShowMessage(Format("%s\n\n%s", "このリンクは開けません。"_sj, url.toEncoded().toStdString().c_str()),
                    MB_ICONWARNING);
        return;
    }
    const QString path = CanonicalFolder(url.toLocalFile());
    if (IsSavedAttachment(path))
        OpenAttachmentFile(FromSystemPath(path.toStdString()));
    else
        ShowMessage(Format("%s\n\n%s", "添付ファイル以外のファイルへのリンクは開きません。"_sj,
                           FromSystemPath(url.toLocalFile().toStdString()).c_str()),
                    MB_ICONWARNING);
}

void SetRenderProcessFailureHandler(std::function<void()> handler)
{
    RenderProcessFailureHandler() = std::move(handler);
}

void TellRenderProcessFailure()
{
    if (RenderProcessFailureHandler())
        RenderProcessFailureHandler()();
}

namespace {

// Link clicks leave the view, and only through OpenMailLink: nothing a mail links to is run.
WebViewRules MailRules()
{
    WebViewRules rules;
    rules.allows = MailWebAllows;
    rules.navigate = [](const QUrl& url, bool linkClicked, bool mainFrame) {
        if (linkClicked) {
            OpenMailLink(url);
            return false;
        }
        return mainFrame && MailWebAllows(url);
    };
    rules.newWindow = OpenMailLink;
    rules.helperFailed = TellRenderProcessFailure;
    return rules;
}

} // namespace

MailWebView::MailWebView(QWidget* parent) : WebView(WebViewKind::Mail, MailRules(), parent)
{
    if (QWidget* engine = EngineWidget())
        engine->installEventFilter(new DragWatch(this));
    setContextMenuPolicy(Qt::NoContextMenu);
}

MailWebView::~MailWebView()
{
    AllowFolder(QString());
}

void MailWebView::AllowFolder(const QString& folder)
{
    std::lock_guard lock(g_foldersMutex);
    if (!m_allowedFolder.isEmpty())
        if (auto it = g_shownFolders.find(m_allowedFolder); it != g_shownFolders.end() && --it->second <= 0)
            g_shownFolders.erase(it);
    m_allowedFolder = folder;
    if (!folder.isEmpty())
        ++g_shownFolders[folder];
}

void MailWebView::ShowPageFile(const std::string& path)
{
    m_pageFile = path;
    const QString file = ToQString(path);
    AllowFolder(CanonicalFolder(QFileInfo(file).absolutePath()));
    load(QUrl::fromLocalFile(file));
}

} // namespace brl
