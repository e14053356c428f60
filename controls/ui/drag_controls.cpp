// Drop answers and routing of the list and edit controls.
#include "controls/ui/drag_controls.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

namespace brl {

namespace {
// One set of handlers serves all the controls. Its functions are empty until SetMainDropHandlers
// is called, so each is tested before use.
MainDropHandlers& Handlers()
{
    static MainDropHandlers handlers;
    return handlers;
}

Qt::DropAction ToDropAction(int effect)
{
    return effect == kDropEffectMove ? Qt::MoveAction : effect == kDropEffectCopy ? Qt::CopyAction : Qt::IgnoreAction;
}
} // namespace

// Replaces both handlers together; one left empty in the argument is switched off.
void SetMainDropHandlers(MainDropHandlers handlers)
{
    Handlers() = std::move(handlers);
}

const MainDropHandlers& GetMainDropHandlers()
{
    return Handlers();
}

// One local file is enough: a drop mixing files and web links counts as files, while one of web
// links alone does not.
bool HasDroppedFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

std::vector<std::string> DroppedFileNames(const QMimeData* data)
{
    std::vector<std::string> names;
    if (!data)
        return names;
    // Links that are not local, and names that come out empty, are skipped, so the result can be
    // shorter than the drop's list.
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        std::string name = FromQString(url.toLocalFile());
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace brl

CDragList::CDragList(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    // The view measures one row and uses its height for the rest, so the rows must be equally
    // high.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // Scrolling a list makes it the focused control.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { setFocus(); });
    // actionTriggered comes from the user's scrolling, not from setValue, so scrolling by code
    // leaves the focus where it is.
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { setFocus(); });
}

void CDragList::RegisterDropTarget()
{
    m_registered = true;
    setAcceptDrops(true);
    // In a scroll area the mouse is over the viewport, which receives the drag events and passes
    // them on to the view.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
}

void CDragList::RevokeDropTarget()
{
    m_registered = false;
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
}

// Serves both entering and moving, so the effect is worked out again on each move and follows
// Shift being pressed or released during the drag.
void CDragList::Answer(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    int effect = m_registered ? brl::ListDropEffect(brl::HasDroppedFiles(data), data && data->hasText(),
                                                    event->modifiers() & Qt::ShiftModifier)
                              : brl::kDropEffectNone;
    if (effect == brl::kDropEffectNone) {
        event->ignore();
        return;
    }
    // The action is set first and then taken with accept(); acceptProposedAction() would put the
    // source's proposed action back.
    event->setDropAction(brl::ToDropAction(effect));
    event->accept();
}

void CDragList::dragEnterEvent(QDragEnterEvent* event)
{
    Answer(event);
}

void CDragList::dragMoveEvent(QDragMoveEvent* event)
{
    Answer(event);
}

void CDragList::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    const QPoint at = event->position().toPoint();
    const bool files = brl::HasDroppedFiles(data);
    // Files take precedence: a drop carrying both files and text goes down the file branch, and
    // its text is not read.
    if (!m_registered || (!files && !(data && data->hasText()))) {
        event->ignore();
        return;
    }
    const brl::MainDropHandlers& main = brl::GetMainDropHandlers();
    if (files) {
        // Shift is read once, at the moment of the drop, so all files of one drop share the same
        // effect.
        int effect = brl::ListDropEffect(true, false, event->modifiers() & Qt::ShiftModifier);
        brl::RouteDroppedFiles(brl::DroppedFileNames(data), [&](const std::string& name) {
            // The list's own callback takes the place of the main window's handler. With neither
            // set the result is 0, which stops the routing.
            if (m_dropCallback)
                return m_dropCallback(name, this, effect, at.x(), at.y());
            return main.listDrop ? main.listDrop(name, this, 0, effect, at.x(), at.y()) : 0;
        });
        event->setDropAction(effect == brl::kDropEffectMove ? Qt::MoveAction : Qt::CopyAction);
    } else {
        std::string text = brl::FromQString(data->text());
        // Text goes to the main window even when the list has its own callback. It is passed as a
        // copy whatever Shift says, and the handler's result is not used.
        if (main.listDrop)
            main.listDrop(text, this, 1, brl::kDropEffectCopy, at.x(), at.y());
        event->setDropAction(Qt::CopyAction);
    }
    event->accept();
}

void EditDropTarget::Answer(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    // The effect only decides between yes and no here; an accepted drag is shown as a copy.
    int effect = brl::EditDropEffect(brl::HasDroppedFiles(data), data && data->hasText());
    if (effect == brl::kDropEffectNone) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool EditDropTarget::Drop(QWidget* edit, QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!brl::HasDroppedFiles(data)) {
        // Text is accepted by the drag but not taken in.
        event->ignore();
        return false;
    }
    std::vector<std::string> names = brl::DroppedFileNames(data);
    const int id = brl::GetControlId(edit);
    const brl::MainDropHandlers& main = brl::GetMainDropHandlers();
    // Files dropped on an edit with another id are still accepted and give true, but are handed to
    // nobody.
    if (brl::IsFileDropEditId(id) && main.dropFile) {
        for (const std::string& name : names)
            main.dropFile(id, name);
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

CDragEdit::CDragEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(true);
}

void CDragEdit::dragEnterEvent(QDragEnterEvent* event)
{
    EditDropTarget::Answer(event);
}

void CDragEdit::dragMoveEvent(QDragMoveEvent* event)
{
    EditDropTarget::Answer(event);
}

// QLineEdit's own drop handling is not called, so Qt inserts neither dropped text nor a file's
// address into the edit.
void CDragEdit::dropEvent(QDropEvent* event)
{
    EditDropTarget::Drop(this, event);
}

CDragTextEdit::CDragTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setAcceptDrops(true);
    // The text area is a viewport of its own, so it has to accept drops as well as the edit around
    // it.
    viewport()->setAcceptDrops(true);
}

void CDragTextEdit::dragEnterEvent(QDragEnterEvent* event)
{
    EditDropTarget::Answer(event);
}

void CDragTextEdit::dragMoveEvent(QDragMoveEvent* event)
{
    EditDropTarget::Answer(event);
}

void CDragTextEdit::dropEvent(QDropEvent* event)
{
    EditDropTarget::Drop(this, event);
}
