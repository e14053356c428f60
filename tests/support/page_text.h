// The text of the page a web view shows, as a test reads it back.
#pragma once

#include "platform/codec.h"
#include "tests/support/event_wait.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <string>

namespace brl::test {

// The page's plain text in the system's encoding, once the page has handed it over.
inline std::string PagePlainText(QWebEngineView* view)
{
    std::string text;
    bool done = false;
    view->page()->toPlainText([&](const QString& t) {
        text = FromQString(t);
        done = true;
    });
    WaitFor([&] { return done; });
    return text;
}

} // namespace brl::test
