// Dialogs that the walk over the main window's menus and buttons does not reach (they open
// from inside other dialogs, or only after a project is made), shown with a desktop font of
// 9 to 12 points: every page of each shows every text whole in the room its controls have.
#include "compose/ui/keitai_dlg.h"
#include "core/settings.h"
#include "project/list_slots.h"
#include "project/ui/custmize_dialog.h"
#include "project/ui/project_tool_dialogs.h"
#include "project/ui/project_wizard_dialog.h"
#include "readmail/compose_mail.h"
#include "readmail/ui/compose_window.h"
#include "webdir/regions.h"
#include "webdir/ui/category_dialog.h"
#include "webdir/ui/pref_dialog.h"
#include "webdir/ui/region_dialog.h"
#include "webdir/ui/url_history_dialog.h"
#include "platform/sjis_literal.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"
#include "tests/support/whole_on_screen.h"
#include "tests/support/window_walk.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <atomic>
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
    PrefectureSlots prefectures;
    CWebTabTable webTabs;
    CSendJob job;
    MainSettings settings;
    std::atomic<int> modal{0};
    CMailItem reply;

    DialogWorld()
    {
        projects.m_projects[0].m_name = "送信テスト用プロジェクト"_sj;
        servers[0].m_srvIdent = "会社のサーバー"_sj;
        servers[0].m_svrSmtpName = "127.0.0.1";
        servers[0].m_srvName = "山田 太郎"_sj;
        servers[0].m_srvMail = "yamada@example.jp";
        projects.m_projects[1].m_name = "案内状"_sj;
        // The web pickers find their region data and start no download.
        SaveCityFile(folder.Path(), CityLists{});
        webTabs.m_count = 2;
        webTabs.m_texts[CWebTabTable::kAddress][0] = "https://www.example.jp/";
        webTabs.m_texts[CWebTabTable::kName][0] = "例のページ"_sj;
        job.m_subject = "新製品のご案内"_sj;
        job.m_mail = "shop@example.jp";
        job.m_body = "本文です。"_sj;
        reply.m_replyState = kComposeReply;
        reply.m_title = "返信"_sj;
        reply.m_to = "customer@example.jp";
        reply.m_subject = "Re: 新製品のご案内"_sj;
        // Every row of the header and both tool rows.
        settings.m_lastCond[1] = 0xF;
    }
    WebPickerContext Picker() const { return WebPickerContext{folder.Path(), {}, {}, 0}; }
};

// The wizard with a prepared list file of the name `file` (UTF-8) typed on its list page.
std::unique_ptr<QWidget> WizardWithList(DialogWorld& world, const std::string& file)
{
    const std::string list = world.folder.File(file);
    test::WriteFileBytes(list, "name,mail\r\n");
    auto wizard = std::make_unique<NewPrj>(world.projects, world.servers, world.folder.Path(), NewPrjHooks{});
    wizard->OnInitDialog();
    wizard->ListMode = 0;
    qobject_cast<QLineEdit*>(wizard->Control(1451))->setText(QString::fromStdString(list));
    return wizard;
}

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
    // A list chosen in the user's folders: the summary names its whole path, one that widens
    // the wizard on the screen and one wider than the screen.
    {"ProjectWizardWiderListPath", [](DialogWorld& world) -> std::unique_ptr<QWidget> {
         return WizardWithList(world, "お客様名簿_東京本社営業部_新製品発表会.csv");
     }},
    {"ProjectWizardLongListPath", [](DialogWorld& world) -> std::unique_ptr<QWidget> {
         return WizardWithList(world, "お客様名簿_東京本社営業部_二〇二六年度下半期_新製品発表会のご案内_送付先一覧.csv");
     }},
    {"ProjectFolderCustomisation", [](DialogWorld&) -> std::unique_ptr<QWidget> {
         auto dialog = std::make_unique<CCustmize>();
         dialog->ListId = CListSlotTable::kFirstId;
         dialog->FolderName = "案内状"_sj;
         dialog->OnInitDialog();
         return dialog;
     }},
    {"FolderCustomisation", [](DialogWorld&) -> std::unique_ptr<QWidget> {
         auto dialog = std::make_unique<CCustmize>();
         dialog->FolderName = "受信箱"_sj;
         dialog->OnInitDialog();
         return dialog;
     }},
    {"ProjectInformationCopy", [](DialogWorld& world) -> std::unique_ptr<QWidget> {
         auto dialog = std::make_unique<CPrjCopy>();
         dialog->CurrentName = world.projects.m_projects[0].m_name;
         dialog->OnInitDialog(world.projects, {});
         return dialog;
     }},
    {"PredecessorImport", [](DialogWorld&) -> std::unique_ptr<QWidget> { return std::make_unique<CInportBrel>(); }},
    {"RegionPicker", [](DialogWorld& world) -> std::unique_ptr<QWidget> {
         auto dialog = std::make_unique<CDivPref>(nullptr, world.Picker(), world.prefectures);
         dialog->OnInitDialog();
         return dialog;
     }},
    {"CategoryPicker", [](DialogWorld& world) -> std::unique_ptr<QWidget> {
         auto dialog = std::make_unique<CCategory>(nullptr, world.Picker());
         dialog->m_mode = 1;
         dialog->OnInitDialog();
         return dialog;
     }},
    {"ChosenRegions", [](DialogWorld&) -> std::unique_ptr<QWidget> {
         auto dialog = std::make_unique<CPrefDialog>(nullptr, 0);
         dialog->OnInitDialog();
         return dialog;
     }},
    {"WebPassword", [](DialogWorld&) -> std::unique_ptr<QWidget> {
         return std::make_unique<CIdPass>(nullptr, 1, "", "https://www.example.jp/login");
     }},
    {"UrlHistory", [](DialogWorld& world) -> std::unique_ptr<QWidget> {
         auto dialog = std::make_unique<CTHist>(nullptr, world.webTabs);
         dialog->OnInitDialog();
         return dialog;
     }},
    {"ComposeWindowEveryRow", [](DialogWorld& world) -> std::unique_ptr<QWidget> {
         ComposeWindowEnv env;
         env.settings = &world.settings;
         env.servers = &world.servers;
         env.modalDialogOpen = &world.modal;
         auto window = std::make_unique<CMReply>(env);
         window->SetMailItem(&world.reply);
         window->OnInitDialog();
         return window;
     }},
    {"PhonePreview", [](DialogWorld& world) -> std::unique_ptr<QWidget> {
         return std::make_unique<CKeitai>(world.job, 0, CKeitai::BodyPreparer{}, QApplication::font(), nullptr);
     }},
};

class DialogsWholeTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogsWholeTest, EveryPageShowsItsTextsWholeAt9To12Points)
{
    for (int points : {9, 10, 11, 12}) {
        DesktopFont font(points);
        // A question (a download) is answered no.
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
            EXPECT_TRUE(capture.messages.empty()) << capture.messages.front().text;
            // Its pages 0-4 and the summary, forward and back again.
            EXPECT_EQ(pages, 11) << points << " pt";
            EXPECT_EQ(wizard->Page, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogsWholeTest, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace brl
