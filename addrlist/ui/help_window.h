// The program's own window for help pages, used when the desktop cannot open them: one
// window, reused, whose page follows frames and links inside the help folders and nothing else,
// usable beside the modal dialog it was opened from, with a browser's keys for back and forward.
#pragma once

#include "platform/ui/web_view.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QUrl;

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

// The least size of help's frame at which a page still reads: help takes room beside or over
// its dialog only when that room holds this much.
inline constexpr QSize kLeastHelpSize(360, 300);
// The room help leaves between itself and a dialog's controls.
inline constexpr int kHelpGap = 6;

// What help keeps clear of when it is asked for from a dialog (screen coordinates): the
// dialog's frame (with a modal window that came up over it), every control the user works in
// it, and its buttons among them.
struct HelpKeepClear {
    QRect dialog;
    std::vector<QRect> controls;
    std::vector<QRect> buttons;
};
// The frames and the shown controls of `windows`.
HelpKeepClear HelpKeepClearOf(const std::vector<QWidget*>& windows);
// Where help's frame goes for a dialog, at most `most` in size, on `screen` (its free area):
// beside the dialog where the screen has room for a readable page, taking that room; else over
// the dialog where it has no controls; else clear of its buttons, over the fewest controls;
// else, where every readable place meets a button, at the least size over the fewest buttons.
QRect PlaceHelpBeside(const HelpKeepClear& clear, const QRect& screen, QSize most);
// Whether a frame lies over any control of `clear`.
bool HelpCovers(const QRect& frame, const HelpKeepClear& clear);

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // The one help window, made on first use; shows `path` (a CP932 path) and comes to the front.
    // `from` is the window help was asked from (the active modal window when none is given).
    // Opened while a modal window runs, it belongs to the innermost modal window open, now and
    // whenever that window closes, so that no modal window blocks it; asked from a modeless
    // dialog, it belongs to that dialog. It opens where the user had it last, in this run or one
    // before (brought onto the screen when that place is off the screens now attached), unless
    // that place lies over the controls of the dialog it is asked from; else beside the dialog,
    // sized to the room there, without covering its controls where it can and never its buttons.
    // Asked from the main window, it comes back where the user had it, else goes beside the
    // main window by the same rules. Already open, it moves off the controls of the dialog it is
    // asked from, and of the one it goes back to. Left open without a modal owner, it goes to a
    // modal window that comes up, and off its controls.
    static HelpWindow* ShowPage(const std::string& path, QWidget* from = nullptr);
    // The window when one was made, else nullptr.
    static HelpWindow* Instance();

    brl::WebView* View() const { return m_view; }
    // The page file shown last.
    const std::string& PageFile() const { return m_pageFile; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Farther than a window manager shifts a window it maps: moved by the user.
    static constexpr int kUserMoveLeast = 60;
    // More than a size rounds by at a fractional scale: sized by the user.
    static constexpr int kUserSizeLeast = 3;

    HelpWindow();
    // Puts the window where the user had it (kept in the profile) when that lies over none of
    // the controls of `windows` (the window it is asked from first) or `usersPlaceStays`, else
    // beside them.
    void PlaceFor(const std::vector<QWidget*>& windows, bool usersPlaceStays);
    // Moves the open window beside `windows` when it lies over one of their controls.
    void KeepOffControlsOf(const std::vector<QWidget*>& windows);
    // Puts the window's frame at `frame`, its client inside by `margins` (the frame the window
    // manager is thought to give it), and again by the real frame once it is known (FitFrame).
    void PutFrame(const QRect& frame, const QMargins& margins);
    void FitFrame();
    // Keeps the window's size and place in the profile when the user changed them.
    void KeepUsersPlace();
    // Makes `owner` (a modal dialog, or none) the window's owner: the window system keeps it
    // usable while `owner` runs modal. None clears what names an owner that is gone.
    void BelongTo(QWidget* owner);
    QPointer<QWidget> m_owner;
    brl::WebView* m_view = nullptr;
    std::string m_pageFile;
    QRect m_placed;   // where the window was put when it was opened
    std::optional<QRect> m_frame;   // the frame placed for it, until the window manager framed it
};

} // namespace brl
