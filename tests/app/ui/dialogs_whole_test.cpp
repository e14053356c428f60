// Dialogs that the walk over the main window's menus and buttons does not reach (they open
// from inside other dialogs, or only after a project is made), shown with a desktop font of
// 9 to 12 points: every page of each shows every text whole in the room its controls have.
#include "project/ui/project_wizard_dialog.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"
#include "tests/support/whole_on_screen.h"
#include "tests/support/window_walk.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brl {
namespace {

// The application font of the desktop while alive.
class DesktopFont {
public:
    explicit DesktopFont(int points) : m_was(QApplication::font())
    {
        QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), points));
    }
    ~DesktopFont() { QApplication::setFont(m_was); }

private:
    QFont m_was;
};

// What each dialog of the table needs to be made.
struct DialogWorld {
    ProjectTable projects;
    ServerTable servers;
    test::ScratchDir folder;

    DialogWorld()
    {
        projects.m_projects[0].m_name = "送信テスト用プロジェクト"_sj;
        servers[0].m_srvIdent = "会社のサーバー"_sj;
        servers[0].m_svrSmtpName = "127.0.0.1";
        servers[0].m_srvName = "山田 太郎"_sj;
        servers[0].m_srvMail = "yamada@example.jp";
    }
};

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>(DialogWorld&)> make;
};

const DialogCase kDialogs[] = {
    {"ProjectWizard", [](DialogWorld& world) -> std::unique_ptr<QWidget> {
         auto wizard = std::make_unique<NewPrj>(world.projects, world.servers, world.folder.Path(), NewPrjHooks{});
         wizard->OnInitDialog();
         return wizard;
     }},
};

class DialogsWholeTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogsWholeTest, EveryPageShowsItsTextsWholeAt9To12Points)
{
    for (int points : {9, 10, 11, 12}) {
        DesktopFont font(points);
        test::MessageCapture capture(IDCANCEL);
        DialogWorld world;
        std::unique_ptr<QWidget> dialog = GetParam().make(world);
        dialog->show();
        std::vector<std::string> faults;
        int pages = 0;
        test::ForEachPage(dialog.get(), GetParam().name, [&](QWidget* shown, const std::string& where) {
            ++pages;
            for (const std::string& fault : test::WhatIsNotWhole(shown))
                faults.push_back(fault + "   (" + where + ", " + std::to_string(points) + " pt)");
        });
        std::string report;
        for (const std::string& fault : faults)
            report += fault + "\n";
        EXPECT_TRUE(faults.empty()) << report;
        if (auto* wizard = dynamic_cast<NewPrj*>(dialog.get())) {
            // Its pages 0-4 and the summary, forward and back again.
            EXPECT_EQ(pages, 11) << points << " pt";
            EXPECT_EQ(wizard->Page, 0);
        }
        EXPECT_TRUE(capture.messages.empty()) << capture.messages.front().text;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogsWholeTest, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace brl
