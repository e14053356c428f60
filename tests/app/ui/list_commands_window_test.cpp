// The list commands in the real main window: rows copied from an address list and pasted
// into the not-send list and back into the list, the CSV export, the context menus by list
// and page, the next and previous row, and the not-send domain list's own commands.
#include "app/ui/main_window_list_commands.h"

#include "addrlist/address_list_model.h"
#include "addrlist/list_files.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/list_item_dialogs.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window_commands.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_list_edit.h"
#include "app/ui/main_window_lists.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "platform/system_text.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/locale_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace brl {
namespace {

using test::WaitFor;

class ListCommandsWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        window->State().m_settings.m_brelFlag &= ~0x1;
        view = window->Lists().CurrentSlotList();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitFor([&] { return List().LoadState.load() == kLoadIdle && List().GetItemCount() > 0; }));
        ASSERT_EQ(List().GetItemCount(), 5);
        notSend = window->Lists().ColorList(kNotSendListId);
        ASSERT_NE(notSend, nullptr);
        commands = window->ListCommands();
        ASSERT_NE(commands, nullptr);
    }

    AddressListModel& List() { return view->List(); }
    std::string Address(int row) { return std::string(List().GetItemText(row, 3)); }

    void Select(CColorList* list, std::initializer_list<int> rows)
    {
        list->List().SelectNone();
        for (int r : rows)
            list->List().SetSelected(r, true);
        list->SyncSelectionFromList();
        QCoreApplication::processEvents();
    }

    // Opens a context menu, records its entries and picks the one with `pick` in its text
    // (none: the menu is closed).
    std::vector<QString> Menu(const std::function<int()>& open, const QString& pick = {}, int* choice = nullptr)
    {
        std::vector<QString> texts;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                texts.push_back(a->text());
                if (!pick.isEmpty() && a->text().contains(pick))
                    chosen = a;
            }
            if (chosen) {
                menu->setActiveAction(chosen);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(menu, &press);
            } else {
                menu->close();
            }
        });
        const int result = open();
        if (choice)
            *choice = result;
        return texts;
    }

    // The command that adds a not-send domain, answered in its dialog with `domain`.
    void AddNotSendDomain(const QString& domain)
    {
        QTimer::singleShot(0, [domain] {
            auto* dialog = qobject_cast<CDomain*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>()->setText(domain);
            dialog->OnOk();
        });
        window->Router().DispatchCommand(kCmdAddNotSendDomain);
    }

    CColorList* view = nullptr;
    CColorList* notSend = nullptr;
    MainWindowListCommands* commands = nullptr;
};

TEST_F(ListCommandsWindowTest, RowsCopiedFromTheListPasteIntoTheNotSendListAndTheListAndExport)
{
    // Two rows copied with the Edit command.
    Select(view, {0, 1});
    window->Router().DispatchCommand(kCmdCopyListItems);
    const std::string copied = test::ReadFileBytes(Cp932ToUtf8(GetCopyListPath(0)));
    const std::string first = copied.substr(0, copied.find("\r\n"));
    EXPECT_EQ(first.rfind("お客様名１\tsender1@example.com\t"_sj, 0), 0u);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\t'), 4);   // name, address, three comments
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 2);
    EXPECT_FALSE(FileExists(GetCopyListPath(1)));

    // Into the not-send list: one row per copied row, the address exactly as copied, and
    // nsend.txt saved at once.
    const int before = notSend->List().GetItemCount();
    commands->PasteListItems(kNotSendListId);
    ASSERT_EQ(notSend->List().GetItemCount(), before + 2);
    EXPECT_EQ(notSend->List().GetItemText(before, 1), "sender1@example.com");
    EXPECT_EQ(notSend->List().GetItemText(before + 1, 1), "sender2@example.com");
    const std::string nsend = test::ReadFileBytes(Cp932ToUtf8(NotSendListPath(window->State().m_paths.m_dataFolder)));
    EXPECT_NE(nsend.find("sender2@example.com"), std::string::npos);

    // Back into the list: appended rows that one undo each takes back.
    commands->PasteListItems(view->ListId());
    ASSERT_EQ(List().GetItemCount(), 7);
    EXPECT_EQ(Address(5), "sender1@example.com");
    EXPECT_EQ(Address(6), "sender2@example.com");
    EXPECT_EQ(List().GetItemText(5, 4), List().GetItemText(0, 4));
    window->Router().DispatchCommand(6029);
    EXPECT_EQ(List().GetItemCount(), 6);

    // The export writes every row; a second export over the same file asks, and a refusal
    // stops it.
    const std::string target = window->State().m_paths.m_dataFolder + "/export.csv";
    std::string proposed;
    window->Lists().ListEdit()->SetPathChooser([&](int kind, const std::string&, const std::string& start) {
        EXPECT_EQ(kind, 5);
        proposed = start;
        return target;
    });
    capture.messages.clear();
    window->Router().DispatchCommand(kCmdExportListCsv);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "6 件のアイテムをセーブしました"_sj);
    EXPECT_NE(proposed.find("_"), std::string::npos);
    EXPECT_EQ(proposed.substr(proposed.size() - 4), ".csv");
    const std::string csv = test::ReadFileBytes(Cp932ToUtf8(target));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6);
    EXPECT_EQ(csv.rfind("お客様名１,sender1@example.com,"_sj, 0), 0u);

    capture.messages.clear();
    capture.answer = IDCANCEL;
    window->Router().DispatchCommand(kCmdExportListCsv);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].text, "同一ファイルが存在します。上書きしますか？"_sj);
    EXPECT_EQ(capture.messages[0].caption, "上書き確認"_sj);
    EXPECT_EQ(capture.messages[1].text, "セーブを中止します。"_sj);
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(target)), csv);

    // A file that cannot be written is named with the system's reason.
    const std::string nowhere = window->State().m_paths.m_dataFolder + "/無い/export.csv"_sj;
    window->Lists().ListEdit()->SetPathChooser([&](int, const std::string&, const std::string&) { return nowhere; });
    capture.messages.clear();
    window->Router().DispatchCommand(kCmdExportListCsv);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(Cp932ToUtf8(capture.messages[0].text),
              Cp932ToUtf8("書き込みモードでオープンできません:"_sj + nowhere + "\n" + ErrnoText(ENOENT)));
}

TEST_F(ListCommandsWindowTest, MenusFollowTheListAndThePage)
{
    RemoveFile(GetCopyListPath(0));
    RemoveFile(GetCopyListPath(1));
    Select(view, {0});
    const QPoint at = view->mapToGlobal(QPoint(5, 5));
    auto addressMenu = [&] { return commands->ShowAddressListContextMenu(view->ListId(), at); };
    std::vector<QString> texts = Menu(addressMenu);
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), u"変更する(&U)"_qs) != texts.end());
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), u"追加する(&A)"_qs) != texts.end());
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), u"貼り付ける(&P)"_qs) == texts.end());

    // "コピーする(&C)" writes the copy list; afterwards the menus offer the paste.
    int choice = 0;
    Menu(addressMenu, u"コピーする"_qs, &choice);
    EXPECT_EQ(choice, kMenuCopy);
    EXPECT_TRUE(CopyListsPresent());

    // On the body page the list offers neither change nor add.
    window->Layout().SelectMainTab(kTabBody);
    texts = Menu(addressMenu);
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), u"変更する(&U)"_qs) == texts.end());
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), u"追加する(&A)"_qs) == texts.end());
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), u"貼り付ける(&P)"_qs) != texts.end());
    window->Layout().SelectMainTab(kTabAddressList);

    // A row read from the not-send CSV can be neither changed nor deleted; its delete
    // command leaves it.
    AddNotSendEntry(-1, notSend->List(), "", "csv@example.jp", true);
    notSend->RefreshFromList();
    const int csvRow = notSend->List().GetItemCount() - 1;
    Select(notSend, {csvRow});
    texts = Menu([&] { return commands->ShowNotSendListMenu(at); });
    EXPECT_EQ(texts, (std::vector<QString>{u"項目を追加する..."_qs, u"項目を貼り付ける"_qs}));
    commands->OnNotSendListCommand(kMenuDelete);
    EXPECT_EQ(notSend->List().GetItemText(csvRow, 1), "csv@example.jp");
}

TEST_F(ListCommandsWindowTest, NextAndPreviousRowStopAtTheEnds)
{
    Select(view, {});
    window->Commands()->SelectNextListItem();
    EXPECT_EQ(List().FirstSelectedRow(), 0);
    window->Commands()->SelectPrevListItem();
    EXPECT_EQ(List().FirstSelectedRow(), 0);
    Select(view, {4});
    window->Commands()->SelectNextListItem();
    EXPECT_EQ(List().FirstSelectedRow(), 4);
    window->Commands()->SelectPrevListItem();
    EXPECT_EQ(List().FirstSelectedRow(), 3);
    // The item editor shows the row moved to.
    auto* address = qobject_cast<QLineEdit*>(window->GetControl(6033));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(FromQString(address->text()), Address(3));
}

// The domain button adds a domain once; the same domain again is refused by its message.
TEST_F(ListCommandsWindowTest, NotSendDomainsAreAddedOnceAndSaved)
{
    auto addDomain = [&](const QString& domain) { AddNotSendDomain(domain); };
    CColorList* domains = window->Lists().ColorList(kNotSendDomainListId);
    ASSERT_NE(domains, nullptr);
    const int before = domains->List().GetItemCount();
    addDomain(u"spam.example"_qs);
    ASSERT_EQ(domains->List().GetItemCount(), before + 1);
    const std::string saved = test::ReadFileBytes(Cp932ToUtf8(NotSendDomainPath(window->State().m_paths.m_dataFolder)));
    EXPECT_NE(saved.find("spam.example"), std::string::npos);

    capture.messages.clear();
    addDomain(u"spam.example"_qs);
    EXPECT_EQ(domains->List().GetItemCount(), before + 1);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "spam.example");
    EXPECT_EQ(capture.messages[0].caption, "既に登録されています。"_sj);

    // Deleting the selected domain saves the list without it.
    Select(domains, {before});
    commands->OnNotSendDomainCommand(kMenuDelete);
    EXPECT_EQ(domains->List().GetItemCount(), before);
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(NotSendDomainPath(window->State().m_paths.m_dataFolder))).find("spam.example"),
              std::string::npos);
}

// A save that fails says why in the locale's language, whole: the system's text is read from
// the locale's encoding, never pasted into the program's text as bytes of another.
TEST_F(ListCommandsWindowTest, AFailedSaveNamesTheSystemsReasonInTheLocalesLanguage)
{
    test::ScopedLocale locale("ja_JP.UTF-8");
    ASSERT_TRUE(locale.Active());
    const std::string path = NotSendDomainPath(window->State().m_paths.m_dataFolder);
    const std::string before = test::ReadFileBytes(Cp932ToUtf8(path));
    SetWriteFaultHook([](WriteStep step, const std::string&) { return step != WriteStep::Write; });
    capture.messages.clear();
    AddNotSendDomain(u"spam.example"_qs);
    SetWriteFaultHook(nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "ファイルの保存に失敗しました。\n"_sj + path + "\n" + "入力/出力エラーです"_sj);
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(path)), before);
}

// The options of the page follow the kind of list the project reads, whichever way the user
// points it at another: the CSV options only for a CSV file, the keyword extraction and its
// 抽出条件 only for a folder of mail files.
TEST_F(ListCommandsWindowTest, ThePageOptionsFollowTheListWhicheverWayItIsChosen)
{
    const std::string csv = window->Lists().CurrentProjectLive()->m_file;
    const std::string folder = window->State().m_paths.m_dataFolder + "/名簿フォルダ"_sj;
    ASSERT_TRUE(CreateDirectory(folder));
    const auto enabled = [&](int id) {
        QWidget* w = window->GetControl(id);
        return w && w->isEnabled();
    };
    const auto optionsFor = [&](bool isFolder) {
        std::string wrong;
        for (int id : {6058, 6059, 6060, 6061, 6063, 6066, 6062})
            if (enabled(id) == isFolder)
                wrong += " " + std::to_string(id);
        for (int id : {6056, 6048})
            if (enabled(id) != isFolder)
                wrong += " " + std::to_string(id);
        return wrong;
    };
    ASSERT_EQ(optionsFor(false), "");

    struct Way {
        const char* name;
        std::function<void(const std::string&)> choose;
    };
    const auto byChooser = [&](int command) {
        return [this, command](const std::string& path) {
            window->Lists().ListEdit()->SetPathChooser([path](int, const std::string&, const std::string&) { return path; });
            window->Router().DispatchCommand(command);
        };
    };
    const Way ways[] = {
        {"ﾌｫﾙﾀﾞ参照 / ﾌｧｲﾙ参照", nullptr},
        {"the path typed and Return", [this](const std::string& path) {
             auto* edit = qobject_cast<QLineEdit*>(window->GetControl(6003));
             ASSERT_NE(edit, nullptr);
             edit->setText(ToQString(path));
             edit->setFocus();
             ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == edit; }));
             window->Lists().ListEdit()->HandleReturnKey();
         }},
        {"a file or folder dropped", [this](const std::string& path) { window->Lists().ListEdit()->Rebind(path); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const auto toFolder = way.choose ? way.choose : byChooser(kCmdReselectListFolder);
        const auto toCsv = way.choose ? way.choose : byChooser(kCmdReselectListFile);
        toFolder(folder);
        ASSERT_EQ(window->Lists().CurrentProjectLive()->m_file, folder);
        EXPECT_EQ(optionsFor(true), "") << "enabled or disabled against a folder list";
        ASSERT_TRUE(WaitFor([&] { return List().LoadState.load() == kLoadIdle; }));
        toCsv(csv);
        ASSERT_EQ(window->Lists().CurrentProjectLive()->m_file, csv);
        ASSERT_TRUE(WaitFor([&] { return List().LoadState.load() == kLoadIdle && List().GetItemCount() == 5; }));
        EXPECT_EQ(optionsFor(false), "") << "enabled or disabled against a CSV list";
    }
}

} // namespace
} // namespace brl
