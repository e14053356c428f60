// The program's own window for help pages, used when the desktop cannot open them: one
// window, reused, whose page follows frames and links inside the help folders and nothing else,
// usable beside the modal dialog it was opened from, with a browser's keys for back and forward.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <string>

class QUrl;
class QWebEngineView;

namespace brl {

// Whether `url` is a page of the help: a file in the user's help folder or in the installed
// help ("help.htm", "helpit.htm", the folders "help" and "helpit" of the program folder),
// both as named and once its links are followed.
bool HelpFolderHolds(const QUrl& url);

// Profile section and keys of the size and place the user gave the help window last.
inline constexpr const char* kHelpProfileSection = "Help";
inline constexpr const char* kHelpProfileLeft = "Left";
inline constexpr const char* kHelpProfileTop = "Top";
inline constexpr const char* kHelpProfileWidth = "Width";
inline constexpr const char* kHelpProfileHeight = "Height";

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // The one help window, made on first use; shows `path` (a CP932 path) and comes to the front.
    // Opened while a modal window runs, it belongs to the innermost modal window open, now and
    // whenever that window closes, so that no modal window blocks it. It opens where the user
    // had it last, in this run or one before (brought onto the screen when that place is off
    // the screens now attached), else beside the dialog without covering its buttons.
    static HelpWindow* ShowPage(const std::string& path);
    // The window when one was made, else nullptr.
    static HelpWindow* Instance();

    QWebEngineView* View() const { return m_view; }
    // The page file shown last.
    const std::string& PageFile() const { return m_pageFile; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Farther than a window manager shifts a window it maps: moved by the user.
    static constexpr int kUserMoveLeast = 60;

    HelpWindow();
    // Puts the window where the user had it (kept in the profile), else beside `dialog` (the
    // modal dialog it is opened from) where the screen has room, else over the part of the
    // dialog away from its buttons.
    void PlaceFor(QWidget* dialog);
    // Makes `owner` (a modal dialog, or none) the window's owner: the window system keeps it
    // usable while `owner` runs modal.
    void BelongTo(QWidget* owner);
    QPointer<QWidget> m_owner;
    QWebEngineView* m_view = nullptr;
    std::string m_pageFile;
    QRect m_placed;   // where the window was put when it was opened
};

} // namespace brl
