// CHtmlEditCtrl2: the WYSIWYG editor of HTML bodies, a web view whose document is in design
// mode. Editing commands keep the numbers of the editing command group the program was
// written for and run as the document's execCommand; the page answers asynchronously, so
// every call waits for its answer in a local event loop with a time-out (UI thread only).
// Texts cross the border as CP932: documents come back as Shift-JIS.
#pragma once

#include "platform/ui/web_view.h"

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brl {

// Result codes of the editor's operations (the COM values the callers test).
using EditResult = std::int32_t;
inline constexpr EditResult kSOk = 0;
inline constexpr EditResult kSFalse = 1;
inline constexpr EditResult kEFail = static_cast<EditResult>(0x80004005u);
inline constexpr EditResult kENoInterface = static_cast<EditResult>(0x80004002u);
inline constexpr EditResult kEPointer = static_cast<EditResult>(0x80004003u);
inline constexpr EditResult kEOutOfMemory = static_cast<EditResult>(0x8007000Eu);
inline bool Succeeded(EditResult r) { return r >= 0; }

// Command status flags.
inline constexpr int kCmdfSupported = 0x1;
inline constexpr int kCmdfEnabled = 0x2;
inline constexpr int kCmdfLatched = 0x4;

// Editing command ids.
inline constexpr int kIdmCopy = 15;
inline constexpr int kIdmCut = 16;
inline constexpr int kIdmDelete = 17;
inline constexpr int kIdmFontName = 18;
inline constexpr int kIdmFontSize = 19;
inline constexpr int kIdmPaste = 26;
inline constexpr int kIdmRedo = 29;
inline constexpr int kIdmSelectAll = 31;
inline constexpr int kIdmUndo = 43;
inline constexpr int kIdmJustifyFull = 50;
inline constexpr int kIdmBackColor = 51;
inline constexpr int kIdmBold = 52;
inline constexpr int kIdmForeColor = 55;
inline constexpr int kIdmItalic = 56;
inline constexpr int kIdmJustifyCenter = 57;
inline constexpr int kIdmJustifyLeft = 59;
inline constexpr int kIdmJustifyRight = 60;
inline constexpr int kIdmUnderline = 63;
inline constexpr int kIdmFind = 67;
inline constexpr int kIdmStrikeThrough = 91;
inline constexpr int kIdmHyperlink = 2124;
inline constexpr int kIdmUnlink = 2125;
inline constexpr int kIdmHorizontalLine = 2150;
inline constexpr int kIdmImage = 2168;
inline constexpr int kIdmOrderList = 2184;
inline constexpr int kIdmUnorderList = 2185;
inline constexpr int kIdmIndent = 2186;
inline constexpr int kIdmOutdent = 2187;
inline constexpr int kIdmRemoveFormat = 2230;
inline constexpr int kIdmSubscript = 2247;
inline constexpr int kIdmSuperscript = 2248;

// The document command behind an id ("bold" ...); empty for an id the editor lacks.
const char* EditCommandName(int id);

// Time an editor call waits for the page before it gives up with kEFail.
inline constexpr int kHtmlEditTimeoutMs = 10000;

} // namespace brl

class CHtmlEditCtrl2 : public brl::WebView {
    Q_OBJECT
public:
    explicit CHtmlEditCtrl2(QWidget* parent = nullptr);
    ~CHtmlEditCtrl2() override;

    // ---- the document ----
    // Navigates to a file (CP932 path) and waits until it is loaded; false on failure or
    // time-out. The owner then switches design mode on.
    bool LoadFile(const std::string& path, int timeoutMs = brl::kHtmlEditTimeoutMs);
    brl::EditResult SetDesignMode(bool on);
    bool IsDesignMode();
    brl::EditResult NewDocument();
    // The document's HTML as Shift-JIS; characters Shift-JIS lacks become character references.
    brl::EditResult GetDocumentHTML(std::string& text, bool clearDirty = false);
    // True when the document changed since it was loaded or read with clearDirty.
    bool IsDirty();
    bool HasDocument() const { return m_hasDocument; }

    // ---- commands ----
    // Runs a command when its status has all `required` flags. A value is given as text or
    // number; `out` receives a read value (text converted to CP932, numbers as decimal text).
    brl::EditResult ExecCommand(int id, const std::optional<std::string>& value = std::nullopt,
                                std::string* out = nullptr, int required = brl::kCmdfSupported | brl::kCmdfEnabled);
    int QueryStatus(int id);
    brl::EditResult InsertHtml(std::string_view html, bool select = false);
    // Inserts HTML at the selection exactly as given, through the document's nodes (at the end
    // of the body without a selection): the editing command drops elements it takes for having
    // no effect, such as BLINK. The insertion is not on the undo stack.
    brl::EditResult InsertHtmlExact(std::string_view html);
    // The selection as plain text (CP932); empty when nothing is selected.
    std::string SelectedText();
    bool CanPaste();
    bool CanCopy();
    bool CanUndo();

    brl::EditResult Copy() { return ExecCommand(brl::kIdmCopy); }
    brl::EditResult Cut() { return ExecCommand(brl::kIdmCut); }
    brl::EditResult Delete() { return ExecCommand(brl::kIdmDelete); }
    brl::EditResult Paste() { return ExecCommand(brl::kIdmPaste); }
    brl::EditResult Undo() { return ExecCommand(brl::kIdmUndo); }
    brl::EditResult Bold() { return ExecCommand(brl::kIdmBold); }
    brl::EditResult Italic() { return ExecCommand(brl::kIdmItalic); }
    brl::EditResult Underline() { return ExecCommand(brl::kIdmUnderline); }
    brl::EditResult JustifyLeft() { return ExecCommand(brl::kIdmJustifyLeft); }
    brl::EditResult JustifyCenter() { return ExecCommand(brl::kIdmJustifyCenter); }
    brl::EditResult JustifyRight() { return ExecCommand(brl::kIdmJustifyRight); }
    brl::EditResult SetFontSize(short size);
    brl::EditResult GetFontSize(short& size);
    brl::EditResult SetFontName(const std::string& name);
    brl::EditResult GetFontName(std::string& name);
    brl::EditResult SetForeColor(const std::string& color);
    brl::EditResult GetForeColor(std::int32_t& color);   // 0x00BBGGRR
    brl::EditResult SetBackColor(const std::string& color);
    brl::EditResult GetBackColor(std::int32_t& color);
    // Without a value the editor asks the user for the picture or the link target.
    brl::EditResult InsertImage(const std::optional<std::string>& source = std::nullopt);
    brl::EditResult InsertHyperlink(const std::optional<std::string>& url = std::nullopt);
    brl::EditResult InsertHorizontalLine(const std::optional<std::string>& id = std::nullopt);
    // Asks for a text and searches the document for it.
    brl::EditResult Find();
    bool FindText(const std::string& text);

    // ---- signatures and keys ----
    void SetSignatureFolder(std::string folder) { m_signatureFolder = std::move(folder); }
    // Inserts signature 1-3 as plain text at the caret; nothing for an empty signature.
    bool InsertSignature(int number);
    // The editor's Ctrl keys (U, D, P, C, T, J, K, L, N, H); true when the key was taken.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);

    brl::EditResult LastResult() const { return m_lastResult; }

    // Runs a script in the page and waits for its value; false on time-out or without a page.
    bool RunScript(const QString& script, QVariant* result = nullptr, int timeoutMs = brl::kHtmlEditTimeoutMs);

signals:
    // Message 20345 to the main window (code 9: start a new text or HTML body).
    void deferredAction(int code, int value);
    // The document was changed by the editor itself (a signature went in).
    void htmlChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool DocumentReady();
    bool WaitForLoad(int timeoutMs);
    void WatchFocusProxy();
    brl::EditResult ReadCommandValue(const char* name, QVariant& value);

    bool m_hasDocument = false;
    bool m_loading = false;
    bool m_lastLoadOk = false;
    brl::EditResult m_lastResult = brl::kEFail;
    QPointer<QObject> m_watched; // the engine replaces its focus proxy on reloads
    std::string m_signatureFolder;
};
