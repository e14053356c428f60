// The web view around the engine's, and the loading of the engine's module.
#include "platform/ui/web_view.h"

#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QLabel>
#include <QResizeEvent>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace brl {

// Loads the web engine's module once per process and wraps the view it makes in a plain widget.
// The WebView constructor settles which of two states holds for the widget's life: with the
// module, m_engine is set and m_shown is the engine's widget; without it, m_engine stays null and
// m_shown is a label with the reason. Calls go on to m_engine when there is one and otherwise give
// an empty result. Page events travel the other way, through the private WebViewEvents base, and
// leave as Qt signals.
std::string WebEngineModulePath()
{
    if (const char* named = std::getenv("BRELVANE_WEB_MODULE"); named && *named)
        return FromSystemPath(named);
    return JoinPath(ParentPath(ExecutablePath()), "brelvane_web.so");
}

WebEngineModule* LoadWebEngineModule(std::string* why)
{
    struct Loaded {
        WebEngineModule* module = nullptr;
        std::string failure;
    };
    // A function-local static is initialised once, even when threads race to it. A failure is kept
    // as well: later calls get the same message and dlopen is not tried again.
    static const Loaded loaded = [] {
        Loaded result;
        const std::string path = WebEngineModulePath();
        // Never closed: the engine's threads run to the end of the process.
        void* handle = ::dlopen(ToSystemPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
        const auto entry =
            handle ? reinterpret_cast<WebEngineModuleEntry>(::dlsym(handle, kWebEngineModuleEntry)) : nullptr;
        if (entry)
            result.module = entry();
        // Covers a file that did not load, a missing entry and an entry that returned null. In the
        // last case dlerror may have nothing to report, and the cause is then shown as "?".
        if (!result.module) {
            const char* error = ::dlerror();
            result.failure = Format("Webエンジン(Qt WebEngine)の部品 %s を読み込めないため、ページを表示できません。\n原因: %s"_sj,
                                    path.c_str(), error ? Utf8ToCp932(error).c_str() : "?");
            // The stored message is CP932 for the callers, so it is turned back into UTF-8 for
            // stderr.
            std::fprintf(stderr, "%s\n", Cp932ToUtf8(result.failure).c_str());
            std::fflush(stderr);
        }
        return result;
    }();
    if (why)
        *why = loaded.failure;
    return loaded.module;
}

WebView::WebView(WebViewKind kind, const WebViewRules& rules, QWidget* parent) : QWidget(parent)
{
    std::string why;
    if (WebEngineModule* module = LoadWebEngineModule(&why)) {
        m_engine = module->MakeView(kind, this, rules, *this);
        m_shown = m_engine->Widget();
        setFocusProxy(m_shown);
    } else {
        auto* notice = new QLabel(ToQString(why), this);
        notice->setWordWrap(true);
        notice->setAlignment(Qt::AlignCenter);
        notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_shown = notice;
    }
    // No layout manages the child: its size is set by hand here and again in resizeEvent.
    m_shown->setGeometry(rect());
}

WebView::~WebView()
{
    // The engine's view goes while this one is still whole: its page may still report.
    m_engine.reset();
}

void WebView::resizeEvent(QResizeEvent* event)
{
    m_shown->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

void WebView::load(const QUrl& url)
{
    if (m_engine)
        m_engine->Load(url);
}

void WebView::setHtml(const QString& html, const QUrl& base)
{
    if (m_engine)
        m_engine->SetHtml(html, base);
}

QUrl WebView::url() const
{
    return m_engine ? m_engine->Url() : QUrl();
}

void WebView::Trigger(WebAction action)
{
    if (m_engine)
        m_engine->Trigger(action);
}

bool WebView::ActionEnabled(WebAction action) const
{
    return m_engine && m_engine->ActionEnabled(action);
}

QString WebView::SelectedText() const
{
    return m_engine ? m_engine->SelectedText() : QString();
}

void WebView::FindInPage(const QString& text, std::function<void(bool)> done)
{
    // Without the engine the callback still runs, before this call returns, so a caller waiting
    // for an answer gets one. The same holds for RunPageScript and ToHtml.
    if (m_engine)
        m_engine->FindText(text, std::move(done));
    else if (done)
        done(false);
}

void WebView::RunPageScript(const QString& script, std::function<void(const QVariant&)> done)
{
    if (m_engine)
        m_engine->RunScript(script, std::move(done));
    else if (done)
        done(QVariant());
}

void WebView::ToHtml(std::function<void(const QString&)> done)
{
    if (m_engine)
        m_engine->ToHtml(std::move(done));
    else if (done)
        done(QString());
}

void WebView::MakePageNow()
{
    if (m_engine)
        m_engine->MakePageNow();
}

QWidget* WebView::EngineWidget() const
{
    // m_shown alone would not do: without the module it is the notice label, not an engine view.
    return m_engine ? m_shown : nullptr;
}

void WebView::PageLoadStarted()
{
    emit loadStarted();
}

void WebView::PageLoadFinished(bool ok)
{
    emit loadFinished(ok);
}

} // namespace brl
