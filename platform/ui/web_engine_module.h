// What the program and the web engine's module ask of each other. The program links no library
// of the engine, whose loading took a tenth of a start's processor time before main(): the
// module holds every class of the engine and is loaded when the first web view is made, after
// the main window's first paint.
#pragma once

#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace brl {

// What a view is for; the module gives each kind its profile and settings.
enum class WebViewKind {
    Mail,    // pages of mail content: no script, local files the rules allow
    Editor,  // the HTML body editor: off the record, local files only, the editor's own script
    Help,    // help pages: no new windows
    Browser, // the web search pane: pages of the network, no script, plug-ins or pictures
};

// The engine's page actions the program asks for.
enum class WebAction { Back, Forward, Reload, Stop, Copy, SelectAll };

// A view's rules, given when it is made. All may be empty.
struct WebViewRules {
    // Whether the page may load `url`; also asked on the engine's own threads. The profile of a
    // kind asks the rule of the first view of that kind made.
    std::function<bool(const QUrl&)> allows;
    // A navigation the page asks for: true lets it happen. `linkClicked` tells a click from a
    // load the page started itself.
    std::function<bool(const QUrl&, bool linkClicked, bool mainFrame)> navigate;
    // A link that asks for a window of its own; no window is ever made.
    std::function<void(const QUrl&)> newWindow;
    // The page's helper process ended abnormally (not when the page was closed).
    std::function<void()> helperFailed;
};

// What the module tells a view of its page.
class WebViewEvents {
public:
    virtual void PageLoadStarted() = 0;
    virtual void PageLoadFinished(bool ok) = 0;

protected:
    ~WebViewEvents() = default;
};

// One view's engine side, made by the module; called on the UI thread only.
class WebViewEngine {
public:
    virtual ~WebViewEngine() = default;
    // The engine's own view: the owner's one child, and its focus proxy.
    virtual QWidget* Widget() = 0;
    virtual void Load(const QUrl& url) = 0;
    virtual void SetHtml(const QString& html, const QUrl& base) = 0;
    virtual QUrl Url() const = 0;
    virtual void Trigger(WebAction action) = 0;
    virtual bool ActionEnabled(WebAction action) const = 0;
    virtual QString SelectedText() const = 0;
    // Marks the next `text` on the page (an empty text clears the marks); `done` gets whether
    // the page holds it.
    virtual void FindText(const QString& text, std::function<void(bool)> done) = 0;
    // Runs `script` in a world of its own, apart from the page's scripts.
    virtual void RunScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
    virtual void ToHtml(std::function<void(const QString&)> done) = 0;
    // Makes the page's contents and starts its renderer now, not in the middle of its first show.
    virtual void MakePageNow() = 0;
};

class WebEngineModule {
public:
    virtual std::unique_ptr<WebViewEngine> MakeView(WebViewKind kind, QWidget* parent, const WebViewRules& rules,
                                                    WebViewEvents& events) = 0;
    // Loads a small page: 0 when it loads, 4 when its load fails, 5 when its helper ends.
    virtual int RunCheck() = 0;

protected:
    ~WebEngineModule() = default;
};

// The module's one entry, looked up by this name.
inline constexpr char kWebEngineModuleEntry[] = "BrelvaneWebEngineModule";
using WebEngineModuleEntry = WebEngineModule* (*)();

// The module, loaded on the first call: the file $BRELVANE_WEB_MODULE names, else
// "brelvane_web.so" beside the executable. Null when it cannot be loaded; `why` then gets a
// message (CP932) naming the file and the cause, which the next calls give again.
WebEngineModule* LoadWebEngineModule(std::string* why = nullptr);

// The module's file, as LoadWebEngineModule looks for it (a CP932 path).
std::string WebEngineModulePath();

} // namespace brl
