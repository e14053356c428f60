// The searches of the main window: find next in the current list and the project search.
#include "app/ui/main_window_search.h"

#include "addrlist/ui/color_list.h"
#include "app/mail_list_rows.h"
#include "app/ui/command_router.h"
#include "app/ui/find_dialog.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_mail_lists.h"
#include "app/ui/main_window_preview.h"
#include "app/ui/view_modes.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "controls/ui/static_controls.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "store/mail_item_file.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace brl {

namespace {

// The bar and the status text trade places while files are read; ShowFindProgress switches them.
constexpr int kProgressBarId = 1015;
constexpr int kStatusTextId = 1011;
constexpr int kDraftEditorId = 1600;
// Flags of trash rows: an outbox item (sent or held) and a group list.
constexpr std::uint32_t kTrashSentItem = 0x10000 | 0x400000;
// The flags are tested with &, so one bit of the two-bit sent mask is enough. Both readers of
// these flags test sent before held, so a row carrying both counts as sent.
constexpr std::uint32_t kTrashHeldItem = 0x20000;
constexpr std::uint32_t kTrashGroupList = 0x100000;
// The seed text is cut to what the search box of the program took.
constexpr std::size_t kSeedBytes = 258;

// Gives 0 for modes whose rows are not outbox items. FinishFind uses that 0 to choose the mail
// preview over ShowFoundItem.
int OutboxListOfMode(int mode)
{
    switch (mode) {
    case 2: return kMailHeldListId;
    case 3: return kMailDraftsListId;
    case 4: return kMailSentListId;
    default: return 0;
    }
}

std::string FileHitNotice(const FileHit& hit)
{
    switch (hit.line) {
    case kHitInFrom: return "ファイル中に存在します　Fromの中"_sj;
    case kHitInTo: return "ファイル中に存在します　To:の中"_sj;
    case kHitInCc: return "ファイル中に存在します　Cc:の中"_sj;
    default: return Format("ファイル中に存在します　%d行目,の%dバイト目"_sj, hit.line + 1, hit.offset + 1);
    }
}

// The text up to its first line break, and no longer than the box takes (whole characters).
std::string CutSeedText(std::string text)
{
    if (const std::size_t end = text.find_first_of("\r\n"); end != std::string::npos)
        text.resize(end);
    if (text.size() > kSeedBytes) {
        std::size_t cut = 0;
        while (cut < text.size()) {
            // A two-byte character is kept whole or dropped. After 257 single bytes a double-byte
            // character would end at 259, past the 258 allowed, so the text is cut at 257.
            const std::size_t next = cut + (IsSjisDoubleByte(text, cut) ? 2 : 1);
            if (next > kSeedBytes)
                break;
            cut = next;
        }
        text.resize(cut);
    }
    return text;
}

} // namespace

MainWindowSearch::MainWindowSearch(CMain& window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("MainWindowSearch"));
    // FindInList copies this reader into its worker, so a reader set during a find takes effect
    // from the next one.
    m_readItem = [](const std::string& path, CMailItem& item) { return ReadMailItemFile(path, item); };
}

MainWindowSearch::~MainWindowSearch()
{
    // The flag goes up before the join so that a running search can stop early. The join is needed
    // because the worker uses members of this object, and destroying a joinable std::thread ends
    // the program. A result the worker has already queued is dropped by Qt together with this
    // object.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
    if (m_finding)
        qApp->removeEventFilter(this);
}

bool MainWindowSearch::ShiftHeld() const
{
    if (m_shiftHeld)
        return m_shiftHeld();
    // Asks for the present state of the keyboard, not the state at the last event Qt handled.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

// Works out which list a find covers, how many of its leading columns are compared and which
// column stands for the mail file. While `columns` is 0 the width is still undecided; `fileColumn`
// stays -1 for lists without mail files. Returns false when the list's control does not exist.
// FindInList calls it again after OnFindNextInList, so both must see the same mode and focus.
bool MainWindowSearch::ResolveTarget(Target& target)
{
    MainState& state = m_window.State();
    const int mode = state.m_viewMode;
    target = {};
    target.listId = CurrentListIdOf(state);
    if (mode == 10 && m_window.Layout().MainTab() == kTabSend) {
        target.listId = kSendBoxListId;
        target.columns = 2;
    } else if (mode == 11) {
        // Two lists share this mode: the domain list is searched if it has the focus, otherwise
        // the address list.
        QWidget* domains = m_window.MadeControl(kNotSendDomainListId);
        target.listId = domains && domains->hasFocus() ? kNotSendDomainListId : kNotSendListId;
    }
    target.control = qobject_cast<CColorList*>(m_window.GetControl(target.listId));
    if (!target.control)
        return false;
    const AddressListModel& list = target.control->List();
    if (target.columns == 0) {
        // A loaded project list with 3 comment columns is searched over 3 + 4 = 7 columns; before
        // loading, 6 is assumed.
        if (mode == 10)
            target.columns = list.Loaded ? list.CommentColumns + 4 : 6;
        else if (mode == 8)
            target.columns = 2;
        else
            target.columns = list.ColumnCount();
    }
    // Keeps the cell loops inside the columns the list really has, whatever the cases above chose.
    target.columns = std::min(target.columns, list.ColumnCount());
    // In the other modes the rows may stand for mail files, so the file column and the kind of
    // outbox item are looked up. Without a file column the find compares cells alone.
    if (mode != 10 && mode != 5 && mode != 8 && mode != 11) {
        if (MainWindowMailLists* mail = m_window.MailLists())
            if (const MailListColumns* columns = mail->Columns(target.listId))
                target.fileColumn = columns->file;
        target.outboxListId = OutboxListOfMode(mode);
    }
    return true;
}

// Decides where the next find starts and hands over to FindInList. The message body tab has its
// own search, tried in the body view first and then in the body itself.
void MainWindowSearch::OnFindNextInList()
{
    MainState& state = m_window.State();
    const int mode = state.m_viewMode;
    if (mode == 9) {
        ShowMessage("このフォルダでの検索はサポートされていません\nCtrl+E か　\nメインボタンの検索ボタンの右クリックで\n語句検索ができます"_sj,
                    MB_ICONINFORMATION);
        return;
    }
    if (mode == 10 && m_window.Layout().MainTab() == kTabBody) {
        if (MainWindowBodyCommands* body = BodyCommandsOf(m_window))
            if (!body->FindInBodyView())
                body->FindNextInBody();
        return;
    }
    // One find at a time: m_worker is joined when a find finishes, and assigning a new thread to
    // it before that would end the program. FindInList leaves this check to its caller.
    if (m_finding)
        return;
    auto* box = qobject_cast<QLineEdit*>(m_window.GetControl(kSearchFieldId));
    Target target;
    if (!box || !ResolveTarget(target))
        return;
    const bool backwards = ShiftHeld();
    const int rows = target.control->List().GetItemCount();
    std::string word = FromQString(box->text());
    // A new word starts from the end of the list, a repeated one from the selected row. With 10
    // rows, a new word searched backwards starts at 10, and FindInList looks at row 9 first. With
    // row 4 selected, a repeated word goes on at row 5 forwards, or passes 4 backwards and looks
    // at row 3 first.
    int start = backwards ? rows : 0;
    if (word.empty()) {
        // With an empty box the selected text becomes the word and is written back, because
        // FindInList reads its pattern from the box.
        word = GetSearchSeedText(false);
        box->setText(ToQString(word));
        m_lastWord = word;
    } else if (word != m_lastWord) {
        m_lastWord = word;
    } else if (const int selected = target.control->List().FirstSelectedRow(); selected >= 0) {
        start = backwards ? selected : selected + 1;
    }
    FindInList(start, backwards);
}

// Searches in two stages. The cells are compared here on the UI thread, collecting the files of
// the rows passed on the way; then a worker reads those files. The cell hit is kept as the
// fallback if no file matches. Without files to read, the find finishes before this method
// returns.
void MainWindowSearch::FindInList(int startRow, bool backwards)
{
    auto* box = qobject_cast<QLineEdit*>(m_window.GetControl(kSearchFieldId));
    SearchPattern pattern;
    if (!box || !MakeSearchPattern(FromQString(box->text()), true, false, pattern)) {
        ShowMessage("検索文字列に誤りがあります"_sj, MB_ICONINFORMATION);
        return;
    }
    Target target;
    if (!ResolveTarget(target))
        return;
    const int mode = m_window.State().m_viewMode;
    const AddressListModel& list = target.control->List();
    const int rows = list.GetItemCount();
    MainWindowMailLists* mail = m_window.MailLists();
    // Trash rows are of mixed kinds, so their flags are needed to tell how each file is to be
    // read.
    const MailListColumns* trashColumns = mail && mode == 1 ? mail->Columns(kMailTrashListId) : nullptr;

    // The cells are in memory: the first row with a cell hit bounds the files to read.
    std::vector<RowFile> files;
    int cellRow = -1, cellColumn = -1;
    const int step = backwards ? -1 : 1;
    for (int row = backwards ? startRow - 1 : startRow; row >= 0 && row < rows; row += step) {
        for (int c = 0; c < target.columns; ++c) {
            // The file column is left out here, since the file itself is searched in its place.
            if (c != target.fileColumn && pattern.Matches(list.GetItemText(row, c))) {
                cellRow = row;
                cellColumn = c;
                break;
            }
        }
        // The file column counts in column order: a cell after it loses to the file.
        const bool fileFirst = cellRow != row || cellColumn > target.fileColumn;
        // Queues this row's file unless a cell before the file column has already won. With the
        // file column at 3, a hit in cell 1 leaves the file unread, while a hit in cell 5 still
        // queues it, because the file comes first in column order.
        if (target.fileColumn >= 0 && mail && fileFirst && mode != 5) {
            RowFile file{row, mail->GetListItemText(target.listId, row), target.outboxListId};
            if (trashColumns) {
                // A group list has no mail text to search, so its path is emptied and the row is
                // skipped below. Rows with none of these flags keep the 0 that mode 1 gives,
                // meaning ordinary mail.
                const std::uint32_t flags = MailRowFlags(list, *trashColumns, row);
                if (flags & kTrashGroupList)
                    file.path.clear();
                else if (flags & kTrashSentItem)
                    file.outboxListId = kMailSentListId;
                else if (flags & kTrashHeldItem)
                    file.outboxListId = kMailHeldListId;
            }
            if (!file.path.empty())
                files.push_back(std::move(file));
        }
        // Rows beyond a cell hit cannot come first, so their files need not be read.
        if (cellRow == row)
            break;
    }
    if (files.empty()) {
        FinishFind(target, cellRow, cellColumn, {}, false);
        return;
    }

    m_finding = true;
    // The flag and the counter are reset before the thread starts; a cancel left over from the
    // last find would otherwise stop this one.
    m_cancel = false;
    m_filesDone = 0;
    ShowFindProgress(true);
    // Installed on the application so that Escape is seen whichever widget has the focus.
    qApp->installEventFilter(this);
    auto* progress = new QTimer(this);
    // Taken before `files` is moved into the worker. It cannot be 0, as an empty list has returned
    // above, so the division in the timer holds.
    const int total = static_cast<int>(files.size());
    connect(progress, &QTimer::timeout, this, [this, total] {
        // The count is atomic because the workers raise it while this timer reads it. 25 files
        // done of 200 give 25 * 100 / 200 = 12; the wide type keeps the product from overflowing.
        if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressBarId)))
            bar->SetPos(static_cast<int>(static_cast<long long>(m_filesDone.load()) * 100 / total));
    });
    progress->start(100);
    // The worker gets its own files, pattern and reader and shares just the two atomics with the
    // UI thread. The control pointer in `target` is merely carried along; FinishFind checks it
    // before use.
    m_worker = std::thread([this, files = std::move(files), pattern, reader = m_readItem, target, cellRow, cellColumn,
                            progress] {
        const RowFilesResult result = SearchRowFiles(files, pattern, reader, m_cancel, &m_filesDone, SearchThreadCount());
        // The index counts queued files, not list rows, so it is turned back into the row stored
        // with the file.
        const int row = result.index >= 0 ? files[static_cast<std::size_t>(result.index)].row : -1;
        // The result goes back to the UI thread, since it touches widgets and m_finding. The call
        // must be queued without blocking: the queued step joins this thread, and a worker waiting
        // for that step would deadlock with it.
        QMetaObject::invokeMethod(
            this,
            [this, result, row, target, cellRow, cellColumn, progress] {
                m_worker.join();
                progress->deleteLater();
                qApp->removeEventFilter(this);
                m_finding = false;
                // A file hit beats the cell hit, because files were queued just where they come
                // first. A hit found before a cancel took effect is still shown.
                if (row >= 0)
                    FinishFind(target, row, target.fileColumn, result.hit, false);
                else
                    FinishFind(target, cellRow, cellColumn, {}, result.cancelled);
            },
            Qt::QueuedConnection);
    });
}

// Raises the flag and returns at once. The find ends later through FinishFind, and Finding() stays
// true until then.
void MainWindowSearch::CancelFind()
{
    m_cancel = true;
}

bool MainWindowSearch::eventFilter(QObject* watched, QEvent* event)
{
    // The key is swallowed, so the Escape that stops a find does not also act on the focused
    // widget.
    if (m_finding && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CancelFind();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowSearch::ShowFindProgress(bool on)
{
    if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kProgressBarId))) {
        bar->SetPos(0);
        bar->setVisible(on);
    }
    if (QWidget* status = m_window.GetControl(kStatusTextId))
        status->setVisible(!on);
}

void MainWindowSearch::ShowNotice(const std::string& text)
{
    if (ContentPane* pane = m_window.Preview())
        pane->SetNotice(text);
}

// Common end of a find, with or without the worker; runs on the UI thread. A cancel, or a list
// that is gone, ends without a message; a row of -1 reports that the end was reached; otherwise
// the hit is marked, selected and previewed. The hook set with SetFindFinished is called on each
// of these ways out.
void MainWindowSearch::FinishFind(const Target& target, int row, int column, const FileHit& hit, bool cancelled)
{
    ShowFindProgress(false);
    // The list may have been reloaded while the files were read.
    CColorList* control = qobject_cast<CColorList*>(m_window.GetControl(target.listId));
    // A row past the end of a shortened list, or a control replaced meanwhile, counts as no hit.
    if (control != target.control || (control && row >= control->List().GetItemCount()))
        row = -1;
    // m_lastWord is kept here, so the same word goes on from the selected row after a cancel.
    if (cancelled || !control) {
        if (m_findFinished)
            m_findFinished(-1);
        return;
    }
    if (row < 0) {
        ShowMessage("最後まで検索しました"_sj, MB_ICONINFORMATION);
        // Forgetting the word makes the next press treat it as new and start over from the end of
        // the list, which lets the find wrap round.
        m_lastWord.clear();
        if (m_findFinished)
            m_findFinished(-1);
        return;
    }
    const int mode = m_window.State().m_viewMode;
    // The test for 0 is needed because a list without a file column has -1 there, which must not
    // pass for a file hit.
    const bool inFile = column == target.fileColumn && column >= 0;
    // A file hit has no matching cell to mark, so -1 is passed for both row and column.
    control->SetFoundCell(inFile || mode == 8 ? -1 : row, inFile || mode == 8 ? -1 : column);
    std::string notice;
    if (inFile)
        notice = FileHitNotice(hit);
    else if (mode != 5 && mode != 8)
        notice = Format("一覧表項目（%s）に存在します"_sj, control->List().Column(column).caption.c_str());
    MainWindowMailLists* mail = m_window.MailLists();
    // A held, sent or draft item, also one lying in the trash, is shown as an item.
    int itemList = target.outboxListId;
    // In the trash the kind of item depends on the row, not on the view mode.
    if (inFile && mail && mode == 1) {
        const std::uint32_t flags = mail->GetItemFlags(target.listId, row);
        itemList = flags & kTrashSentItem ? kMailSentListId : flags & kTrashHeldItem ? kMailHeldListId : 0;
    }
    if (inFile && mail && itemList != 0) {
        control->SelectOnly(row);
        const std::string path = mail->GetListItemText(target.listId, row);
        auto* box = qobject_cast<QLineEdit*>(m_window.GetControl(kSearchFieldId));
        // The length is in bytes of the program's own encoding, to match the offset, not in
        // characters of the box.
        const int length = box ? static_cast<int>(FromQString(box->text()).size()) : 0;
        ShowFoundItem(itemList, path, hit.line, hit.offset, length);
    } else if (inFile && mail && IsMailFolderMode(mode)) {
        const std::string path = mail->GetListItemText(target.listId, row);
        // The mark is handed over before the row is selected and the mail previewed, so it is in
        // place when the text appears. Negative lines are passed as -1, meaning no text line to
        // mark.
        if (ContentPane* preview = m_window.Preview())
            preview->SetFindMark(path, hit.line >= 0 ? hit.line : -1, notice);
        control->SelectOnly(row);
        mail->PreviewItem(path, mail->GetItemFlags(target.listId, row));
    } else {
        control->SelectOnly(row);
    }
    if (!notice.empty())
        ShowNotice(notice);
    // In mode 11 the focus decides which list is searched, so focusing the hit's list keeps the
    // next find in it.
    control->setFocus();
    if (m_findFinished)
        m_findFinished(row);
}

// For a draft, the line and byte offset of the hit are turned into character positions of the
// editor. When that cannot be done, the draft stays open without a selection.
void MainWindowSearch::ShowFoundItem(int listId, const std::string& path, int line, int offset, int length)
{
    MainWindowMailLists* mail = m_window.MailLists();
    if (!mail)
        return;
    if (listId != kMailDraftsListId) {
        mail->PreviewOutboxItem(path, line >= 0 ? line : -1);
        return;
    }
    // The draft is opened first, so that the editor holds its text before positions are set in it.
    // The item is then read again to count through its body.
    mail->PreviewOutboxItem(path);
    auto* editor = qobject_cast<QPlainTextEdit*>(m_window.GetControl(kDraftEditorId));
    CMailItem item;
    if (!editor || line < 0 || offset < 0 || !m_readItem || !m_readItem(path, item))
        return;
    // A hit in a forwarded mail's text is not in the editor.
    if (!item.m_forward.empty() && FileExists(item.m_forward))
        return;
    // The hit counts lines and bytes of the item's text, the editor characters of its own
    // text, which keeps one line break per line.
    const std::string& body = item.m_body;
    std::size_t lineStart = 0;
    int position = 0;
    for (int n = 0; n < line; ++n) {
        const std::size_t end = body.find('\n', lineStart);
        // The body has fewer lines than the hit names, so there is nothing to select.
        if (end == std::string::npos)
            return;
        std::string text = body.substr(lineStart, end - lineStart);
        // The editor keeps a single character per line break, so a carriage return must not be
        // counted.
        std::erase(text, '\r');
        position += static_cast<int>(ToQString(text).size()) + 1;
        lineStart = end + 1;
    }
    // On the last line find() gives npos; the length is then very large and substr takes the rest
    // of the body.
    std::string lineText = body.substr(lineStart, body.find('\n', lineStart) - lineStart);
    std::erase(lineText, '\r');
    // Both ends are held inside the line: an offset past its end gives an empty selection there,
    // and a long length stops at the line's end.
    const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(offset), lineText.size());
    const std::size_t to = std::min<std::size_t>(from + static_cast<std::size_t>(std::max(length, 0)), lineText.size());
    const int start = position + static_cast<int>(ToQString(lineText.substr(0, from)).size());
    const int end = start + static_cast<int>(ToQString(lineText.substr(from, to - from)).size());
    QTextCursor cursor = editor->textCursor();
    // The first call drops the old selection and sets the anchor; the second moves the cursor and
    // leaves the anchor, which selects the text between.
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

// In modes with neither a draft editor nor a preview the result is empty.
std::string MainWindowSearch::GetSearchSeedText(bool whole)
{
    const int mode = m_window.State().m_viewMode;
    QString text;
    if (mode == 3) {
        QWidget* editor = m_window.GetControl(kDraftEditorId);
        // The draft editor may be a plain or a rich text widget, so both are tried.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
            text = plain->textCursor().selectedText();
        else if (auto* rich = qobject_cast<QTextEdit*>(editor))
            text = rich->textCursor().selectedText();
        // The editors give a paragraph separator for a line break.
        text.replace(QChar(0x2029), QLatin1Char('\n'));
    } else if (IsMailFolderMode(mode) || mode == 2 || mode == 4) {
        // The views are asked for before the selection is read; a preview that still has no view
        // gives an empty seed.
        m_window.EnsureWebViews();
        if (ContentPane* pane = m_window.Preview(); pane && pane->View())
            text = pane->View()->SelectedText();
    }
    std::string seed = FromQString(text);
    return whole ? seed : CutSeedText(std::move(seed));
}

// ---- the project search -----------------------------------------------------------------

void MainWindowSearch::OnSearchAllProjects()
{
    // A dialog whose search is running is left alone. Otherwise the old dialog is deleted with its
    // results, and m_findDialog, a QPointer, becomes null by itself.
    if (m_findDialog && m_findDialog->Running())
        return;
    delete m_findDialog.data();
    MainState& state = m_window.State();
    auto* dialog = new CFind(*this, &m_window);
    // These fields are filled before OnInitDialog runs, so they are ready for it.
    dialog->m_seedText = GetSearchSeedText(false);
    dialog->m_viewMode = state.m_viewMode;
    dialog->m_listId = CurrentListIdOf(state);
    dialog->m_allProjects = true;
    dialog->m_historyPath = JoinPath(state.m_paths.m_mailRoot, kSearchHistoryFileName);
    m_findDialog = dialog;
    dialog->OnInitDialog();
    dialog->show();
}

CFind* MainWindowSearch::FindDialog() const
{
    return m_findDialog.data();
}

// Brings up the view that holds the hit, then selects its row. A project must be made current
// before the view mode is set, and the address tab must be in front for its list to be seen.
void MainWindowSearch::ShowSearchHit(const SearchHitRecord& hit)
{
    MainState& state = m_window.State();
    MainWindowLists& lists = m_window.Lists();
    if (CListSlotTable::IsSlotId(hit.listId)) {
        lists.MakeSlotCurrent(hit.listId);
        lists.SetViewMode(10, 0);
        if (m_window.Layout().MainTab() != 0)
            m_window.Layout().SelectMainTab(0);
        lists.SelectFolderTreeRow(hit.listId);
    } else if (hit.listId == kNotSendListId || hit.listId == kNotSendDomainListId) {
        lists.SetViewMode(11, 0);
        lists.SelectFolderTreeRow(kTreeNotSendId);
    }
    auto* control = qobject_cast<CColorList*>(m_window.GetControl(hit.listId));
    if (!control || hit.row < 0)
        return;
    // A project opened for the hit may still be reading its list: the row is selected once
    // the list is there.
    QPointer<CColorList> target(control);
    const int row = hit.row;
    // Returns true when there is nothing left to do, also if the list has been destroyed, and
    // false while it is still loading. A row the loaded list no longer has is left unselected.
    auto select = [target, row] {
        if (!target)
            return true;
        if (target->List().LoadState.load() != kLoadIdle)
            return false;
        if (row < target->List().GetItemCount())
            target->SelectOnly(row);
        return true;
    };
    // Project lists load after opening and are worth waiting for; the not-send lists get this one
    // attempt.
    if (select() || !CListSlotTable::IsSlotId(hit.listId))
        return;
    (void)state;
    // Tries again every 20 ms until the list is idle, then deletes itself. As a child of this
    // object it also goes when the searches do.
    auto* wait = new QTimer(this);
    connect(wait, &QTimer::timeout, this, [wait, select] {
        if (select())
            wait->deleteLater();
    });
    wait->start(20);
}

// Copies one list for the worker in three steps: find or open it on the UI thread, wait here for
// its load, then copy the cells on the UI thread. It must be called off the UI thread, since a
// blocking queued call to one's own thread deadlocks.
bool MainWindowSearch::TakeSearchList(int slot, const std::atomic<int>& stop, SearchListSnapshot& out)
{
    CMain* window = &m_window;
    // Runs `step` on the UI thread and waits for it; nothing once the window is closing.
    auto onUiThread = [this, window](const std::function<void()>& step) {
        // `step` may be captured by reference because the call blocks until it has run. If the
        // window is closing the step is skipped, the caller's variables keep their starting
        // values, and the method returns false.
        QMetaObject::invokeMethod(
            this,
            [window, &step] {
                if (TheMainWindow() == window && !window->State().m_closingFlag.load())
                    step();
            },
            Qt::BlockingQueuedConnection);
    };
    int listId = 0;
    onUiThread([&] {
        MainState& state = m_window.State();
        if (slot < kProjectCount) {
            for (int i = 0; i < kListSlotCount; ++i) {
                const CListSlot& entry = state.m_listSlots[i];
                // The slot number is a project index, which need not be the place in the slot
                // table, so the table is searched for it. A project without a name is passed over.
                if (entry.m_inUse && entry.m_isProject && entry.m_projectIndex == slot
                    && !state.m_projects.m_projects[slot].m_name.empty()) {
                    listId = entry.m_controlId;
                    out.name = state.m_projects.m_projects[slot].m_name;
                    break;
                }
            }
            if (listId == 0)
                return;
            const AddressListModel& list = state.m_slotLists[listId - kFirstSlotId];
            // Opening the project starts the load and changes what the user sees;
            // RestoreProjectAfterSearch puts the former project back. A load already under way is
            // simply waited for.
            if (!list.Loaded && list.LoadState.load() == kLoadIdle) {
                // The list of a project is read when the project opens.
                m_window.Lists().MakeSlotCurrent(listId);
                m_window.Lists().SetViewMode(10, 0);
            }
        } else if (slot == kProjectCount) {
            listId = kNotSendListId;
            out.name = "不送信リスト"_sj;
        } else {
            listId = kNotSendDomainListId;
            out.name = "不送信ドメイン"_sj;
        }
    });
    if (listId == 0)
        return false;
    if (CListSlotTable::IsSlotId(listId)) {
        const AddressListModel& list = m_window.State().m_slotLists[listId - kFirstSlotId];
        // The wait happens on the worker, between the UI steps, so the window stays responsive
        // during the load. `stop` holds 1 while the search may go on; another value ends the wait.
        while (list.LoadState.load() != kLoadIdle && stop.load() == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stop.load() != 1)
            return false;
    }
    bool taken = false;
    onUiThread([&] {
        auto* control = qobject_cast<CColorList*>(m_window.GetControl(listId));
        if (!control)
            return;
        const AddressListModel& list = control->List();
        // Columns from `first` up to but not including `end` are copied. A loaded project with 3
        // comment columns gives 2 to 6, the not-send list 0 and 1, and the domains column 0.
        int first = 0, end = 1;
        if (CListSlotTable::IsSlotId(listId)) {
            first = 2;
            end = list.Loaded ? list.CommentColumns + 4 : 6;
        } else if (listId == kNotSendListId) {
            end = 2;
        }
        end = std::min(end, list.ColumnCount());
        const int rows = list.GetItemCount();
        out.listId = listId;
        // The copied rows start at index 0, so this is added to get the list column back: index 1
        // of a project row is column 3.
        out.firstColumn = first;
        out.rows.resize(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            for (int c = first; c < end; ++c)
                out.rows[static_cast<std::size_t>(r)].emplace_back(list.GetItemText(r, c));
        taken = rows > 0;
    });
    return taken;
}

// Blocks like TakeSearchList and so must also be called off the UI thread. Nothing changes if that
// project is still current or the former list was not a project; the view is refreshed just if the
// window is still in mode 10.
void MainWindowSearch::RestoreProjectAfterSearch(int listId)
{
    QMetaObject::invokeMethod(
        this,
        [this, listId, window = &m_window] {
            if (TheMainWindow() != window || window->State().m_closingFlag.load())
                return;
            MainState& state = m_window.State();
            if (CListSlotTable::IsSlotId(listId) && state.m_currentListId != listId) {
                m_window.Lists().MakeSlotCurrent(listId);
                if (state.m_viewMode == 10)
                    m_window.Lists().SetViewMode(10, 0);
            }
        },
        Qt::BlockingQueuedConnection);
}

// ---- routing --------------------------------------------------------------------------------

void RegisterSearchCommands(CMain& window)
{
    // The window owns the object as its QObject parent, so nobody deletes it here, and the
    // handlers can keep the bare pointer.
    auto* search = new MainWindowSearch(window);
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(kCmdFindNext, [search](int) { search->OnFindNextInList(); });
    router.SetCommandHandler(kCmdSearchAllProjects, [search](int) { search->OnSearchAllProjects(); });
}

MainWindowSearch* SearchOf(CMain& window)
{
    // Found by the object name set in the constructor; changing one without the other makes this
    // return null.
    return window.findChild<MainWindowSearch*>(QStringLiteral("MainWindowSearch"), Qt::FindDirectChildrenOnly);
}

} // namespace brl
