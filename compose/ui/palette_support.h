// What the body palettes share: the main window's body controls they insert into, insertion at
// the caret of an edit control or the HTML editor (never through the system clipboard, which
// would lose whatever else the user had copied), dropping a dragged text on the body, subject
// or attachment field, and a loader that reads picture files off the UI thread.
#pragma once

#include "compose/ui/edit_edit.h"
#include "compose/ui/html_edit_ctrl.h"

#include <QByteArray>
#include <QCursor>
#include <QLineEdit>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class CButtonST;
class QWidget;

namespace brl {

// Colour sets of the palettes' buttons.
enum class PaletteButtonLook { Command, Palette, Emoji, Selected };

// The main window's side of the palettes, filled by the main window when it opens one.
struct PaletteTarget {
    int bodyKind = 0;                        // HtmlMode of the body when the palette opened
    bool mobile = false;                     // the body is a mobile mail
    QPointer<CEditEdit> textEditor;          // 6016: text bodies and HTML source
    QPointer<QLineEdit> subject;             // 6013
    QPointer<QLineEdit> attachments;         // 6012
    QPointer<CHtmlEditCtrl2> htmlEditor;
    std::function<void(int id)> postCommand; // a command to the main window
    std::function<void(CButtonST*, PaletteButtonLook)> colorButton;
    QFont font;                              // the main window's font
    QCursor dragCursor = QCursor(Qt::DragCopyCursor);

    bool TextEditorShown() const;
    // Text goes into a text body whose editor is shown; HTML goes into the HTML editor of an
    // HTML body shown as a page (the edit page of the body-mode tab shows one or the other).
    bool AcceptsText() const;
    bool AcceptsHtml() const;
};

// Inserts CP932 text at the caret of a CEditEdit or a QLineEdit, replacing its selection.
void InsertTextAtCaret(QWidget* edit, std::string_view text);
// Text as it stands in a document: the HTML special characters escaped, blanks kept, so that
// the source reads "&lt;NAME&gt;" and a tag keeps its single blanks.
std::string EscapeDocumentText(std::string_view text);
// Inserts HTML at the HTML editor's selection (at the end of the document when it has none).
bool InsertHtmlAtCaret(CHtmlEditCtrl2* editor, std::string_view html);

// Drops `text` at a point of the screen on the first of `targets` that is visible and holds
// the point: its caret goes to the character under the point, past an insertion keyword the
// point falls into, and the text is inserted there. The widget that took it, else null.
QWidget* DropTextAt(const std::vector<QWidget*>& targets, QPoint globalPos, std::string_view text);

// Reads picture files on a worker thread and hands each file's bytes to `loaded` on the UI
// thread. Files larger than kMaxPictureBytes are skipped. Destroying the loader stops the
// worker and waits for it.
class PictureFileLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxPictureBytes = 1024 * 1024;
    using Loaded = std::function<void(int index, const QByteArray& data)>;

    explicit PictureFileLoader(QObject* parent = nullptr);
    ~PictureFileLoader() override;

    // Starts reading (index, CP932 path) pairs; a running load is stopped first.
    void Start(std::vector<std::pair<int, std::string>> files, Loaded loaded);
    void Stop();
    bool IsRunning() const { return m_running.load(); }

signals:
    void finished();

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    int m_run = 0;   // the finish of an earlier run must not end a later one
};

} // namespace brl
