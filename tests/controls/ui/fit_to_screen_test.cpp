// A window larger than the screen, scrolled by the screen keeper, keeps what the keyboard had in
// it: the control with the focus, the order of the Tab chain, Return on the default button and
// Escape; its row of buttons stays under the scrolled part.
#include "controls/ui/fit_to_screen.h"

#include "tests/support/event_wait.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The Tab stops of `window` in the order Tab visits them.
std::vector<QWidget*> TabChain(QWidget* window)
{
    std::vector<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled())
            chain.push_back(w);
    return chain;
}

QScrollArea* FittedArea(QWidget* window)
{
    return window->findChild<QScrollArea*>(QStringLiteral("brl_fitted_area"));
}

// A dialog that is too tall for the screen: a column of fields, then a row of buttons, laid out
// by `shape`; the fields in the Tab chain against the order they were made in.
struct TallDialog {
    std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
    std::vector<QLineEdit*> fields;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    int accepted = 0;
};

enum class Shape { Column, Grid, ByHand };

TallDialog MakeTallDialog(Shape shape)
{
    TallDialog t;
    QDialog* d = t.dialog.get();
    // Two rows of fields are as tall as the screen.
    const int tall = QGuiApplication::primaryScreen()->availableGeometry().height() / 2;
    for (int i = 0; i < 4; ++i) {
        auto* field = new QLineEdit(d);
        field->setMinimumHeight(tall);
        t.fields.push_back(field);
    }
    t.ok = new QPushButton(QStringLiteral("OK"), d);
    t.cancel = new QPushButton(QStringLiteral(u"キャンセル"), d);
    t.ok->setDefault(true);
    QObject::connect(t.ok, &QPushButton::clicked, d, [&accepted = t.accepted] { ++accepted; });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(t.ok);
    buttons->addWidget(t.cancel);
    if (shape == Shape::Column) {
        auto* column = new QVBoxLayout(d);
        for (QLineEdit* field : t.fields)
            column->addWidget(field);
        column->addLayout(buttons);
    } else if (shape == Shape::Grid) {
        auto* grid = new QGridLayout(d);
        for (int i = 0; i < 4; ++i)
            grid->addWidget(t.fields[static_cast<std::size_t>(i)], i / 2, i % 2);
        grid->addLayout(buttons, 2, 0, 1, 2);
    } else {
        for (int i = 0; i < 4; ++i)
            t.fields[static_cast<std::size_t>(i)]->setGeometry(10, 10 + i * (tall + 5), 200, tall);
        t.ok->setGeometry(10, 20 + 4 * (tall + 5), 80, 28);
        t.cancel->setGeometry(100, 20 + 4 * (tall + 5), 80, 28);
        d->resize(240, 60 + 4 * (tall + 5));
    }
    // The dialog's own Tab order runs against the order its fields were made in.
    QWidget::setTabOrder(t.fields[3], t.fields[1]);
    QWidget::setTabOrder(t.fields[1], t.fields[2]);
    QWidget::setTabOrder(t.fields[2], t.fields[0]);
    QWidget::setTabOrder(t.fields[0], t.ok);
    QWidget::setTabOrder(t.ok, t.cancel);
    t.fields[2]->setFocus();
    return t;
}

void ShowFitted(QWidget* window)
{
    brl::KeepWindowsOnScreen();
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, brl::test::kHangMs));
    QCoreApplication::processEvents();
}

class FitKeepsTheKeyboardTest : public ::testing::TestWithParam<Shape> {};

TEST_P(FitKeepsTheKeyboardTest, FocusTabReturnAndEscapeAsUnscrolled)
{
    TallDialog t = MakeTallDialog(GetParam());
    const std::vector<QWidget*> chain = TabChain(t.dialog.get());
    ShowFitted(t.dialog.get());

    QScrollArea* area = FittedArea(t.dialog.get());
    ASSERT_NE(area, nullptr) << "the dialog was not scrolled: the test shows nothing";

    EXPECT_EQ(QApplication::focusWidget(), t.fields[2]);
    EXPECT_EQ(TabChain(t.dialog.get()), chain);
    // Tab goes round the controls and nowhere else.
    for (QWidget* expected : {static_cast<QWidget*>(t.fields[0]), static_cast<QWidget*>(t.ok),
                              static_cast<QWidget*>(t.cancel), static_cast<QWidget*>(t.fields[3])}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << "Tab from the scrolled dialog";
    }
    // Where the layout names a row of buttons, it stays in sight under the scrolled part.
    if (GetParam() != Shape::ByHand) {
        EXPECT_FALSE(area->isAncestorOf(t.ok));
        EXPECT_FALSE(area->isAncestorOf(t.cancel));
        EXPECT_TRUE(t.dialog->rect().contains(QRect(t.ok->mapTo(t.dialog.get(), QPoint()), t.ok->size())));
    }

    t.fields[1]->setFocus();
    QTest::keyClick(t.fields[1], Qt::Key_Return);
    EXPECT_EQ(t.accepted, 1) << "Return presses the default button";
    t.dialog->show();
    QCoreApplication::processEvents();
    t.fields[1]->setFocus();
    QTest::keyClick(t.fields[1], Qt::Key_Escape);
    EXPECT_FALSE(t.dialog->isVisible()) << "Escape closes the dialog";
}

INSTANTIATE_TEST_SUITE_P(Shapes, FitKeepsTheKeyboardTest,
                         ::testing::Values(Shape::Column, Shape::Grid, Shape::ByHand),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return std::string(info.param == Shape::Column ? "Column"
                                                : info.param == Shape::Grid ? "Grid"
                                                                            : "ByHand");
                         });

// A main window's controls scrolled by the keeper: the control that had the focus keeps it.
TEST(FitKeepsTheKeyboardTest, MainWindowKeepsItsFocus)
{
    QMainWindow window;
    auto* client = new QWidget;
    auto* column = new QVBoxLayout(client);
    const int tall = QGuiApplication::primaryScreen()->availableGeometry().height();
    std::vector<QLineEdit*> fields;
    for (int i = 0; i < 3; ++i) {
        fields.push_back(new QLineEdit(client));
        fields.back()->setMinimumHeight(tall / 2);
        column->addWidget(fields.back());
    }
    window.setCentralWidget(client);
    fields[1]->setFocus();
    ShowFitted(&window);
    ASSERT_NE(qobject_cast<QScrollArea*>(window.centralWidget()), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    EXPECT_EQ(window.centralWidget()->focusPolicy(), Qt::NoFocus);
}

} // namespace
