// The web engine's module: every class of Qt WebEngine the program uses, behind the small
// interface of platform/ui/web_engine_module.h. It links none of the program's code; what it
// needs of the program comes with each view's rules.
#include "platform/ui/web_engine_module.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <cstring>
#include <type_traits>
#include <utility>

namespace brl {
namespace {

// Refuses what the rule does not allow.
class RuleInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    RuleInterceptor(std::function<bool(const QUrl&)> allows, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_allows(std::move(allows))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!m_allows || !m_allows(info.requestUrl()))
            info.block(true);
    }

private:
    const std::function<bool(const QUrl&)> m_allows;
};

// The editor loads the user's own pages from the disk; nothing is fetched from the network.
bool LocalOnly(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == u"file" || scheme == u"data" || scheme == u"about" || scheme == u"blob" || scheme == u"qrc";
}

// The private profile of the mail views and help, made once with the rule of the first.
QWebEngineProfile* MailProfile(const std::function<bool(const QUrl&)>& allows)
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // Off the record: nothing of a shown mail is kept on disk by the engine.
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setUrlRequestInterceptor(new RuleInterceptor(allows, profile));
        QWebEngineSettings* s = profile->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setDefaultTextEncoding(QStringLiteral("Shift_JIS"));
    }
    return profile;
}

QWebEngineProfile* EditorProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // Off the record: nothing of the edited pages is kept on disk by the engine.
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setUrlRequestInterceptor(new RuleInterceptor(LocalOnly, profile));
    }
    return profile;
}

// The web search pane's own profile: pages of the network, no scripts, nothing kept on disk.
QWebEngineProfile* BrowserProfile(QObject* owner)
{
    auto* profile = new QWebEngineProfile(owner);
    profile->setHttpUserAgent(QStringLiteral("Brelvane Mailer"));
    profile->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    profile->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    // A page that declares no charset keeps its bytes (as U+F780 + byte), for the program's
    // own text rule to read them.
    profile->settings()->setDefaultTextEncoding(QStringLiteral("x-user-defined"));
    return profile;
}

// A page that follows the view's rules for navigations and windows.
class RulePage : public QWebEnginePage {
public:
    RulePage(QWebEngineProfile* profile, const WebViewRules& rules, bool noWindows, QObject* parent)
        : QWebEnginePage(profile, parent), m_rules(rules), m_noWindows(noWindows)
    {
        // A link with a target asks for a window. None is ever made: the link is handed on, and
        // the engine drops the window it offered. A window kept for a while may be found again
        // by its target's name and so take the next click on a link with that target.
        if (m_rules.newWindow)
            connect(this, &QWebEnginePage::newWindowRequested, this,
                    [this](QWebEngineNewWindowRequest& request) { m_rules.newWindow(request.requestedUrl()); });
        // A helper that could not even be started is reported with a status outside the
        // engine's own enum (-1), so the status is taken by reference and read as the number
        // it holds: loaded as the enum, whose values end at 3, it would be undefined.
        if (m_rules.helperFailed)
            connect(this, &QWebEnginePage::renderProcessTerminated, this,
                    [this](const RenderProcessTerminationStatus& status, int) {
                        std::underlying_type_t<RenderProcessTerminationStatus> value;
                        std::memcpy(&value, &status, sizeof value);
                        if (value != NormalTerminationStatus)
                            m_rules.helperFailed();
                    });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (m_rules.navigate)
            return m_rules.navigate(url, type == NavigationTypeLinkClicked, isMainFrame);
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType type) override
    {
        return m_noWindows ? nullptr : QWebEnginePage::createWindow(type);
    }

private:
    const WebViewRules m_rules;
    const bool m_noWindows;
};

QWebEnginePage::WebAction PageAction(WebAction action)
{
    switch (action) {
    case WebAction::Back: return QWebEnginePage::Back;
    case WebAction::Forward: return QWebEnginePage::Forward;
    case WebAction::Reload: return QWebEnginePage::Reload;
    case WebAction::Stop: return QWebEnginePage::Stop;
    case WebAction::Copy: return QWebEnginePage::Copy;
    case WebAction::SelectAll: return QWebEnginePage::SelectAll;
    }
    return QWebEnginePage::NoWebAction;
}

class EngineView final : public WebViewEngine {
public:
    EngineView(WebViewKind kind, QWidget* owner, const WebViewRules& rules, WebViewEvents& events)
        : m_view(new QWebEngineView(owner))
    {
        QWebEnginePage* page = nullptr;
        switch (kind) {
        case WebViewKind::Mail:
            page = new RulePage(MailProfile(rules.allows), rules, false, m_view);
            break;
        case WebViewKind::Help:
            page = new RulePage(MailProfile(rules.allows), rules, true, m_view);
            break;
        case WebViewKind::Editor: {
            page = new RulePage(EditorProfile(), rules, false, m_view);
            QWebEngineSettings* s = page->settings();
            // The document's own scripts never run; the editor's commands run in their own world.
            s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
            s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
            s->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
            s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
            s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
            s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
            break;
        }
        case WebViewKind::Browser:
            // The profile outlives the page: the owner deletes the view first.
            page = new RulePage(BrowserProfile(owner), rules, false, m_view);
            break;
        }
        m_view->setPage(page);
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [&events] { events.PageLoadStarted(); });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view,
                         [&events](bool ok) { events.PageLoadFinished(ok); });
        // The owner's own menu where it has one; no view of the program shows the engine's
        // menu, which speaks English.
        m_view->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(m_view, &QWidget::customContextMenuRequested, m_view, [this, owner](const QPoint& at) {
            if (owner->contextMenuPolicy() == Qt::CustomContextMenu)
                emit owner->customContextMenuRequested(m_view->mapTo(owner, at));
        });
    }
    ~EngineView() override { delete m_view; }

    QWidget* Widget() override { return m_view; }
    void Load(const QUrl& url) override { m_view->load(url); }
    void SetHtml(const QString& html, const QUrl& base) override { m_view->setHtml(html, base); }
    QUrl Url() const override { return m_view->url(); }
    void Trigger(WebAction action) override { m_view->page()->triggerAction(PageAction(action)); }
    bool ActionEnabled(WebAction action) const override
    {
        const QAction* a = m_view->page()->action(PageAction(action));
        return a && a->isEnabled();
    }
    QString SelectedText() const override { return m_view->page()->selectedText(); }
    void FindText(const QString& text, std::function<void(bool)> done) override
    {
        if (!done) {
            m_view->page()->findText(text);
            return;
        }
        m_view->page()->findText(text, {}, [done = std::move(done)](const QWebEngineFindTextResult& r) {
            done(r.numberOfMatches() > 0);
        });
    }
    void RunScript(const QString& script, std::function<void(const QVariant&)> done) override
    {
        m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(done));
    }
    void ToHtml(std::function<void(const QString&)> done) override { m_view->page()->toHtml(std::move(done)); }
    // Asking for the page's history makes its contents; nothing is loaded.
    void MakePageNow() override { static_cast<void>(m_view->page()->history()->count()); }

private:
    QPointer<QWebEngineView> m_view;
};

class Module final : public WebEngineModule {
public:
    std::unique_ptr<WebViewEngine> MakeView(WebViewKind kind, QWidget* parent, const WebViewRules& rules,
                                            WebViewEvents& events) override
    {
        return std::make_unique<EngineView>(kind, parent, rules, events);
    }

    int RunCheck() override
    {
        QWebEnginePage page;
        int result = 3;
        QObject::connect(&page, &QWebEnginePage::loadFinished, qApp, [&](bool ok) {
            result = ok ? 0 : 4;
            QCoreApplication::quit();
        });
        QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, qApp, [&] {
            result = 5;
            QCoreApplication::quit();
        });
        page.setHtml(QStringLiteral("<p>check</p>"));
        QCoreApplication::exec();
        return result;
    }
};

} // namespace
} // namespace brl

extern "C" Q_DECL_EXPORT brl::WebEngineModule* BrelvaneWebEngineModule()
{
    // Before the first view, whose Qt Quick then renders into the widget's own image and whose
    // engine composites in software too (see platform/ui/web_view_drawing.h).
    static brl::WebEngineModule* const module = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        static brl::Module made;
        return &made;
    }();
    return module;
}
