// Drops on the list and edit controls: files in order, Shift for a move, text, refusals.
#include "controls/ui/drag_controls.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Sends drag-enter and drop events to the list and edit controls and compares what reaches
// recording handlers with what was dropped. HandlerScope must be built before a drop and outlive
// it, because the handlers it installs write into its vectors. DragAndDrop then sends the enter
// event and goes on to the drop only if the target accepted. The list takes its events on its
// viewport and only after RegisterDropTarget, while the edits are used without any registration
// and are told apart by control id.
struct Call {
    std::string item;
    int isText;
    int effect;
};

// Both lambdas capture `this`, so the object must stay where it was built; a copy would leave the
// installed handlers writing to the first one. The destructor installs an empty set, so nothing
// can call into a scope that is gone.
struct HandlerScope {
    std::vector<Call> calls;
    std::vector<std::pair<int, std::string>> files;
    // Far above the three files a test drops, so the handler keeps answering 1 unless a test
    // lowers it.
    int stopAfter = 1000;
    HandlerScope()
    {
        brl::MainDropHandlers h;
        h.listDrop = [this](const std::string& item, QWidget*, int isText, int effect, int, int) {
            calls.push_back({item, isText, effect});
            // The size already counts the call just recorded. With stopAfter 2 the first file
            // gives 1 >= 2, false, so 1; the second gives 2 >= 2, so 0.
            return static_cast<int>(calls.size()) >= stopAfter ? 0 : 1;
        };
        h.dropFile = [this](int id, const std::string& file) { files.emplace_back(id, file); };
        brl::SetMainDropHandlers(h);
    }
    ~HandlerScope() { brl::SetMainDropHandlers({}); }
};

// The caller gets ownership; the tests pass it straight to DragAndDrop, which deletes it.
QMimeData* ThreeFiles()
{
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.csv")), QUrl::fromLocalFile(QStringLiteral(u"/tmp/名簿.csv")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/c.eml"))});
    return data;
}

// Sends a drag-enter and a drop; returns the action the target answered to the drag.
Qt::DropAction DragAndDrop(QWidget* target, QMimeData* data, Qt::KeyboardModifiers mods)
{
    const QPoint at(10, 10);
    // Both actions are offered, so the answer depends on the target and the modifier keys, not on
    // what the source allows.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &enter);
    // A refusal is turned into IgnoreAction here, so one return value tells a refused drag from
    // one answered with copy or move.
    Qt::DropAction answer = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
    // A refused drag gets no drop event, so in the refusal tests the empty record follows from the
    // answer to the enter event.
    if (enter.isAccepted()) {
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, mods);
        QApplication::sendEvent(target, &drop);
    }
    // The events only point to the data, so it can go only after both have been delivered. The
    // caller must not touch it afterwards.
    delete data;
    return answer;
}

TEST(DragListTest, ThreeFilesReachTheWindowInOrderAsCopyOrMove)
{
    for (bool shift : {false, true}) {
        // A fresh scope and list for each pass, so calls[0] to calls[2] belong to a single drop.
        HandlerScope scope;
        CDragList list;
        list.RegisterDropTarget();
        Qt::DropAction answer = DragAndDrop(list.viewport(), ThreeFiles(), shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(answer, shift ? Qt::MoveAction : Qt::CopyAction);
        // ASSERT rather than EXPECT, because the lines below index the vector.
        ASSERT_EQ(scope.calls.size(), 3u);
        EXPECT_EQ(scope.calls[0].item, "/tmp/a.csv");
        // The expected name goes through the same conversion helper, so the check does not fix an
        // encoding of its own for the non-ASCII characters.
        EXPECT_EQ(scope.calls[1].item, "/tmp/" + brl::FromQString(QStringLiteral(u"名簿")) + ".csv");
        EXPECT_EQ(scope.calls[2].item, "/tmp/c.eml");
        for (const Call& c : scope.calls) {
            EXPECT_EQ(c.isText, 0);
            EXPECT_EQ(c.effect, shift ? brl::kDropEffectMove : brl::kDropEffectCopy);
        }
    }
}

TEST(DragListTest, HandlerReturningZeroStopsTheDrop)
{
    HandlerScope scope;
    scope.stopAfter = 2;
    CDragList list;
    list.RegisterDropTarget();
    DragAndDrop(list.viewport(), ThreeFiles(), Qt::NoModifier);
    // a.csv is answered 1 and the second file 0, so c.eml is not delivered.
    EXPECT_EQ(scope.calls.size(), 2u);
}

TEST(DragListTest, OwnCallbackReplacesTheWindowHandler)
{
    // The window handler stays installed next to the callback; only then does an empty record show
    // that the callback takes its place instead of being called as well.
    HandlerScope scope;
    CDragList list;
    list.RegisterDropTarget();
    std::vector<std::string> seen;
    list.SetDropCallback([&](const std::string& f, CDragList*, int, int, int) {
        seen.push_back(f);
        return 1;
    });
    DragAndDrop(list.viewport(), ThreeFiles(), Qt::NoModifier);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(scope.calls.empty());
}

TEST(DragListTest, TextGoesOnceAsCopyAndOtherDataIsRefused)
{
    HandlerScope scope;
    CDragList list;
    list.RegisterDropTarget();
    auto* text = new QMimeData;
    text->setText(QStringLiteral(u"山田 <yamada@example.jp>"));
    // Shift is held, yet the answer is a copy: the move that Shift gives for files does not apply
    // to text.
    EXPECT_EQ(DragAndDrop(list.viewport(), text, Qt::ShiftModifier), Qt::CopyAction);
    ASSERT_EQ(scope.calls.size(), 1u);
    EXPECT_EQ(scope.calls[0].isText, 1);
    EXPECT_EQ(scope.calls[0].effect, brl::kDropEffectCopy);
    EXPECT_EQ(scope.calls[0].item, brl::FromQString(QStringLiteral(u"山田 <yamada@example.jp>")));
    auto* other = new QMimeData;
    other->setData(QStringLiteral("application/x-unknown"), "x");
    EXPECT_EQ(DragAndDrop(list.viewport(), other, Qt::NoModifier), Qt::IgnoreAction);
    // Still the one call from the text drop on the same list, so the unknown format added none.
    EXPECT_EQ(scope.calls.size(), 1u);
}

TEST(DragListTest, UnregisteredListTakesNothing)
{
    HandlerScope scope;
    CDragList list;
    EXPECT_EQ(DragAndDrop(list.viewport(), ThreeFiles(), Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_TRUE(scope.calls.empty());
}

TEST(DragEditTest, FilesOnDropEditsGoToTheWindowAlwaysAsCopy)
{
    HandlerScope scope;
    CDragEdit edit;
    // The id decides where files go: with 6003 they reach dropFile, with 6031 in the next test
    // they do not.
    brl::SetControlId(&edit, 6003);
    EXPECT_EQ(DragAndDrop(&edit, ThreeFiles(), Qt::ShiftModifier), Qt::CopyAction);
    ASSERT_EQ(scope.files.size(), 3u);
    EXPECT_EQ(scope.files[0], (std::pair<int, std::string>{6003, "/tmp/a.csv"}));
    // The paths go to the handler only and are not also typed into the field.
    EXPECT_TRUE(edit.text().isEmpty());

    CDragTextEdit body;
    brl::SetControlId(&body, 6016);
    DragAndDrop(body.viewport(), ThreeFiles(), Qt::NoModifier);
    // The scope is shared by both edits: three files from the first plus three from this one.
    EXPECT_EQ(scope.files.size(), 6u);
}

TEST(DragEditTest, OtherEditsReadTheNamesOnlyAndTextIsNotTakenIn)
{
    HandlerScope scope;
    CDragEdit edit;
    brl::SetControlId(&edit, 6031);
    EXPECT_EQ(DragAndDrop(&edit, ThreeFiles(), Qt::NoModifier), Qt::CopyAction);
    EXPECT_TRUE(scope.files.empty());
    auto* text = new QMimeData;
    text->setText(QStringLiteral("dropped"));
    // The answer is a copy although the field stays empty, so an accepted drag does not mean that
    // text was inserted.
    EXPECT_EQ(DragAndDrop(&edit, text, Qt::NoModifier), Qt::CopyAction);
    EXPECT_TRUE(edit.text().isEmpty());
    auto* other = new QMimeData;
    other->setData(QStringLiteral("application/x-unknown"), "x");
    EXPECT_EQ(DragAndDrop(&edit, other, Qt::NoModifier), Qt::IgnoreAction);
}

} // namespace
