// The program's clipboard helpers reach the desktop clipboard and leave it as they found it.
#include "controls/ui/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "platform/sjis_literal.h"

TEST(QtClipboard, CopiesAndPastesJapaneseTextWithoutEmptyingTheClipboard)
{
    brl::InstallQtClipboard();
    CopyTextToClipboard("送信名簿\r\nソ"_sj);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(u"送信名簿\r\nソ"));
    EXPECT_EQ(PasteTextFromClipboard(), std::string("送信名簿\r\nソ"_sj));
    // Pasting reads; the clipboard keeps its text for the user.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(u"送信名簿\r\nソ"));
    brl::SetClipboardService(nullptr);
}
