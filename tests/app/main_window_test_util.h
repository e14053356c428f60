// Shared steps of the window tests: the event loop run until something holds, and a fixture
// that makes the main window over a temporary data folder with its message boxes captured.
#pragma once

#include "app/ui/main_window.h"
#include "addrlist/address_list_model.h"
#include "app/ui/main_window_lists.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_env.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brl::test {

// UTF-8 text as Python reads it from ISO-2022-JP and Shift_JIS: 〜 − ‖ — ¢ £ ¬ in JIS X 0208's
// characters, its dash U+2015.
inline std::string JisReading(const std::string& utf8)
{
    QString out = QString::fromStdString(utf8);
    const char16_t pairs[][2] = {{u'\uFF5E', u'\u301C'}, {u'\uFF0D', u'\u2212'}, {u'\u2225', u'\u2016'},
                                 {u'\u2014', u'\u2015'}, {u'\uFFE0', u'\u00A2'}, {u'\uFFE1', u'\u00A3'},
                                 {u'\uFFE2', u'\u00AC'}};
    for (const auto& pair : pairs)
        out.replace(QChar(pair[0]), QChar(pair[1]));
    return out.toStdString();
}

// Where a key typed into the window goes: its focused control, else the window.
// Grows a loaded list to `rows` rows, each a copy of its first row with the address
// "member<row>@example.jp".
inline void GrowWithMembers(AddressListModel& list, int rows)
{
    std::vector<std::string> cells;
    for (int c = 0; c < list.ColumnCount(); ++c)
        cells.emplace_back(list.GetItemText(0, c));
    list.Reserve(rows);
    for (int i = list.GetItemCount(); i < rows; ++i) {
        cells[3] = "member" + std::to_string(i) + "@example.jp";
        list.AppendRow(std::vector<std::string_view>(cells.begin(), cells.end()));
    }
}

// Sends the three events of a drop onto a widget's viewport point; true when the last move
// was taken.
inline bool DropOn(QWidget* viewport, QPoint at, QMimeData* data)
{
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QCoreApplication::processEvents();
    return true;
}

// A file dropped in the middle of a list.
inline bool DropFileOn(QAbstractItemView* list, const std::string& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    return DropOn(list->viewport(), list->viewport()->rect().center(), &data);
}

inline QWidget* KeyTarget(QWidget& window)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == &window ? focus : &window;
}

// The window size whose client area below the menu bar is `client`.
inline QSize WindowSizeFor(CMain& window, QSize client)
{
    return client + QSize(0, window.menuWidget() ? window.menuWidget()->height() : 0);
}

// Waits until the list loads have ended as the window sees them. A load's worker marks the
// list idle before it sends the end of the load; the window takes the rows into the view and
// selects the focus row only when that notice arrives, so a test that acts on the view (or
// on the selection) right after the list went idle races the notice.
inline bool WaitForListsShown(CMain& window, int ms = 60000)
{
    if (!WaitFor([&] { return !window.Lists().Loader().HasRunningWorkers(); }, ms))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// The main window, not yet initialised, over a temporary data folder.
class MainWindowFixture : public ::testing::Test {
protected:
    // Runs the start-up and shows the window at the size the window tests use.
    void StartShown()
    {
        ASSERT_TRUE(window->OnInitDialog());
        window->resize(1200, 860);
        window->show();
        QCoreApplication::processEvents();
    }

    TempHome home;
    MessageCapture capture;
    std::unique_ptr<CMain> window = std::make_unique<CMain>();
};

} // namespace brl::test
