// The text of the page a web view shows, as a test reads it back, and where its links stand.
#pragma once

#include "platform/codec.h"
#include "platform/ui/web_view.h"
#include "tests/support/event_wait.h"

#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <string>

namespace brl::test {

// The engine's own view of a view of the program (or the engine's view itself); null without one.
inline QWebEngineView* EngineView(QWidget* view)
{
    if (!view)
        return nullptr;
    if (auto* ours = qobject_cast<WebView*>(view))
        return qobject_cast<QWebEngineView*>(ours->EngineWidget());
    return qobject_cast<QWebEngineView*>(view);
}

// The widget that takes a view's keys and clicks: the last of its focus proxies.
inline QWidget* InputTarget(QWidget* view)
{
    while (view->focusProxy())
        view = view->focusProxy();
    return view;
}

// The page's plain text in the system's encoding, once the page has handed it over.
inline std::string PagePlainText(QWidget* view)
{
    // A view the window has yet to make (it makes them after its first paint) shows nothing yet.
    QWebEngineView* engine = EngineView(view);
    if (!engine)
        return {};
    std::string text;
    bool done = false;
    engine->page()->toPlainText([&](const QString& t) {
        text = FromQString(t);
        done = true;
    });
    WaitFor([&] { return done; });
    return text;
}

// Whether the view shows the page file `page` whole: its document is that file, loaded to the
// end. The view's own signals cannot tell: the end of a load the next page cut short may be
// reported after the next page was asked for, and loads the engine merged are reported once.
inline bool ViewShowsPage(QWidget* view, const std::string& page)
{
    QWebEngineView* engine = EngineView(view);
    if (!engine)
        return false;
    QString shown;
    bool done = false;
    engine->page()->runJavaScript(
        QStringLiteral("document.readyState=='complete'?document.URL:''"), QWebEngineScript::ApplicationWorld,
        [&](const QVariant& v) {
            shown = v.toString();
            done = true;
        });
    return WaitFor([&] { return done; }) && !shown.isEmpty() &&
           QUrl(shown).toLocalFile() == QUrl::fromLocalFile(ToQString(page)).toLocalFile();
}

// The text of the page with the text of each of its frames, as the script of the test
// (not the page's, which never runs) reads it; empty until the page has been made.
inline std::string PageAndFramesText(QWidget* view)
{
    QWebEngineView* engine = EngineView(view);
    if (!engine)
        return {};
    std::string text;
    bool done = false;
    engine->page()->runJavaScript(
        QStringLiteral("(function(){var t=document.body?document.body.innerText:'';"
                       "var f=document.getElementsByTagName('frame');for(var i=0;i<f.length;i++){"
                       "var d=f[i].contentDocument;t+='\\n['+f[i].name+']'+(d&&d.body?d.body.innerText:'');}"
                       "return t;})()"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            text = FromQString(v.toString());
            done = true;
        });
    WaitFor([&] { return done; });
    return text;
}

// Whether the page the view shows is complete and has been drawn on the screen since: a page
// takes the mouse from then on (an engine may drop a click that comes before the page's first
// frame). Asked again until it says so.
inline bool PageHasDrawn(QWidget* view)
{
    bool drawn = false;
    bool done = false;
    EngineView(view)->page()->runJavaScript(
        QStringLiteral("(function(){if(document.readyState!='complete')return false;if(window.brlDrawn)return true;"
                       "if(!window.brlAsked){window.brlAsked=true;requestAnimationFrame(function(){"
                       "requestAnimationFrame(function(){window.brlDrawn=true;});});}return false;})()"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            drawn = v.toBool();
            done = true;
        });
    return WaitFor([&] { return done; }) && drawn;
}

// Where the link with `href` stands in the view, in the page or in its frame `frame`: only
// once the page (and the frame) is complete and drawn and the link is what the point shows,
// else none.
inline QVariant LinkPoint(QWidget* view, const QString& frame, const QString& href)
{
    if (!PageHasDrawn(view))
        return {};
    QVariant at;
    bool done = false;
    EngineView(view)->page()->runJavaScript(
        QStringLiteral("(function(){var x=0,y=0,d=document;if(d.readyState!='complete')return null;"
                       "if('%1'){var f=document.getElementsByName('%1')[0];"
                       "if(!f)return null;var fr=f.getBoundingClientRect();x=fr.left;y=fr.top;d=f.contentDocument;"
                       "if(!d||d.readyState!='complete')return null;}"
                       "var a=d&&d.querySelector('a[href=\"%2\"]');if(!a)return null;var r=a.getBoundingClientRect();"
                       "var cx=r.left+r.width/2,cy=r.top+r.height/2,e=d.elementFromPoint(cx,cy);"
                       "if(!e||!a.contains(e))return null;return [x+cx,y+cy];})()")
            .arg(frame, href),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            at = v;
            done = true;
        });
    if (!WaitFor([&] { return done; }) || at.toList().size() != 2)
        return {};
    return at;
}

} // namespace brl::test
