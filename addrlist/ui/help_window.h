// The program's own window for help pages, used when the desktop cannot open them: one
// window, reused, whose page follows frames and links inside the help folders and nothing else,
// usable beside the modal dialog it was opened from, with a browser's keys for back and forward.
#pragma once

#include <QWidget>

#include <string>

class QUrl;
class QWebEngineView;

namespace brl {

// Whether `url` is a page of the help: a file in the user's help folder or in the installed
// help ("help.htm", "helpit.htm", the folders "help" and "helpit" of the program folder),
// both as named and once its links are followed.
bool HelpFolderHolds(const QUrl& url);

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // The one help window, made on first use; shows `path` (a CP932 path) and comes to the front.
    // Opened while a modal dialog runs, it belongs to that dialog until the dialog closes, so
    // that the dialog does not block it.
    static HelpWindow* ShowPage(const std::string& path);
    // The window when one was made, else nullptr.
    static HelpWindow* Instance();

    QWebEngineView* View() const { return m_view; }
    // The page file shown last.
    const std::string& PageFile() const { return m_pageFile; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HelpWindow();
    // Makes `owner` (a modal dialog, or none) the window's parent, keeping its place and size.
    void BelongTo(QWidget* owner);
    QWebEngineView* m_view = nullptr;
    std::string m_pageFile;
};

} // namespace brl
