// Insertion, dropping and picture loading for the body palettes.
#include "compose/ui/palette_support.h"

#include "compose/ui/edit_edit.h"
#include "compose/ui/html_edit_ctrl.h"
#include "core/sjis.h"
#include "mail/display_pages.h"
#include "platform/codec.h"
#include "platform/fs.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QTextBlock>
#include <QTextCursor>

namespace brl {

bool PaletteTarget::TextEditorShown() const
{
    return textEditor && textEditor->isVisible();
}

bool PaletteTarget::AcceptsText() const
{
    return bodyKind == 0 && TextEditorShown();
}

bool PaletteTarget::AcceptsHtml() const
{
    // The HTML body shown as a page: its source in the text editor takes nothing.
    return bodyKind == 2 && !TextEditorShown() && htmlEditor && htmlEditor->isVisible();
}

void InsertTextAtCaret(QWidget* edit, std::string_view text)
{
    QString shown = ToQString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (auto* editor = qobject_cast<CEditEdit*>(edit))
        editor->insertPlainText(shown);
    else if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->insert(shown);
}

std::string EscapeDocumentText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    brl::AppendHtmlEscaped(out, text);
    return out;
}

bool InsertHtmlAtCaret(CHtmlEditCtrl2* editor, std::string_view html)
{
    if (!editor)
        return false;
    // A document that never had the focus has no selection: the text goes to its end.
    editor->RunScript(QStringLiteral(u"(function(){var s=window.getSelection();"
                                     "if(s&&s.rangeCount===0&&document.body){var r=document.createRange();"
                                     "r.selectNodeContents(document.body);r.collapse(false);s.addRange(r);}"
                                     "return true;})()"));
    if (!Succeeded(editor->InsertHtml(html, false)))
        return false;
    // The body counts as changed, so that the source and the send take the page.
    emit editor->htmlChanged();
    return true;
}

namespace {

// The character position under a point of the edit, moved past an insertion keyword.
void PlaceCaretAt(QWidget* target, QPoint local)
{
    if (auto* editor = qobject_cast<CEditEdit*>(target)) {
        QTextCursor cursor = editor->cursorForPosition(editor->viewport()->mapFrom(editor, local));
        const QTextBlock block = cursor.block();
        const int inBlock = cursor.position() - block.position();
        const int moved = SkipPastInsertionKeyword(inBlock, FromQString(block.text()));
        cursor.setPosition(block.position() + std::min(moved, block.length() - 1));
        editor->setTextCursor(cursor);
    } else if (auto* line = qobject_cast<QLineEdit*>(target)) {
        const int pos = line->cursorPositionAt(local);
        line->setCursorPosition(SkipPastInsertionKeyword(pos, FromQString(line->text())));
        line->deselect();
    }
}

} // namespace

QWidget* DropTextAt(const std::vector<QWidget*>& targets, QPoint globalPos, std::string_view text)
{
    for (QWidget* target : targets) {
        if (!target || !target->isVisible())
            continue;
        const QPoint local = target->mapFromGlobal(globalPos);
        if (!target->rect().contains(local))
            continue;
        PlaceCaretAt(target, local);
        InsertTextAtCaret(target, text);
        target->setFocus();
        return target;
    }
    return nullptr;
}

PictureFileLoader::PictureFileLoader(QObject* parent) : QObject(parent) {}

PictureFileLoader::~PictureFileLoader()
{
    Stop();
}

void PictureFileLoader::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

void PictureFileLoader::Start(std::vector<std::pair<int, std::string>> files, Loaded loaded)
{
    Stop();
    m_stop = false;
    m_running = true;
    const int run = ++m_run;
    m_thread = std::thread([this, run, files = std::move(files), loaded = std::move(loaded)] {
        for (const auto& [index, path] : files) {
            if (m_stop.load())
                break;
            const std::int64_t size = GetFileSize(path);
            std::string bytes;
            if (size <= 0 || size > kMaxPictureBytes || !ReadWholeFile(path, bytes))
                continue;
            QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
            // Widgets change on the UI thread only. A file read by a run that was stopped and
            // replaced (the palette rebuilt its buttons) is dropped: its index names an old button.
            QMetaObject::invokeMethod(
                this,
                [this, run, loaded, index = index, data] {
                    if (run == m_run)
                        loaded(index, data);
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                if (run != m_run)
                    return;
                m_running = false;
                if (m_thread.joinable())
                    m_thread.join();
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

} // namespace brl
