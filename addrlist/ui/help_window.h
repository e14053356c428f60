// The program's own window for help pages, used when the desktop cannot open them (no URL
// launcher): one window, reused, showing the page in the program's restricted web view.
#pragma once

#include <QWidget>

#include <string>

namespace brl {

class MailWebView;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // The one help window, made on first use; shows `path` (a CP932 path) and comes to the front.
    static HelpWindow* ShowPage(const std::string& path);
    // The window when one was made, else nullptr.
    static HelpWindow* Instance();

    MailWebView* View() const { return m_view; }

private:
    HelpWindow();
    MailWebView* m_view = nullptr;
};

} // namespace brl
