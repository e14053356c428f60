// A web view of the program: the engine's view, made by the web engine's module, inside a
// widget of the program's own. Where the module cannot be loaded the view says why in its
// place, and every call on it does nothing.
#pragma once

#include "platform/ui/web_engine_module.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace brl {

class WebView : public QWidget, private WebViewEvents {
    Q_OBJECT
public:
    explicit WebView(WebViewKind kind, const WebViewRules& rules = {}, QWidget* parent = nullptr);
    ~WebView() override;

    void load(const QUrl& url);
    void setHtml(const QString& html, const QUrl& base = {});
    QUrl url() const;
    void Trigger(WebAction action);
    bool ActionEnabled(WebAction action) const;
    QString SelectedText() const;
    void FindInPage(const QString& text, std::function<void(bool)> done = {});
    // `done` gets an invalid value when there is no page.
    void RunPageScript(const QString& script, std::function<void(const QVariant&)> done);
    void ToHtml(std::function<void(const QString&)> done);
    void MakePageNow();
    // The engine's own view, null without the module: what takes the keys is its focus proxy.
    QWidget* EngineWidget() const;

signals:
    void loadStarted();
    void loadFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PageLoadStarted() override;
    void PageLoadFinished(bool ok) override;

    std::unique_ptr<WebViewEngine> m_engine;
    QWidget* m_shown = nullptr; // the engine's view, or the notice in its place
};

} // namespace brl
