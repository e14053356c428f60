// The main window over a mail store whose inbox holds `mails` mails (another folder two), the
// inbox chosen in the folder tree, and what a test reads of it: the subject of a row, and
// whether the highlighted row, the row the keys go on from, the content pane and every viewer
// open name one mail.
#pragma once

#include "addrlist/ui/color_list.h"
#include "app/ui/main_window_compose.h"
#include "app/ui/main_window_mail_lists.h"
#include "controls/ui/tree_list_ctrl.h"
#include "mail/stored_mail.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "project/folder_tree_rows.h"
#include "store/ui/content_pane.h"
#include "tests/app/main_window_test_util.h"
#include "tests/support/page_text.h"

#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace brl::test {

class StoreInboxFixture : public MainWindowFixture {
protected:
    explicit StoreInboxFixture(int mails) : mails(mails) {}

    // The store's inbox chosen in the folder tree of the window started and shown by `start`.
    template <typename Start>
    void OpenInbox(Start start)
    {
        const std::string storeRoot = home.DataHome() + "/WindowsMail/Local Folders";
        inbox = storeRoot + "/Inbox";
        ASSERT_TRUE(CreateDirectories(inbox));
        for (int n = 1; n <= mails; ++n)
            WriteFileBytes(inbox + Format("/{%d}.eml", n),
                           Format("From: s%d@example.jp\r\nTo: r@example.jp\r\nSubject: Mail %d\r\n"
                                  "Date: %d Jan 2024 %02d:00:00 +0900\r\n\r\nBody %d\r\n",
                                  n, n, (n - 1) % 28 + 1, 10 + (n - 1) / 28, n));
        other = storeRoot + "/Other";
        ASSERT_TRUE(CreateDirectories(other));
        for (int n = 1; n <= 2; ++n)
            WriteFileBytes(other + Format("/{%d}.eml", n),
                           Format("From: o%d@example.jp\r\nTo: r@example.jp\r\nSubject: Other %d\r\n"
                                  "Date: %d Feb 2024 10:00:00 +0900\r\n\r\nBody %d\r\n",
                                  n, n, n, n));
        window->Lists().SetStoreFolder(storeRoot);
        start();
        window->State().m_settings.m_brelFlag |= 0x2;
        window->Lists().BuildFolderTree(false);
        ASSERT_GE(SelectTreeRow(StoreFolder(inbox)), 0);
        list = window->MailLists()->MailList(kExternalStoreListId);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->List().GetItemCount(), mails);
        compose = window->Compose();
    }
    // The first row of the folder tree that `match` takes, chosen as a click chooses it; -1
    // when there is none.
    template <typename Match>
    int TreeRow(Match match)
    {
        CTreeListCtrl* tree = window->Lists().FolderTree();
        for (int row = 0; row < tree->GetItemCount(); ++row)
            if (match(*tree, row))
                return row;
        return -1;
    }
    template <typename Match>
    int SelectTreeRow(Match match)
    {
        const int row = TreeRow(match);
        if (row >= 0)
            window->Lists().OnFolderTreeSelect(row);
        return row;
    }
    // The tree's row of the store's folder `path`, or of the not-send list (a list of another kind).
    static auto StoreFolder(const std::string& path)
    {
        return [path](CTreeListCtrl& tree, int row) {
            return tree.GetItemInt(row, kTreeColId) == kTreeStoreFolderId && tree.GetItemTextString(row, kTreeColPath) == path;
        };
    }
    static bool NotSendList(CTreeListCtrl& tree, int row) { return tree.GetItemInt(row, kTreeColId) == kTreeNotSendId; }

    std::string SubjectOf(int row)
    {
        CMailEntry entry;
        StoredMailRequest request;
        request.flags = kParseHeaderOnly;
        request.mailPath = compose->RowFile(kExternalStoreListId, row);
        std::string out;
        ParseStoredMail(request, entry, out);
        return entry.m_subject;
    }

    // Whether `text` holds `word` not followed by a digit ("Mail 1" is not "Mail 12").
    static bool HoldsWord(const std::string& text, const std::string& word)
    {
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            if (at + word.size() == text.size() || !std::isdigit(static_cast<unsigned char>(text[at + word.size()])))
                return true;
        return false;
    }

    // The highlighted rows, the row the keys go on from, the mail the content pane shows and the
    // mail of each viewer open: all of them the mail of `row`.
    // After a step failed, the steps that build on it are not waited for.
    void ExpectOneMail(int row, const char* step)
    {
        if (HasFatalFailure())
            return;
        SCOPED_TRACE(step);
        const std::string subject = SubjectOf(row);
        const QModelIndexList highlighted = list->selectionModel()->selectedRows();
        ASSERT_EQ(highlighted.size(), 1);
        EXPECT_EQ(highlighted.front().row(), row);
        EXPECT_EQ(list->currentIndex().row(), row);
        std::string shown;
        ASSERT_TRUE(WaitFor([&] {
            shown = PagePlainText(window->Preview()->View());
            return HoldsWord(shown, subject);
        }, kHangMs)) << "the pane shows: " << shown.substr(0, 200) << "\nnot " << subject;
        // The viewer reads on its pane's worker: its title comes once its page is made.
        for (int i = 0; i < compose->ViewerCount(); ++i) {
            CViewer* viewer = compose->Viewer(i);
            EXPECT_TRUE(WaitFor([&] { return FromQString(viewer->windowTitle()) == subject; }, kHangMs))
                << "the viewer shows: " << FromQString(viewer->windowTitle()) << "\nnot " << subject;
        }
    }

    const int mails;
    std::string inbox;
    std::string other;   // a second folder of the store, of two mails
    CColorList* list = nullptr;
    MainWindowCompose* compose = nullptr;
};

} // namespace brl::test
