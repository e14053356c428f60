// The timed-reservation and send-reservation dialogs.
#include "app/ui/reservation_dialogs.h"

#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_reservations.h"
#include "app/ui/nt_check.h"
#include "app/ui/timer_send.h"
#include "compose/send_box_fill.h"
#include "controls/menu_items.h"
#include "controls/ui/new_menu.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/project_file.h"
#include "send/reservation_flag.h"
#include "send/reservation_prep.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Both dialogs edit one folder's reservations as rows of a tree widget, and the rows, hidden
// columns included, are the working copy between reading and writing. ReadFolderIntoList fills
// them from the files through SetRow; ReadRow and TableFromList turn them back into records for
// checks, previews and WriteListToFolder. Deleted reservations wait in m_deleted until that write,
// which then hands their recipients back. Prepare works on the files, so a write has to come
// before it. CNewTimer adds an edit state for picking start times, while CJob sends a chosen
// reservation at once.
constexpr int kIconRole = Qt::UserRole + 1;

// Column 0 sorts by the icon number, the others by their text.
class ReservationItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The icon number stands in a data role because column 0 has no text. With the numbers SetRow
    // gives, ascending order puts failed or unreadable rows (26) first, then ordinary ones (27),
    // those that ran (28) and test mode (29). Numbers in the other columns compare as text, so
    // "10" comes before "9".
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == 0)
            return data(0, kIconRole).toInt() < other.data(0, kIconRole).toInt();
        return text(column) < other.text(column);
    }
};

// The reservation list; while it has no row it says so.
class ReservationList : public QTreeWidget {
public:
    ReservationList(QWidget* parent, QString emptyText) : QTreeWidget(parent), m_emptyText(std::move(emptyText)) {}
    const QString& EmptyText() const { return m_emptyText; }

protected:
    // The tree paints its own content first and the text goes over it. The painter is opened on
    // the viewport, since that is the widget a scroll area draws its content on during this event.
    void paintEvent(QPaintEvent* event) override
    {
        QTreeWidget::paintEvent(event);
        if (topLevelItemCount() > 0 || m_emptyText.isEmpty())
            return;
        QPainter painter(viewport());
        painter.drawText(viewport()->rect().adjusted(4, 8, -4, 0), Qt::AlignHCenter | Qt::AlignTop, m_emptyText);
    }

private:
    QString m_emptyText;
};

QString Number(std::int64_t value)
{
    return QString::number(value);
}

QPushButton* MakeButton(QWidget* parent, const char* text)
{
    return new QPushButton(brl::ToQString(text), parent);
}

QLineEdit* ReadOnlyEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    return edit;
}

// Date and time are taken as local time, so the seconds depend on the time zone of the machine.
std::time_t ToTime(const QDate& date, const QTime& time)
{
    return static_cast<std::time_t>(QDateTime(date, time).toSecsSinceEpoch());
}

} // namespace

// ---- CReservationDialog ----

CReservationDialog::CReservationDialog(QWidget* parent, brl::MainWindowReservations& host, int folder)
    : IdDialog(parent), m_host(host), m_folder(folder)
{
    if (parent)
        setFont(parent->font());
    // The empty-list text is given for the timer folder only; the other folder gets an empty
    // string, with which paintEvent draws nothing.
    m_list = Register(kIdList, new ReservationList(this, folder == brl::kTimerFolder
                                                             ? brl::ToQString("タイマー予約がありません"_sj)
                                                             : QString()));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(kColumnCount);
    QStringList headers{QString(), brl::ToQString("ﾌﾟﾛｼﾞｪｸﾄ名"_sj),
                        brl::ToQString(folder == brl::kTimerFolder ? "開始時刻"_sj : "予約時刻"_sj),
                        brl::ToQString("情報"_sj)};
    // The hidden columns carry the rest of the record, so that ReadRow can rebuild a reservation
    // from its row alone. The labels must stay in the order of the column constants, because they
    // are assigned by position.
    for (const char* hidden : {"L_DATEC", "L_TIMEC", "L_CANCEL", "L_EXE", "L_TERR", "L_LOGF", "L_SAVE", "L_PRJF",
                               "L_SBOX", "L_TEXT", "L_INFO", "L_INIT", "L_COUNT", "L_UNREAD", "L_HOLD"})
        headers << QString::fromLatin1(hidden);
    m_list->setHeaderLabels(headers);
    m_list->setColumnWidth(kColIcon, 22);
    m_list->setColumnWidth(kColProject, folder == brl::kTimerFolder ? 100 : 120);
    m_list->setColumnWidth(kColStart, 180);
    m_list->setColumnWidth(kColInfo, folder == brl::kTimerFolder ? 160 : 190);
    for (int c = kColDate; c < kColumnCount; ++c)
        m_list->setColumnHidden(c, true);
    m_list->setSortingEnabled(true);
    m_list->header()->setSortIndicatorShown(true);
    // Column -1 means no sort column: the rows keep the order in which they were added, which is
    // the order of the table read from the folder, until the user clicks a header. TableFromList
    // takes the order shown, so a sort by the user also changes the order that is written.
    m_list->sortByColumn(-1, Qt::AscendingOrder);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowContextMenu(pos); });
}

CReservationDialog::~CReservationDialog()
{
    // Takes the check window down together with the dialog, before the members of this class go.
    // Deleting a null pointer does nothing.
    delete m_check.data();
}

int CReservationDialog::RowCount() const
{
    return m_list->topLevelItemCount();
}

QString CReservationDialog::EmptyListText() const
{
    // The cast holds because the constructor creates m_list as a ReservationList; a list of
    // another type put there would break it.
    return RowCount() == 0 ? static_cast<const ReservationList*>(m_list)->EmptyText() : QString();
}

int CReservationDialog::RowIcon(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->data(kColIcon, kIconRole).toInt() : 0;
}

QString CReservationDialog::RowText(int row, int column) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->text(column) : QString();
}

// A row outside the list, such as the -1 that RowCount() - 1 gives on an empty list, only clears
// the selection. Callers rely on this and do not test for an empty list first.
void CReservationDialog::SelectRow(int row)
{
    m_list->clearSelection();
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        item->setSelected(true);
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
    }
}

// With several rows selected this is the topmost one in list order, not the one clicked last; -1
// means that nothing is selected.
int CReservationDialog::SelectedRow() const
{
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

// The numbers come out in ascending order, on which DeleteRows depends.
std::vector<int> CReservationDialog::SelectedRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < RowCount(); ++r)
        if (m_list->topLevelItem(r)->isSelected())
            rows.push_back(r);
    return rows;
}

// Writes a complete record into the row, the counterpart of ReadRow. The icon and the information
// text are derived here and not read back, so a change to a record shows only after it has passed
// through SetRow again.
void CReservationDialog::SetRow(QTreeWidgetItem* item, const CReservationTable& table, int s)
{
    // The test mode of the reservation's project: its settings copy once prepared.
    int testMode = m_job.m_tMode;
    // The settings copy is read only when the reservation is prepared and the path lies in this
    // reservation folder. Otherwise the test mode of the dialog's own job stands in.
    if (table.Save[s] == 1 && brl::IsReservationCopyPath(m_host.Window().State().m_paths, m_folder, table.Projf[s])) {
        CProject copy;
        ReadWriteProjectIni(1, copy, table.Projf[s]);
        testMode = copy.m_tMode;
    }
    // The later tests override the earlier ones: a reservation that ran and also has an error gets
    // 28 first and then 26. A row in test mode shows 29 only while it has neither run nor failed.
    int icon = testMode ? 29 : 27;
    if (table.Exe[s])
        icon = 28;
    if (table.TErr[s] || table.Unreadable[s])
        icon = 26;
    // The number is stored even when the image list has no picture for it, so sorting by this
    // column works without the icons.
    item->setData(kColIcon, kIconRole, icon);
    const QList<QIcon>& images = m_host.Window().Lists().FolderImages().Images();
    item->setIcon(kColIcon, icon < images.size() ? images[icon] : QIcon());
    item->setText(kColProject, brl::ToQString(table.Project[s]));
    // An unreadable file whose Date and Time did not read shows no start rather than 1970.
    const bool startRead = !table.Unreadable[s] || table.Date[s] != 0 || table.Time[s] != 0;
    item->setText(kColStart, !startRead ? QString()
                                        : brl::ToQString(m_folder == brl::kTimerFolder
                                                             ? brl::FormatTimerStart(table.Date[s], table.Time[s])
                                                             : brl::FormatJobStart(table.Date[s], table.Time[s])));
    item->setText(kColInfo, brl::ToQString(brl::ReservationStatusText(table, s, m_host.FindProject(table.Project[s]))));
    // Start times stay whole 64-bit values.
    item->setText(kColDate, Number(table.Date[s]));
    item->setText(kColTime, Number(table.Time[s]));
    item->setText(kColCancel, Number(table.Cancel[s]));
    item->setText(kColExe, Number(table.Exe[s]));
    item->setText(kColTErr, Number(table.TErr[s]));
    item->setText(kColLog, brl::ToQString(table.LogFile[s]));
    item->setText(kColSave, Number(table.Save[s]));
    item->setText(kColProjf, brl::ToQString(table.Projf[s]));
    item->setText(kColSBox, brl::ToQString(table.SBoxf[s]));
    item->setText(kColText, brl::ToQString(table.Textf[s]));
    item->setText(kColInfof, brl::ToQString(table.Infof[s]));
    item->setText(kColFile, brl::ToQString(table.FilePath[s]));
    item->setText(kColCount, Number(table.Count[s]));
    item->setText(kColUnreadable, Number(table.Unreadable[s]));
    item->setText(kColHeld, brl::ToQString(table.Holdf[s]));
}

// The row must have been filled by SetRow. Numbers are parsed from the hidden texts, and a text
// that is no number gives 0. Date and Time go through toLongLong to keep their 64 bits. Callers
// with a single row use slot 0 of a fresh table and set Num themselves where it is needed.
void CReservationDialog::ReadRow(const QTreeWidgetItem* item, CReservationTable& table, int s) const
{
    table.Project[s] = brl::FromQString(item->text(kColProject));
    table.Date[s] = item->text(kColDate).toLongLong();
    table.Time[s] = item->text(kColTime).toLongLong();
    table.Cancel[s] = item->text(kColCancel).toInt();
    table.Exe[s] = item->text(kColExe).toInt();
    table.TErr[s] = item->text(kColTErr).toInt();
    table.LogFile[s] = brl::FromQString(item->text(kColLog));
    table.Save[s] = item->text(kColSave).toInt();
    table.Projf[s] = brl::FromQString(item->text(kColProjf));
    table.SBoxf[s] = brl::FromQString(item->text(kColSBox));
    table.Textf[s] = brl::FromQString(item->text(kColText));
    table.Infof[s] = brl::FromQString(item->text(kColInfof));
    table.FilePath[s] = brl::FromQString(item->text(kColFile));
    table.Count[s] = item->text(kColCount).toInt();
    table.Unreadable[s] = item->text(kColUnreadable).toInt();
    table.Holdf[s] = brl::FromQString(item->text(kColHeld));
}

// List row r becomes slot r, up to kReservationSlots. m_monitor and m_surplus have no row of their
// own and are carried over from the last reading, so that the table passed to the writer still has
// them. Calls to the host that take a reservation number count from 1 and therefore pass the row
// plus 1.
CReservationTable CReservationDialog::TableFromList() const
{
    CReservationTable table;
    table.Monitor = m_monitor;
    table.Surplus = m_surplus;
    table.Num = std::min(RowCount(), brl::kReservationSlots);
    for (int r = 0; r < table.Num; ++r)
        ReadRow(m_list->topLevelItem(r), table, r);
    return table;
}

// Rebuilds the rows from the files, so a change that WriteListToFolder has not written yet is
// lost. Interrupted sends are taken up before the reading, so that the rows show the folder as
// that step leaves it. At the end the last row is selected, or none in an empty list.
void CReservationDialog::ReadFolderIntoList()
{
    brl::MainState& state = m_host.Window().State();
    m_host.TakeUpInterruptedSend(m_folder);
    CReservationTable table;
    ReadReservationFiles(state.m_paths, m_folder, table);
    m_monitor = table.Monitor;
    m_surplus = table.Surplus;
    m_host.NameUnclaimedCopies(m_folder, table);
    // m_surplusNamed keeps this message to once per dialog, although the folder is read again
    // after a send or a failed standby. With 50 slots the text says that entries from the 51st on
    // are not shown.
    if (!m_surplus.empty() && !m_surplusNamed) {
        m_surplusNamed = true;
        brl::ShowMessage(brl::Format("予約ファイルが多すぎます。%d 件目以降は表示されません"_sj, brl::kReservationSlots + 1),
                         brl::MB_ICONINFORMATION);
    }
    // Sorting is off while the rows are filled: with it on, a row could move as soon as its sort
    // column got its text.
    m_list->setSortingEnabled(false);
    m_list->clear();
    for (int s = 0; s < table.Num; ++s) {
        auto* item = new ReservationItem(m_list);
        SetRow(item, table, s);
    }
    m_list->setSortingEnabled(true);
    SelectRow(RowCount() - 1);
}

// False means that the reservations were not written; m_deleted is then kept, so that the next
// attempt still returns those recipients. The callers stop on false, which leaves their dialog
// open. A failed return of recipients does not make the result false, because the reservations are
// already on disk by then.
bool CReservationDialog::WriteListToFolder()
{
    brl::MainState& state = m_host.Window().State();
    CReservationTable table = TableFromList();
    // The reservations go first, their recipients back to their projects after: a stop in
    // between leaves the rows in a copy nothing sends, never a reservation that sends them
    // beside the project that has them again.
    brl::FileFailure failure;
    if (!WriteReservationFiles(state.m_paths, m_folder, table, &failure)) {
        brl::ShowMessage(brl::SaveFailureText(brl::Format("予約情報を保存できませんでした。\n%s"_sj,
                                                          GetReservationFolder(state.m_paths, m_folder).c_str()),
                                              failure),
                         brl::MB_ICONSTOP);
        return false;
    }
    for (const CReservationTable& gone : m_deleted) {
        // Three outcomes are told apart: no error text means that the rows are back in the
        // project, whose send box is loaded again; an error with keptInCopy set is reported as
        // information; any other error is reported as a failure together with the path of the
        // copy.
        bool keptInCopy = false;
        const std::string error = ReturnReservationRows(state.m_paths, m_folder, gone, 0, &keptInCopy);
        if (error.empty()) {
            m_host.ReloadSendBox(gone.Project[0]);
            continue;
        }
        if (keptInCopy) {
            // The reservation is gone; its recipients stay in the copy the message names.
            brl::ShowMessage(error, brl::MB_ICONINFORMATION);
            m_host.CopyNamed(gone.SBoxf[0]);
            continue;
        }
        // The rows stay in the copy, which the message names.
        brl::ShowMessage(brl::Format("%s\n%s"_sj, error.c_str(), gone.SBoxf[0].c_str()), brl::MB_ICONSTOP);
        m_host.CopyNamed(gone.SBoxf[0]);
    }
    // Cleared even when a return failed, so that a later write in the same dialog does not try the
    // same reservations a second time.
    m_deleted.clear();
    return true;
}

// Takes the reservations from the folder and not from the list, so WriteListToFolder must have
// succeeded just before. The messages are shown here; callers look at the returned path only if
// they need to know the outcome, as OnSend does, for which an empty path is a failure.
std::string CReservationDialog::Prepare()
{
    const brl::PrepareResult result = PrepareTimedSend(m_host.Window().State().m_paths, m_folder, m_job);
    for (const std::string& message : result.messages)
        brl::ShowMessage(message, brl::MB_ICONSTOP);
    // A slot other than 0 means that a reservation was taken up; its preparation moves the
    // project's send box, so the one on display is loaded again.
    if (result.slot)
        m_host.ReloadSendBox(m_job.m_projectName);
    return result.infoPath;
}

// Rows must be in ascending order. Both questions are asked before anything changes, so a Cancel
// at either leaves the list as it was. Only the list and m_deleted change here; files and send
// boxes follow in WriteListToFolder, and a dialog closed without that write leaves the
// reservations on disk.
void CReservationDialog::DeleteRows(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    const brl::DataFolderPaths& paths = m_host.Window().State().m_paths;
    std::vector<CReservationTable> holding;
    int recipients = 0;
    std::string unreadable;
    for (int r : rows) {
        CReservationTable one;
        ReadRow(m_list->topLevelItem(r), one, 0);
        one.Num = 1;
        if (one.Unreadable[0])
            unreadable += brl::BaseName(one.FilePath[0]) + "\n";
        // Only a reservation with its own copy of the send box in this folder has recipients to
        // give back. One that is not prepared yet has no such copy, and its recipients are still
        // in the project.
        if (one.SBoxf[0].empty() || !brl::IsReservationCopyPath(paths, m_folder, one.SBoxf[0]))
            continue;
        const int n = brl::CountSendBoxRows(one.SBoxf[0]);
        if (n == 0)
            continue;
        recipients += n;
        holding.push_back(std::move(one));
    }
    if (!unreadable.empty() &&
        brl::ShowMessage(brl::Format("次の予約ファイルは読めないまま残してあります。\n%s\nこれらの予約を削除しますか？"_sj,
                                     unreadable.c_str()),
                         brl::MB_OKCANCEL | brl::MB_ICONQUESTION) != brl::IDOK)
        return;
    if (recipients > 0 &&
        brl::ShowMessage(brl::Format("削除する予約には未送信の送信先が %d 件あります。\n"
                                     "これらの送信先をプロジェクトの送信BOXに戻して削除しますか？"_sj,
                                     recipients),
                         brl::MB_OKCANCEL | brl::MB_ICONQUESTION) != brl::IDOK)
        return;
    m_deleted.insert(m_deleted.end(), holding.begin(), holding.end());
    // Removal runs from the last row up, so that the numbers still to come stay valid: for rows 1
    // and 3 of five, 3 goes first and then 1. takeTopLevelItem hands the item over to the caller,
    // hence the delete.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        delete m_list->takeTopLevelItem(*it);
    // The row that moved into the first gap is selected, or the last row if the gap was at the
    // end. In the example with rows 1 and 3 of five, three rows remain and min(1, 2) selects row
    // 1; an emptied list gives -1 and selects nothing.
    SelectRow(std::min(rows.front(), RowCount() - 1));
}

bool CReservationDialog::HasRoomForAnother()
{
    // Files beyond the limit count too, since they are still in the folder. With a limit of 50, a
    // full list and 3 surplus files, deleting two rows gives 48 + 3 = 51 and there is no room yet;
    // after four deletions 46 + 3 = 49 leaves room for one.
    if (RowCount() + static_cast<int>(m_surplus.size()) < brl::kReservationSlots)
        return true;
    brl::ShowMessage(m_folder == brl::kTimerFolder ? "タイマー予約は50件までです。"_sj : "送信予約は50件までです。"_sj,
                     brl::MB_ICONSTOP);
    return false;
}

// One check window exists at a time: the previous one goes before the new one opens. The table is
// built from the list, so edits that are not yet written are checked as they stand. Selected rows
// beyond the table's slots are passed over.
void CReservationDialog::OpenCheckWindow(bool timerTitle, bool stopAfterRun)
{
    delete m_check.data();
    auto* check = new CNTCheck(this, timerTitle, true);
    m_check = check;
    check->show();
    const CReservationTable table = TableFromList();
    for (int r : SelectedRows())
        if (r < table.Num)
            m_host.CheckReservation(m_folder, table, r + 1, m_job, stopAfterRun, *check);
}

void CReservationDialog::PreviewSelected()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const CReservationTable table = TableFromList();
    if (table.Save[row] != 1) {
        // The body and the recipients of a reservation are copied only when it is prepared.
        brl::ShowMessage("この予約はまだ送信の準備ができていないため、プレビューできません。\n"
                         "OKでダイアログを閉じると準備されます。"_sj,
                         brl::MB_ICONINFORMATION);
        return;
    }
    m_host.PreviewReservation(m_folder, table, row + 1);
}

void CReservationDialog::ShowSelectedLog()
{
    const int row = SelectedRow();
    if (row >= 0)
        m_host.ShowReservationLog(brl::FromQString(m_list->topLevelItem(row)->text(kColLog)));
}

// An entry with id 0 is a separator, so a command must have another id. The menu returns the
// chosen id instead of sending it, and 0 means it was closed without a choice. The command runs
// after the menu is destroyed, since it may open dialogs of its own.
void CReservationDialog::ShowContextMenu(const QPoint& pos)
{
    CNewMenu menu;
    menu.CreatePopupMenu();
    for (const auto& [id, text] : ContextMenuItems())
        menu.AppendIconItem(id ? brl::MF_STRING : brl::MF_SEPARATOR, static_cast<std::uintptr_t>(id), text);
    const int command = menu.TrackPopupMenu(brl::TPM_LEFTALIGN | brl::TPM_RIGHTBUTTON | brl::TPM_RETURNCMD,
                                            m_list->viewport()->mapToGlobal(pos));
    menu.DestroyMenu();
    if (command)
        OnMenuCommand(command);
}

// For a prepared reservation the job is rebuilt from its copies; for one not prepared yet the
// values of the dialog's job are shown. The work is done on a copy of m_job, which later
// preparations still need unchanged. A negative s empties the four fields.
void CReservationDialog::ShowDetails(const CReservationTable& table, int s, QLineEdit* project, QLineEdit* list,
                                     QLineEdit* body, QLineEdit* server)
{
    CProject record;
    CSendJob job = m_job;
    if (s >= 0 && table.Save[s] == 1)
        m_host.RebuildReservedJob(m_folder, table, s + 1, record, job);
    project->setText(s >= 0 ? brl::ToQString(table.Project[s]) : QString());
    list->setText(s >= 0 ? brl::ToQString(job.m_file) : QString());
    body->setText(s >= 0 ? brl::ToQString(job.m_text) : QString());
    server->setText(s >= 0 ? brl::ToQString(job.m_srvr) : QString());
}

// ---- CNewTimer ----

CNewTimer::CNewTimer(QWidget* parent, brl::MainWindowReservations& host, const CSendJob& job, int sendBoxRows)
    : CReservationDialog(parent, host, brl::kTimerFolder)
{
    // The job must be set before the list is filled, because SetRow takes the test mode of
    // unprepared rows from it.
    m_job = job;
    m_sendBoxRows = sendBoxRows;
    setWindowTitle(brl::ToQString("ﾀｲﾏｰ送信の予約"_sj));

    auto* standby = Register(kIdStandby, MakeButton(this, "スタンバイ(&S)"_sj));
    auto* ok = Register(1, MakeButton(this, "OK"));
    auto* check = Register(kIdCheck, MakeButton(this, "予約情報の確認(&C)"_sj));
    auto* preview = Register(kIdPreview, MakeButton(this, "プレビュー(&P)"_sj));
    auto* add = Register(kIdRegister, MakeButton(this, "予約登録(&A)"_sj));
    auto* save = Register(kIdSave, MakeButton(this, "保存(&V)"_sj));
    auto* now = Register(kIdNow, MakeButton(this, "現時刻(&T)"_sj));
    auto* help = Register(kIdHelp, MakeButton(this, "ﾍﾙﾌﾟ(&H)"_sj));
    auto* note = Register(1018, new QLabel(brl::ToQString("予約登録ボタンをクリック後に送信開始日時を指定します。\n"
                                                          "保存後にスタンバイボタンで送信待ち状態になります。"_sj),
                                           this));
    m_calendar = Register(kIdCalendar, new QCalendarWidget(this));
    m_date = Register(kIdDate, new QDateEdit(this));
    m_date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    m_time = Register(kIdTime, new QTimeEdit(this));
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_offsets = Register(kIdOffsets, new QComboBox(this));
    for (const char* text : {"1分後"_sj, "5分後"_sj, "10分後"_sj, "1時間後"_sj, "2時間後"_sj, "3時間後"_sj, "1日後"_sj,
                             "明日の0時"_sj})
        m_offsets->addItem(brl::ToQString(text));
    // Index 3 is the entry for one hour later. Setting it does not move the start, because the
    // activated signal connected below comes only from a choice by the user.
    m_offsets->setCurrentIndex(3);
    const int editIds[] = {kIdProjectName, kIdListSource, kIdBodyFile, kIdServer};
    for (int i = 0; i < 4; ++i)
        m_edits[i] = Register(editIds[i], ReadOnlyEdit(this));

    auto* layout = new QGridLayout(this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {standby, check, preview, add})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(ok);
    layout->addWidget(note, 0, 0, 1, 3);
    layout->addWidget(m_list, 1, 0, 1, 3);
    // The start's fields and their save button stand beside the calendar: under it they were the
    // last of the content, which a short screen scrolls out of sight as the dialog opens.
    auto* start = new QFormLayout;
    start->addRow(Register(1030, new QLabel(brl::ToQString("開始日"_sj), this)), m_date);
    start->addRow(Register(1076, new QLabel(brl::ToQString("開始時間"_sj), this)), m_time);
    start->addRow(m_offsets, now);
    start->addRow(save);
    layout->addWidget(new QLabel(brl::ToQString("送信開始日時"_sj), this), 2, 0, 1, 2);
    layout->addWidget(m_calendar, 3, 0, Qt::AlignTop);
    layout->addLayout(start, 3, 1, Qt::AlignTop);
    auto* details = new QFormLayout;
    const char* captions[] = {"ﾌﾟﾛｼﾞｪｸﾄ名"_sj, "送信名簿"_sj, "ﾒｰﾙ本文"_sj, "送信ｻｰﾊﾞｰ"_sj};
    details->addRow(new QLabel(brl::ToQString("送信するプロジェクト"_sj), this));
    for (int i = 0; i < 4; ++i)
        details->addRow(brl::ToQString(captions[i]), m_edits[i]);
    layout->addLayout(details, 2, 2, 2, 1, Qt::AlignTop);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
    layout->addLayout(buttons, 4, 0, 1, 3);

    connect(standby, &QPushButton::clicked, this, [this] { OnStandby(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(check, &QPushButton::clicked, this, [this] { OpenCheckWindow(true, true); });
    connect(preview, &QPushButton::clicked, this, [this] { PreviewSelected(); });
    connect(add, &QPushButton::clicked, this, [this] { OnRegister(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSaveRow(); });
    connect(now, &QPushButton::clicked, this, [this] { OnNowButton(); });
    connect(help, &QPushButton::clicked, this, [this] { brl::OpenHelpPage("fnc_timer.htm", this); });
    connect(m_offsets, &QComboBox::activated, this, [this](int index) { OnQuickOffset(index); });
    // The calendar only feeds the date field; what is saved is read from the date and time fields.
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& date) { m_date->setDate(date); });
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnRowClicked(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnRowDoubleClicked(m_list->indexOfTopLevelItem(item)); });
    // Connected before the list is filled, so UpdateEnabled already runs while ReadFolderIntoList
    // selects a row. The controls it looks up must all be registered by this point.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateEnabled(); });

    ShowStart(m_host.Now());
    ReadFolderIntoList();
    // The folder is rewritten at once in the order of the list.
    WriteListToFolder();
    UpdateEnabled();
    resize(700, 560);
}

// The start fields follow m_editMode alone, so a change of m_editMode has to be followed by a call
// of this method. The register button is left out on purpose of OnRegister, which turns it off
// itself.
void CNewTimer::UpdateEnabled()
{
    const bool edit = m_editMode != 0;
    for (int id : {kIdSave, kIdNow, kIdDate, kIdTime, kIdOffsets, 1030, 1076})
        Control(id)->setEnabled(edit);
    Control(kIdCheck)->setEnabled(RowCount() > 0);
    Control(kIdPreview)->setEnabled(SelectedRow() >= 0);
}

void CNewTimer::ShowStart(std::time_t when)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(when);
    m_date->setDate(at.date());
    m_time->setTime(at.time());
    m_calendar->setSelectedDate(at.date());
}

std::int64_t CNewTimer::PickedStart() const
{
    return ToTime(m_date->date(), m_time->time());
}

void CNewTimer::OnRegister()
{
    // An empty send box is registered too: its preparation finds no send box to move, says
    // so and marks the reservation failed, so that it never runs.
    if (!HasRoomForAnother())
        return;
    // The new reservation exists only in m_current until OnSaveRow adds it as a row with its
    // start.
    m_current = CReservationTable{};
    m_current.Project[0] = m_job.m_projectName;
    m_current.Count[0] = m_sendBoxRows;
    m_current.Num = 1;
    ShowDetails(m_current, 0, m_edits[0], m_edits[1], m_edits[2], m_edits[3]);
    // A project is registered once per opening of the dialog: nothing turns this button on again,
    // and the menu's add command tests the same button.
    Control(kIdRegister)->setEnabled(false);
    // m_rowToUpdate tells OnSaveRow what to do: 0 adds m_current as a new row, a positive value
    // (row number plus 1, set by OnRowClicked) changes existing rows, and -1 means there is
    // nothing to save.
    m_rowToUpdate = 0;
    m_editMode = 1;
    UpdateEnabled();
}

void CNewTimer::OnSaveRow()
{
    if (m_rowToUpdate < 0)
        return;
    brl::MainState& state = m_host.Window().State();
    // Date is midnight of the chosen day and Time the full start on that day, both in seconds
    // since 1970. For 09:30:00 on a day without a clock change, Time is 34200 greater than Date.
    const std::int64_t date = ToTime(m_date->date(), QTime(0, 0));
    const std::int64_t time = ToTime(m_date->date(), m_time->time());
    // The project the check looks at: the settings copy once prepared.
    CProject project;
    CSendJob job = m_job;
    if (m_current.Save[0] == 1) {
        m_host.RebuildReservedJob(brl::kTimerFolder, m_current, 1, project, job);
        // The record read from the settings copy takes over the file path of the project still
        // known under that name; if there is none, the record's own path stays.
        if (const CProject* live = m_host.FindProject(project.m_name))
            project.m_file = live->m_file;
    } else {
        ExchangeJobAndProject(job, project, 1);
        project.m_name = m_current.Project[0];
    }
    std::string message;
    // A failed check does not stop the save: err goes into TErr, and SetRow then shows the row
    // with icon 26.
    const int err = CheckReservationEntry(true, date, time, project, state.m_projects, message, m_host.Now());

    auto apply = [&](CReservationTable& table, int s) {
        table.Date[s] = date;
        table.Time[s] = time;
        table.TErr[s] = err;
        // A reservation that ran is armed again by a new start.
        if (err == 0)
            table.Exe[s] = 0;
    };
    // Rows are changed by number below. With sorting on, a new text in the sort column could move
    // a row, and the numbers still to come would point at others.
    m_list->setSortingEnabled(false);
    if (m_rowToUpdate == 0) {
        apply(m_current, 0);
        auto* item = new ReservationItem(m_list);
        SetRow(item, m_current, 0);
        SelectRow(RowCount() - 1);
    } else {
        // The one start and its one check result go to every selected row. Each row is read
        // completely first, because SetRow writes all the columns and would otherwise empty the
        // rest of the record.
        for (int r : SelectedRows()) {
            CReservationTable one;
            ReadRow(m_list->topLevelItem(r), one, 0);
            apply(one, 0);
            SetRow(m_list->topLevelItem(r), one, 0);
        }
    }
    m_list->setSortingEnabled(true);
    m_rowToUpdate = -1;
    m_editMode = 0;
    UpdateEnabled();
}

// The offset counts from the present moment and not from the start on display, so choosing the
// same entry twice does not add up.
void CNewTimer::OnQuickOffset(int choice)
{
    ShowStart(brl::ApplyQuickOffset(m_host.Now(), choice));
}

void CNewTimer::OnNowButton()
{
    ShowStart(m_host.Now());
}

// The table is read again after Prepare, so that the search for the next start uses what is on
// disk and not the list. If nothing is due, the dialog stays open with the list read anew.
void CNewTimer::OnStandby()
{
    if (!WriteListToFolder())
        return;
    Prepare();
    brl::MainState& state = m_host.Window().State();
    CReservationTable table;
    ReadReservationFiles(state.m_paths, brl::kTimerFolder, table);
    std::int64_t date = 0, time = 0;
    if (FindNextDueReservation(table, state.m_projects, date, time) == 0) {
        brl::ShowMessage("タイマー予約できる項目がありません"_sj, brl::MB_ICONQUESTION);
        ReadFolderIntoList();
        return;
    }
    SetReservationPending(true);
    m_host.Window().Router().PostMessage(brl::kMsgStartStandby);
    // The base class's accept is called directly, since this class's own would write the list and
    // prepare a second time.
    IdDialog::accept();
}

// A failed write keeps the dialog open, so that the edits are not lost. A failed preparation does
// not: Prepare has shown its messages and the reservations are already saved.
void CNewTimer::accept()
{
    if (!WriteListToFolder())
        return;
    Prepare();
    IdDialog::accept();
}

// A single click only shows the reservation and ends an edit in progress. It also loads m_current,
// which OnSaveRow, a double click and the change command then work with.
void CNewTimer::OnRowClicked(int row)
{
    if (row < 0)
        return;
    m_rowToUpdate = row + 1;
    m_current = CReservationTable{};
    ReadRow(m_list->topLevelItem(row), m_current, 0);
    m_current.Num = 1;
    ShowStart(static_cast<std::time_t>(brl::CombineStart(m_current.Date[0], m_current.Time[0])));
    ShowDetails(m_current, 0, m_edits[0], m_edits[1], m_edits[2], m_edits[3]);
    m_editMode = 0;
    UpdateEnabled();
}

void CNewTimer::OnRowDoubleClicked(int row)
{
    OnRowClicked(row);
    // A file that did not read whole is never rewritten, so its row is not edited either.
    if (row >= 0 && m_current.Exe[0] == 0 && !m_current.Unreadable[0]) {
        m_editMode = 1;
        UpdateEnabled();
    }
}

void CNewTimer::ToggleSuspended()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // The first selected row decides for all: if it is active, every selected row is suspended,
    // even one that was so already; if it is suspended, all become active. Cancel values 0, 1, 0
    // thus become 1, 1, 1.
    const int cancel = m_list->topLevelItem(rows.front())->text(kColCancel).toInt() ? 0 : 1;
    for (int r : rows) {
        QTreeWidgetItem* item = m_list->topLevelItem(r);
        CReservationTable one;
        ReadRow(item, one, 0);
        one.Cancel[0] = cancel;
        SetRow(item, one, 0);
    }
}

std::vector<std::pair<int, std::string>> CNewTimer::ContextMenuItems() const
{
    std::vector<std::pair<int, std::string>> items;
    const int row = SelectedRow();
    if (RowCount() == 0) {
        items.emplace_back(kCmdAdd, "項目を追加する"_sj);
        return items;
    }
    if (row >= 0) {
        items.emplace_back(kCmdDelete, "この項目を削除する"_sj);
        // A reservation that has run offers its log; one that has not offers the change and
        // suspend commands in its place.
        if (m_list->topLevelItem(row)->text(kColExe).toInt())
            items.emplace_back(kCmdLog, "この項目のログを表示する"_sj);
        else
            items.emplace_back(kCmdChange, "この項目を変更する"_sj);
        if (!m_list->topLevelItem(row)->text(kColExe).toInt())
            items.emplace_back(kCmdSuspend, m_list->topLevelItem(row)->text(kColCancel).toInt()
                                                ? "この項目を有効に戻す"_sj
                                                : "この項目を一時無効にする"_sj);
        items.emplace_back(0, std::string());
        items.emplace_back(kCmdCheckRow, "この項目のエラーをチェックする"_sj);
        items.emplace_back(0, std::string());
    }
    items.emplace_back(kCmdAdd, "項目を追加する"_sj);
    items.emplace_back(0, std::string());
    items.emplace_back(kCmdDeleteAll, "全ての項目を削除する"_sj);
    return items;
}

void CNewTimer::OnMenuCommand(int id)
{
    // A command first ends an edit in progress; only registering and changing switch it on again.
    // UpdateEnabled at the end brings the fields in line.
    m_editMode = 0;
    switch (id) {
    case kCmdDelete: DeleteRows(SelectedRows()); break;
    case kCmdDeleteAll: {
        std::vector<int> all(RowCount());
        for (int r = 0; r < RowCount(); ++r)
            all[r] = r;
        DeleteRows(all);
        break;
    }
    case kCmdLog: ShowSelectedLog(); break;
    case kCmdChange:
        if (SelectedRow() >= 0) {
            OnRowClicked(SelectedRow());
            // Set after OnRowClicked, which has just put it to 0. An unreadable reservation is
            // shown but stays closed to editing.
            m_editMode = m_current.Unreadable[0] ? 0 : 1;
        }
        break;
    case kCmdCheckRow: OpenCheckWindow(true, false); break;
    case kCmdSuspend: ToggleSuspended(); break;
    case kCmdAdd:
        // The menu lists this entry even while the button is off; it then does nothing.
        if (Control(kIdRegister)->isEnabled())
            OnRegister();
        break;
    default: break;
    }
    UpdateEnabled();
}

// ---- CJob ----

CJob::CJob(QWidget* parent, brl::MainWindowReservations& host, const CSendJob& job, int sendBoxRows)
    : CReservationDialog(parent, host, brl::kJobFolder)
{
    m_job = job;
    m_sendBoxRows = sendBoxRows;
    setWindowTitle(brl::ToQString("送信予約の操作"_sj));
    auto* send = Register(kIdSend, MakeButton(this, "　送信(&X)"_sj));
    auto* preview = Register(kIdPreview, MakeButton(this, "ﾌﾟﾚﾋﾞｭｰ(&P)"_sj));
    auto* check = Register(kIdCheck, MakeButton(this, "確認(&Y)"_sj));
    auto* add = Register(kIdRegister, MakeButton(this, "予約登録(&Y)"_sj));
    auto* ok = Register(1, MakeButton(this, "OK"));
    auto* cancel = Register(2, MakeButton(this, "キャンセル"_sj));
    auto* help = Register(kIdHelp, MakeButton(this, "ヘルプ(&H)"_sj));
    const int editIds[] = {1028, 1260, 1031, 1161};
    for (int i = 0; i < 4; ++i)
        m_edits[i] = Register(editIds[i], ReadOnlyEdit(this));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    for (QPushButton* b : {send, preview, check})
        top->addWidget(b);
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    auto* details = new QFormLayout;
    const char* captions[] = {"ﾌﾟﾛｼﾞｪｸﾄ名"_sj, "送信名簿"_sj, "ﾒｰﾙ本文"_sj, "送信ｻｰﾊﾞｰ"_sj};
    for (int i = 0; i < 4; ++i)
        details->addRow(brl::ToQString(captions[i]), m_edits[i]);
    details->addRow(add);
    layout->addLayout(details);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton* b : {ok, cancel, help})
        bottom->addWidget(b);
    layout->addLayout(bottom);

    connect(send, &QPushButton::clicked, this, [this] { OnSend(); });
    connect(preview, &QPushButton::clicked, this, [this] { PreviewSelected(); });
    connect(check, &QPushButton::clicked, this, [this] { OpenCheckWindow(false, true); });
    connect(add, &QPushButton::clicked, this, [this] { OnRegister(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(help, &QPushButton::clicked, this, [this] { brl::OpenHelpPage("fnc_yoyaku.htm", this); });
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnRowClicked(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateEnabled(); });

    ReadFolderIntoList();
    // With an empty list SelectedRow gives -1, which empties the detail fields.
    OnRowClicked(SelectedRow());
    // The question is queued rather than asked here, because a modal message inside the
    // constructor would come before the dialog itself is shown. With this dialog as the context
    // object, the call is dropped if the dialog is destroyed first.
    if (m_sendBoxRows > 0)
        QMetaObject::invokeMethod(this, [this] { AskRegistration(); }, Qt::QueuedConnection);
    else
        add->setEnabled(false);
    UpdateEnabled();
    resize(620, 420);
}

void CJob::UpdateEnabled()
{
    const bool selected = SelectedRow() >= 0;
    Control(kIdSend)->setEnabled(selected);
    Control(kIdPreview)->setEnabled(selected);
    Control(kIdCheck)->setEnabled(selected);
}

void CJob::AskRegistration()
{
    // Tested again because the call was queued: the project may have been registered by the time
    // it runs.
    if (!Control(kIdRegister)->isEnabled())
        return;
    if (brl::ShowMessage("現在のプロジェクトを予約登録しますか？\n予約操作は後からでもできます\n\n予約する　OK\n"
                         "今は予約しない　キャンセル"_sj,
                         brl::MB_OKCANCEL | brl::MB_ICONINFORMATION) == brl::IDOK)
        OnRegister();
}

void CJob::OnRegister()
{
    if (m_sendBoxRows == 0) {
        brl::ShowMessage("このプロジェクトの送信BOXには送信先がありません"_sj, brl::MB_ICONSTOP);
        return;
    }
    if (!HasRoomForAnother())
        return;
    CReservationTable row;
    row.Project[0] = m_job.m_projectName;
    // No start is chosen in this dialog, so Date and Time both hold the moment of registration,
    // unlike the timer's pair of midnight and start.
    row.Date[0] = row.Time[0] = m_host.Now();
    row.Count[0] = m_sendBoxRows;
    row.Num = 1;
    m_list->setSortingEnabled(false);
    auto* item = new ReservationItem(m_list);
    SetRow(item, row, 0);
    m_list->setSortingEnabled(true);
    SelectRow(RowCount() - 1);
    OnRowClicked(RowCount() - 1);
    Control(kIdRegister)->setEnabled(false);
}

void CJob::OnSend()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    // An empty file column marks a reservation that exists only in the list. CTimerSend needs a
    // file, so the list is written and prepared first, then read again to learn the path; the row
    // number is taken anew because the reading rebuilds the list.
    if (m_list->topLevelItem(row)->text(kColFile).isEmpty()) {
        if (!WriteListToFolder())
            return;
        if (Prepare().empty()) {
            brl::ShowMessage("予約送信の準備に失敗しました。(予約情報の保存)"_sj, brl::MB_ICONSTOP);
            return;
        }
        ReadFolderIntoList();
        row = SelectedRow();
        if (row < 0)
            return;
    }
    // The path is copied out of the row, since the items are deleted when the list is read again
    // after the send.
    const std::string file = brl::FromQString(m_list->topLevelItem(row)->text(kColFile));
    {
        // The inner block destroys the send dialog before the folder is read again.
        CTimerSend send(this, m_host, file);
        m_host.RunDialog(send);
    }
    ReadFolderIntoList();
    OnRowClicked(SelectedRow());
}

// This and the first send of an unwritten row are the two ways the list reaches the folder; Cancel
// goes to reject, which writes nothing.
void CJob::accept()
{
    if (!WriteListToFolder())
        return;
    Prepare();
    IdDialog::accept();
}

// A negative row is valid here: it leaves an empty record and empties the detail fields, so
// callers can pass SelectedRow() directly.
void CJob::OnRowClicked(int row)
{
    CReservationTable one;
    if (row >= 0)
        ReadRow(m_list->topLevelItem(row), one, 0);
    ShowDetails(one, row >= 0 ? 0 : -1, m_edits[0], m_edits[1], m_edits[2], m_edits[3]);
    UpdateEnabled();
}

std::vector<std::pair<int, std::string>> CJob::ContextMenuItems() const
{
    std::vector<std::pair<int, std::string>> items;
    const int row = SelectedRow();
    if (row >= 0) {
        items.emplace_back(kCmdDelete, "この項目を削除する"_sj);
        if (m_list->topLevelItem(row)->text(kColExe).toInt())
            items.emplace_back(kCmdLog, "この項目のログを表示する"_sj);
    }
    if (RowCount() > 0)
        items.emplace_back(kCmdDeleteAll, "全ての項目を削除する"_sj);
    else
        items.emplace_back(kCmdAdd, "項目を追加する"_sj);
    return items;
}

// A deletion chosen here stays in the list and m_deleted until WriteListToFolder next runs, so
// Cancel still drops it.
void CJob::OnMenuCommand(int id)
{
    switch (id) {
    case kCmdDelete: DeleteRows(SelectedRows()); break;
    case kCmdDeleteAll: {
        std::vector<int> all(RowCount());
        for (int r = 0; r < RowCount(); ++r)
            all[r] = r;
        DeleteRows(all);
        break;
    }
    case kCmdLog: ShowSelectedLog(); break;
    default: break;
    }
    UpdateEnabled();
}
