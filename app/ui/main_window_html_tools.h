// The HTML body tool bar of the main window (commands 6200-6218 and the font list 6221), which
// decorates the HTML body in its editor or rewrites the page's BODY tag, and the printing of
// the body (command 1823 of the body editor's menu).
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

class CMain;
class CHtmlBody;
class CMarqee;
class QPrinter;

namespace brl {

inline constexpr int kCmdHtmlRule = 6200;
inline constexpr int kCmdHtmlBold = 6201;
inline constexpr int kCmdHtmlItalic = 6202;
inline constexpr int kCmdHtmlUnderline = 6203;
inline constexpr int kCmdHtmlLeft = 6204;
inline constexpr int kCmdHtmlCenter = 6205;
inline constexpr int kCmdHtmlRight = 6206;
inline constexpr int kCmdHtmlImage = 6207;
inline constexpr int kCmdHtmlLink = 6208;
inline constexpr int kCmdHtmlLarger = 6209;
inline constexpr int kCmdHtmlSmaller = 6210;
inline constexpr int kCmdHtmlTextColor = 6211;
inline constexpr int kCmdHtmlMarquee = 6212;
inline constexpr int kCmdHtmlPageDefaults = 6213;
inline constexpr int kCmdHtmlPageColor = 6214;
inline constexpr int kCmdHtmlBlink = 6215;
inline constexpr int kCmdHtmlBackColor = 6216;
inline constexpr int kCmdHtmlFlash = 6217;
inline constexpr int kCmdHtmlBgSound = 6218;
inline constexpr int kHtmlFontListId = 6221;

// The dialogs the tool bar and the printing open; tests put stand-ins in their place.
struct HtmlToolDialogs {
    // The colour dialog (0x00BBGGRR); nothing when cancelled.
    std::function<std::optional<std::uint32_t>(std::uint32_t initial)> chooseColor;
    // An open-file dialog with a title and Qt filters; the chosen path (CP932), empty when cancelled.
    std::function<std::string(const QString& title, const QString& filters)> chooseFile;
    std::function<bool(CMarqee&)> runMarqee;
    std::function<bool(CHtmlBody&)> runHtmlBody;
    // The print dialog over the printer; false when cancelled.
    std::function<bool(QPrinter&)> runPrintDialog;
    std::function<std::tm()> now;
};

class MainWindowHtmlTools : public QObject {
public:
    explicit MainWindowHtmlTools(CMain& window);

    HtmlToolDialogs& Dialogs() { return m_dialogs; }

    // A command of the tool bar.
    void OnCommand(int id);
    // The user chose a face in the font list.
    void OnFontChosen(const QString& face);
    // Command 1823: the body as text on a printer.
    void OnPrintBody();

private:
    void FontSizeStep(bool up);
    void ChooseEditorColor(bool foreground);
    void PageDefaults();
    void PageColor();
    void FlashObject();
    void OpeningSound();
    // Puts a changed HTML text back into the source editor, the page and the preview.
    void PutHtmlBack(const std::string& html);
    void MarkChanged();

    CMain& m_window;
    HtmlToolDialogs m_dialogs;
};

// Makes the tool bar's part of the window and routes its commands (once, at start-up).
void RegisterHtmlToolCommands(CMain& window);
// The window's tool bar part (null before start-up).
MainWindowHtmlTools* HtmlToolsOf(CMain& window);

} // namespace brl
