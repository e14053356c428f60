// List and edit controls that take dropped files and text and hand each dropped item to
// the main window (or to the list's own drop callback).
#pragma once

#include "controls/drop_routing.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>

#include <functional>
#include <string>
#include <vector>

class QMimeData;
class QDropEvent;
class QDragMoveEvent;

namespace brl {

// The main window's handlers of drops. Texts and file names are CP932.
struct MainDropHandlers {
    // A file (isText 0) or a text (isText 1) dropped on a list, with the drop effect and the
    // point in the list's viewport; a result of 0 stops a file drop.
    std::function<int(const std::string& item, QWidget* list, int isText, int effect, int x, int y)> listDrop;
    // A file dropped on one of the main window's edits.
    std::function<void(int controlId, const std::string& file)> dropFile;
};
void SetMainDropHandlers(MainDropHandlers handlers);
const MainDropHandlers& GetMainDropHandlers();

// The local files of a drop, as CP932 paths, in the order of the drop.
std::vector<std::string> DroppedFileNames(const QMimeData* data);
bool HasDroppedFiles(const QMimeData* data);

} // namespace brl

class CDragList : public QTreeView {
    Q_OBJECT
public:
    // Called for each dropped file instead of the main window's handler; 0 stops.
    using DropCallback = std::function<int(const std::string& file, CDragList* list, int effect, int x, int y)>;

    explicit CDragList(QWidget* parent = nullptr);

    void SetDropCallback(DropCallback callback) { m_dropCallback = std::move(callback); }
    // Drops are taken only while the list is registered as a drop target.
    void RegisterDropTarget();
    void RevokeDropTarget();
    bool IsDropTarget() const { return m_registered; }

    // Two words the list's users manage.
    int m_dragItem = -1;
    int m_dragState = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Answer(QDragMoveEvent* event);

    DropCallback m_dropCallback;
    bool m_registered = false;
};

// Drop handling shared by the single-line and the multi-line edit.
class EditDropTarget {
public:
    static void Answer(QDragMoveEvent* event);
    // Hands dropped files to the main window when the edit's id is one of its drop edits.
    // Returns true when files were read.
    static bool Drop(QWidget* edit, QDropEvent* event);
};

class CDragEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CDragEdit(QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The multi-line form, base of the body editors.
class CDragTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CDragTextEdit(QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
