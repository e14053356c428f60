// The held, draft and sent lists of the main window: loading them from their folders, single
// rows, the item shown in the content pane and the clean-up of attachment copies.
#include "app/ui/main_window_mail_lists.h"

#include "addrlist/address_book.h"
#include "addrlist/ui/color_list.h"
#include "app/outbox_items.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/view_modes.h"
#include "controls/ui/tree_list_ctrl.h"
#include "core/file_helpers.h"
#include "core/sjis.h"
#include "mail/display_pages.h"
#include "mail/header_decode.h"
#include "mail/mail_view_page.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "project/folder_tree_rows.h"
#include "store/mail_file_names.h"
#include "store/mail_item_file.h"

#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidgetItem>

#include <atomic>
#include <set>
#include <thread>

namespace brl {

bool MainWindowMailLists::IsOutboxList(int listId)
{
    return listId == kMailHeldListId || listId == kMailDraftsListId || listId == kMailSentListId;
}

// The list is filled in one go: a worker reads the folder, a nested event loop waits for it, then
// the model is rebuilt inside a reset and the folder tree gets the new count. Nothing happens for
// another kind of list, a list without a view, or while other work is running.
void MainWindowMailLists::LoadOutboxFolder(int listId)
{
    CColorList* list = MailList(listId);
    ListState* state = StateOf(listId);
    if (!IsOutboxList(listId) || !list || !state)
        return;
    if (Busy())
        return;
    const std::string folder = OutboxFolderOf(listId, m_window.State().m_paths);
    // The files are read on a worker while the window stays live (20,000 items take seconds).
    std::vector<CMailItem> items;
    {
        // Raised before the nested loop starts, since that loop keeps delivering user events that
        // can lead back into this class while the worker is still filling items.
        m_busy.store(kBusyRunning);
        std::atomic<bool> finished{false};
        // The folder and the reader go in by value; items and finished are shared by reference, so
        // the thread has to be joined before this block ends, and items is not read here until
        // then.
        std::thread worker([&items, &finished, folder, read = m_readItem] {
            items = ReadOutboxItems(folder, read);
            finished.store(true);
        });
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(20);
        connect(&tick, &QTimer::timeout, &loop, [&] {
            if (finished.load())
                loop.quit();
        });
        tick.start();
        // A worker that is already done needs no loop at all. If it finishes between this test and
        // exec, the next tick, about 20 ms later, still sees the flag and quits.
        if (!finished.load())
            loop.exec();
        worker.join();
        m_busy.store(kBusyIdle);
    }

    AddressListModel& model = list->List();
    const MailRowEnv env = RowEnv();
    // Counted up and down rather than set, so a change already under way around this load stays
    // marked after it.
    ++m_window.State().m_listChanging;
    list->TableModel().BeginReset();
    model.DeleteAllItems();
    model.Reserve(static_cast<int>(items.size()));
    std::set<std::string> titles;
    // An item that got no row leaves its title out of the set, which RemoveOrphanItemFolders below
    // takes as the titles in use; the set must be complete before that call.
    for (const CMailItem& item : items)
        if (brl::InsertOutboxRow(model, state->columns, item, listId, true, env) >= 0)
            titles.insert(GetFileTitleFromPath(item.m_filePath));
    model.Changed = 0;
    list->TableModel().EndReset();
    --m_window.State().m_listChanging;
    RemoveOrphanItemFolders(folder, titles, m_window.State().m_paths.m_mailRoot);
    OnFolderListLoaded(listId);
    if (CTreeListCtrl* tree = m_window.Lists().FolderTree())
        for (int row = 0; row < tree->GetItemCount(); ++row)
            if (tree->GetItemInt(row, kTreeColId) == listId)
                if (QTreeWidgetItem* treeItem = tree->topLevelItem(row))
                    treeItem->setText(kTreeColCount, QString::number(model.GetItemCount()));
}

// Gives the new row's number, or -1 when the list is not an outbox list or has no view. The brl::
// prefix below reaches the free function, which this member's name would otherwise hide.
int MainWindowMailLists::InsertOutboxRow(int listId, const CMailItem& item, bool append)
{
    CColorList* list = MailList(listId);
    ListState* state = StateOf(listId);
    if (!IsOutboxList(listId) || !list || !state)
        return -1;
    list->TableModel().BeginReset();
    const int row = brl::InsertOutboxRow(list->List(), state->columns, item, listId, append, RowEnv());
    list->TableModel().EndReset();
    UpdateFolderStatus();
    return row;
}

// The row takes the trash list's columns, while sourceListId tells InsertItemRow which outbox list
// the item came from; any other source gives -1.
int MainWindowMailLists::InsertTrashItemRow(const CMailItem& item, int sourceListId)
{
    CColorList* trash = MailList(kMailTrashListId);
    ListState* state = StateOf(kMailTrashListId);
    if (!IsOutboxList(sourceListId) || !trash || !state)
        return -1;
    trash->TableModel().BeginReset();
    const int row = brl::InsertItemRow(trash->List(), state->columns, item, sourceListId, 0, RowEnv());
    trash->TableModel().EndReset();
    trash->RefreshFromList();
    return row;
}

void MainWindowMailLists::PreviewOutboxItem(const std::string& path, int highlightLine)
{
    if (Busy())
        return;
    const int listId = CurrentListIdOf(m_window.State());
    if (ListState* state = StateOf(listId))
        state->rememberedPath = path;
    ContentPane* preview = m_window.Preview();
    if (!preview)
        return;
    CMailItem item;
    const bool read = !path.empty() && m_readItem && m_readItem(path, item);
    // The drafts editor is set even when the read failed: it is then emptied, so no text of the
    // item shown before stays in it.
    if (listId == kMailDraftsListId)
        if (auto* editor = qobject_cast<QPlainTextEdit*>(m_window.GetControl(1600))) {
            QString text = read ? ToQString(item.m_body) : QString();
            // The editor keeps one line break character per line.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            editor->setPlainText(text);
        }
    if (!read) {
        preview->ShowPlaceholder(false);
        ShowControl(1175, false);
        return;
    }
    CMailEntry entry;
    entry.m_subject = item.m_subject;
    entry.m_toLine = "To: " + item.m_to;
    if (!item.m_cc.empty())
        entry.m_ccLine = "Cc: " + item.m_cc;
    SplitNameAndAddress(item.m_from, entry.m_fromAddress, entry.m_fromName);
    entry.m_date = item.m_date;

    std::string page;
    bool html = false;
    // An HTML body is written unchanged into the item's own folder; a text body is converted and
    // goes into a view page together with the header lines of the entry.
    if (IsHtml4Doctype(item.m_body)) {
        page = JoinPath(MakeItemFolder(path), "HtmlMail.htm");
        html = WriteScratchFile(page, item.m_body);
    } else {
        page = WriteMailViewPage(listId, TextToDisplayHtml(item.m_body), entry, highlightLine);
    }
    if (page.empty() || !FileExists(page))
        return;   // the pane keeps its page
    preview->ShowItemPage(page, html);
    ShowControl(1175, !item.m_attachments.empty() && !m_window.State().m_contentPaneHidden);
}

// Two sources: the list's own address and name columns where its layout allows it, otherwise the
// mail file itself, parsed in full. A name or an address alone is enough for true; both outputs
// are emptied first, so a failure leaves no old value in them.
bool MainWindowMailLists::GetRowSenderNameAddress(int listId, int row, std::string& name, std::string& address) const
{
    name.clear();
    address.clear();
    const ListState* state = StateOf(listId);
    CColorList* list = MailList(listId);
    if (state && list && !IsOutboxList(listId) && state->columns.fromAddress >= 0 && state->columns.fromName != 1) {
        if (row < 0 || row >= list->List().GetItemCount())
            return false;
        if (state->columns.fromName >= 0)
            name = std::string(list->List().GetItemText(row, state->columns.fromName));
        address = std::string(list->List().GetItemText(row, state->columns.fromAddress));
        return !address.empty() || !name.empty();
    }
    const auto& text = m_window.State().m_hooks.getListItemText;
    CMailEntry entry;
    entry.m_filePath = text ? text(listId, row) : std::string();
    if (entry.m_filePath.empty() || !ParseMailEntryFileFull(entry))
        return false;
    name = entry.m_fromName;
    address = entry.m_fromAddress;
    return !address.empty() || !name.empty();
}

// The callback gets a row's present mark and returns the new one. The file is written first and
// the cell follows when that worked, so list and file agree; the result counts the rows changed.
int MainWindowMailLists::MarkSelectedItems(const std::function<int(int mark)>& change)
{
    const int listId = CurrentListIdOf(m_window.State());
    ListState* state = StateOf(listId);
    CColorList* list = MailList(listId);
    if (!state || !list || Busy() || state->columns.mark < 0
        || (listId != kMailHeldListId && listId != kMailTrashListId))
        return 0;
    AddressListModel& model = list->List();
    int changed = 0;
    for (int row = 0, n = model.GetItemCount(); row < n; ++row) {
        if (!model.IsSelected(row))
            continue;
        // Held rows all take 0x20000, which lies within 0x730000, so the test below can pass over
        // trash rows alone.
        const std::uint32_t flags = listId == kMailTrashListId ? MailRowFlags(model, state->columns, row) : 0x20000;
        if (!(flags & 0x730000))
            continue;   // a mail: its mark lives in its file name
        const int mark = change(MarkFromSymbol(std::string(model.GetItemText(row, state->columns.mark))));
        if (!WriteEntryMark(GetListItemText(listId, row), flags, mark))
            continue;
        model.SetItemText(row, state->columns.mark, mark > 0 ? GetMarkSymbol(mark) : std::string());
        list->TableModel().RowChanged(row);
        ++changed;
    }
    return changed;
}

void MainWindowMailLists::ReconcileOutboxAttachments(int listId)
{
    // The items name what stays, deleted items too (they may come back from the trash);
    // no file's permissions are changed to say so.
    std::set<std::string> keep;
    const std::string folder = listId == 0 ? std::string() : OutboxFolderOf(listId, m_window.State().m_paths);
    // One separator more means one name more: "a|b" has one separator, so i runs over 0 and 1.
    for (const CMailItem& item : ReadOutboxItems(folder, m_readItem, true))
        for (int i = 0, n = CountPipeSeparators(item.m_attachments); i <= n; ++i)
            keep.insert(GetPipeField(item.m_attachments, i));
    brl::ReconcileOutboxAttachments(listId, m_window.State().m_paths, keep);
}

} // namespace brl
