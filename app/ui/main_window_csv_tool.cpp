// The CSV join and split page of the main window.
#include "app/ui/main_window_csv_tool.h"

#include "addrlist/address_list_model.h"
#include "addrlist/not_send_filter.h"
#include "addrlist/ui/color_list.h"
#include "addrlist/ui/domain_filter.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "controls/drop_routing.h"
#include "controls/ui/drag_controls.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "core/file_helpers.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <cstdlib>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brl {

namespace {

// Joins or splits CSV files on a worker thread and links that run to the page's controls, which
// are reached by number through the main window. The command handlers set in the constructor lead
// to the methods below. A run copies the list rows and control values into plain data, starts the
// worker, and gets progress, counts and questions back through calls made on this object's thread.
// m_running is set before the worker starts and cleared in Finished, and the edits that would
// disturb a run are refused while it is set. Stopping is only a request through m_stop; Finished
// does the clean-up.
constexpr int kCmdRun = 9151;
constexpr int kCmdStop = 9164;
constexpr int kCmdClear = 9159;
constexpr int kCmdSplit = 9160;
constexpr int kCmdJoin = 9161;
constexpr int kCmdBrowseFolder = 9158;
constexpr int kCmdBrowseOutput = 9163;
constexpr int kCmdDomainFilter = 6174;
constexpr int kIdStatus = 9144;
constexpr int kIdProgress = 1015;
constexpr int kNotSendList = 6532;

// The two entries are separated by ";;", as Qt file dialogs expect. Both the input and the output
// dialog use this filter.
const QString kCsvFilter = QStringLiteral(u"csv file(*.csv);;all files(*.*)");

} // namespace

MainWindowCsvTool::MainWindowCsvTool(CMain& window) : m_window(window)
{
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(kCmdRun, [this](int) { OnRunCsvTool(); });
    router.SetCommandHandler(kCmdStop, [this](int) { OnStopCsvTool(); });
    router.SetCommandHandler(kCmdClear, [this](int) { OnClearCsvTool(); });
    // Switching between split and join starts nothing. It only changes which group of fields can
    // be edited.
    router.SetCommandHandler(kCmdSplit, [this](int) { UpdateCsvToolControls(); });
    router.SetCommandHandler(kCmdJoin, [this](int) { UpdateCsvToolControls(); });
    router.SetCommandHandler(kCmdBrowseFolder, [this](int) { BrowseSplitFolder(); });
    router.SetCommandHandler(kCmdBrowseOutput, [this](int) { BrowseOutputFile(); });
    router.SetCommandHandler(kCmdDomainFilter, [this](int) {
        CDomainFilter dialog(nullptr, m_window.State().m_paths.m_dataFolder);
        dialog.exec();
    });

    MainHooks& hooks = window.State().m_hooks;
    // The hook yields true when no run is active. During a run it yields false and has already
    // asked the run to stop, so the caller can tell that the worker is still busy.
    hooks.cancelCsvTool = [this] { return CancelCsvTool() != 0; };
    hooks.saveCsvToolSettings = [this] { SaveCsvToolSettings(); };

    // The tool's lists are made when first asked for (the tool's view shown).
    m_window.WhenControlMade(kCsvToolCondListId, this, [this](QWidget* control) {
        if (auto* list = qobject_cast<CColorList*>(control))
            SetUpInputList(list);
    });
    m_window.WhenControlMade(kCsvToolFilesListId, this, [](QWidget* control) {
        if (auto* result = qobject_cast<CColorList*>(control); result && result->ListId() != kCsvToolFilesListId)
            result->InitForList(kCsvToolFilesListId);
    });
    // The order box must have its entries before ShowCsvToolSettings selects one, since an index
    // cannot be set on an empty box. The count check keeps the entries from being added twice.
    if (auto* order = qobject_cast<QComboBox*>(window.GetControl(9157)); order && order->count() == 0)
        order->addItems({QStringLiteral(u"名前->ﾒｰﾙ"), QStringLiteral(u"ﾒｰﾙ->名前")});
    ShowCsvToolSettings();
    Enable(kCmdStop, false);
    UpdateCsvToolControls();
}

// Prepares the input list once its control exists: column setup, file drops and the context menu.
// The connections use this object as context, so they end with it.
void MainWindowCsvTool::SetUpInputList(CColorList* list)
{
    if (list->ListId() != kCsvToolCondListId)
        list->InitForList(kCsvToolCondListId);
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    // A scroll area gets its drag and drop events on the viewport, not on the outer widget, so the
    // filter that handles dropped files has to sit there.
    list->viewport()->installEventFilter(this);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // This signal gives the position relative to the viewport and it must be mapped to the screen.
    // The two list signals below pass their position on unchanged.
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& pos) { ShowInputMenu(list->viewport()->mapToGlobal(pos)); });
    connect(list, &CColorList::itemMenuRequested, this, [this](int, QPoint pos) { ShowInputMenu(pos); });
    connect(list, &CColorList::listMenuRequested, this, [this](int, QPoint pos) { ShowInputMenu(pos); });
}

// Waits for an active run to end before the members go away. The loop ends when the queued call to
// Finished is delivered, as that is what clears m_running, so events must be processed here rather
// than simply joining the thread.
MainWindowCsvTool::~MainWindowCsvTool()
{
    // Set before the wait, so that a question still to come from the worker is answered with false
    // and a message is dropped, instead of opening a box while the page is closing.
    m_closing = true;
    m_stop = kCsvToolStopRequested;
    // The worker may wait for a question on this thread: keep serving them until it ends.
    while (m_running.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (m_worker.joinable())
        m_worker.join();
}

CColorList* MainWindowCsvTool::InputList() const
{
    return qobject_cast<CColorList*>(m_window.GetControl(kCsvToolCondListId));
}

// Reads an edit field or a label. Any other control, or a missing one, gives an empty string, so
// callers need no check of their own.
std::string MainWindowCsvTool::Text(int id) const
{
    QWidget* w = m_window.GetControl(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return FromQString(edit->text());
    if (auto* label = qobject_cast<QLabel*>(w))
        return FromQString(label->text());
    return {};
}

void MainWindowCsvTool::SetText(int id, const std::string& text)
{
    QWidget* w = m_window.GetControl(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(ToQString(text));
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(ToQString(text));
}

// A missing button, or a control that is not a button, counts as unchecked.
bool MainWindowCsvTool::Checked(int id) const
{
    auto* button = qobject_cast<QAbstractButton*>(m_window.GetControl(id));
    return button && button->isChecked();
}

void MainWindowCsvTool::SetChecked(int id, bool on)
{
    if (auto* button = qobject_cast<QAbstractButton*>(m_window.GetControl(id)))
        button->setChecked(on);
}

void MainWindowCsvTool::Enable(int id, bool on)
{
    if (QWidget* w = m_window.GetControl(id))
        w->setEnabled(on);
}

// Copies the stored settings into the controls; SaveCsvToolSettings is the reverse. Split and join
// share one setting: nonzero checks 9160, zero checks 9161.
void MainWindowCsvTool::ShowCsvToolSettings()
{
    const MainSettings& s = m_window.State().m_settings;
    SetChecked(9160, s.m_cdDevide != 0);
    SetChecked(9161, s.m_cdDevide == 0);
    SetText(9152, Format("%d", s.m_cdCount));
    SetChecked(9137, s.m_cdUniq != 0);
    SetChecked(6175, s.m_cdFilter != 0);
    SetChecked(6176, s.m_cdNSend != 0);
    SetChecked(9169, s.m_cdCond != 0);
    // Any stored value other than 1 selects the first entry, so an odd value cannot leave the box
    // without a selection.
    if (auto* order = qobject_cast<QComboBox*>(m_window.GetControl(9157)))
        order->setCurrentIndex(s.m_cdCsvSeq == 1 ? 1 : 0);
    SetChecked(9155, s.m_cdCsvIndex != 0);
    SetChecked(9156, s.m_cdCsvTab != 0);
}

void MainWindowCsvTool::SaveCsvToolSettings()
{
    MainSettings& s = m_window.State().m_settings;
    s.m_cdDevide = Checked(9160) ? 1 : 0;
    // atoi turns an empty or non-numeric field into 0, and that 0 is stored without a range check.
    s.m_cdCount = std::atoi(Text(9152).c_str());
    s.m_cdUniq = Checked(9137) ? 1 : 0;
    s.m_cdFilter = Checked(6175) ? 1 : 0;
    s.m_cdNSend = Checked(6176) ? 1 : 0;
    s.m_cdCond = Checked(9169) ? 1 : 0;
    // Without the order box the stored order stays as it was, while a missing check box above or
    // below is stored as 0.
    if (auto* order = qobject_cast<QComboBox*>(m_window.GetControl(9157)))
        s.m_cdCsvSeq = order->currentIndex() == 1 ? 1 : 0;
    s.m_cdCsvIndex = Checked(9155) ? 1 : 0;
    s.m_cdCsvTab = Checked(9156) ? 1 : 0;
}

// Recomputes which controls are usable from the list, the run state and the split choice. Call it
// after each change to one of these.
void MainWindowCsvTool::UpdateCsvToolControls()
{
    // A list not made yet has no rows.
    auto* list = qobject_cast<CColorList*>(m_window.MadeControl(kCsvToolCondListId));
    // Running needs at least one input row and no active run. The list is looked up with
    // MadeControl, so a list that was never shown simply leaves the button disabled.
    Enable(kCmdRun, list && list->List().GetItemCount() > 0 && !m_running.load());
    const bool split = Checked(9160);
    // The split fields and the join fields are enabled in opposition, so just one group can be
    // edited at a time.
    for (int id : {9138, 9139, 9158, 9153, 9152, 9154, 9140, 9141})
        Enable(id, split);
    for (int id : {9163, 9143, 9162})
        Enable(id, !split);
}

// Appends one input row, with the path in column 0. Columns 1 and 2 start empty and receive the
// line and excluded counts during a run.
void MainWindowCsvTool::AddCsvToolInputFile(const std::string& path)
{
    CColorList* list = InputList();
    if (!list || path.empty())
        return;
    list->AppendRow({path, "", ""});
    // A count of 1 after the append means this is the first file. Only then are the output fields
    // proposed, and only the empty ones, so text the user typed is kept.
    if (list->List().GetItemCount() == 1) {
        const std::string folder = GetFolderFromPath(path);
        const std::string name = GetFileNameFromPath(path);
        if (Text(9154).empty())
            SetText(9154, GetFileTitleFromPath(path));
        if (Text(9162).empty())
            SetText(9162, folder + "/" + "結合_"_sj + name);
        if (Text(9153).empty())
            SetText(9153, folder);
    }
    UpdateCsvToolControls();
}

bool MainWindowCsvTool::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // QDragEnterEvent derives from QDragMoveEvent, so this one cast suits both event types.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (HasDroppedFiles(drag->mimeData())) {
            drag->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (HasDroppedFiles(drop->mimeData())) {
            drop->acceptProposedAction();
            // A drop during a run is accepted but adds nothing, because the worker reports its
            // counts by row number. Folders among the dropped items are skipped.
            if (!m_running.load()) {
                for (const std::string& file : DroppedFileNames(drop->mimeData())) {
                    if (!IsDirectory(file))
                        AddCsvToolInputFile(file);
                }
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowCsvTool::ShowInputMenu(const QPoint& globalPos)
{
    CColorList* list = InputList();
    if (!list || m_running.load())
        return;
    AddressListModel& model = list->List();
    QMenu menu(&m_window);
    // An entry that does not apply stays null. The chosen action is known to be non-null by the
    // time it is compared, so a null entry can never match it.
    QAction* del = model.FirstSelectedRow() >= 0 ? menu.addAction(QStringLiteral(u"削除する")) : nullptr;
    QAction* all = model.GetItemCount() > 0 ? menu.addAction(QStringLiteral(u"全部削除する")) : nullptr;
    QAction* add = menu.addAction(QStringLiteral(u"入力名簿を指定する"));
    QAction* chosen = menu.exec(globalPos);
    if (!chosen)
        return;
    if (chosen == del) {
        // Goes from the last row to the first, because deleting a row shifts those after it. With
        // rows 1 and 3 selected, row 3 goes first and row 1 keeps its number.
        for (int row = model.GetItemCount() - 1; row >= 0; --row) {
            if (model.IsSelected(row))
                list->DeleteItem(row);
        }
    } else if (chosen == all) {
        if (ShowMessage("全部削除しますか？"_sj, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            list->DeleteAllItems();
    } else if (chosen == add) {
        ChooseInputFiles();
    }
    UpdateCsvToolControls();
}

void MainWindowCsvTool::ChooseInputFiles()
{
    // The dialog opens in the folder of the current output file. Cancelling returns an empty list,
    // so nothing is added.
    const QStringList files = QFileDialog::getOpenFileNames(&m_window, QStringLiteral(u"入力するCSVファイルを選択してください"),
                                                            ToQString(GetFolderFromPath(Text(9162))), kCsvFilter);
    for (const QString& file : files)
        AddCsvToolInputFile(FromQString(file));
}

void MainWindowCsvTool::BrowseSplitFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(&m_window, QStringLiteral(u"分割ファイルの出力フォルダを指定します"),
                                                             ToQString(Text(9153)));
    if (!folder.isEmpty())
        SetText(9153, FromQString(folder));
}

void MainWindowCsvTool::BrowseOutputFile()
{
    QFileDialog dialog(&m_window, QStringLiteral(u"結果を保存するCSVファイルを選択してください"),
                       ToQString(GetFolderFromPath(Text(9162))), kCsvFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The dialog's own overwrite question is turned off because the method asks one itself below;
    // otherwise the user would be asked twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string path = FromQString(dialog.selectedFiles().front());
    if (FileExists(path) &&
        ShowMessage("既に同名のファイルが存在します。上書きしてもよいですか？"_sj, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    SetText(9162, path);
}

// Only records the request. The controls change back when the worker has returned and Finished
// runs.
void MainWindowCsvTool::OnStopCsvTool()
{
    if (m_running.load())
        m_stop = kCsvToolStopRequested;
}

void MainWindowCsvTool::OnClearCsvTool()
{
    if (m_running.load())
        return;
    if (CColorList* list = InputList())
        list->DeleteAllItems();
    if (auto* result = qobject_cast<CColorList*>(m_window.GetControl(kCsvToolFilesListId)))
        result->DeleteAllItems();
    for (int id : {9153, 9154, 9162, kIdStatus})
        SetText(id, {});
    UpdateCsvToolControls();
}

// Returns 1 when nothing is running. Otherwise it requests a stop and returns 0 at once, without
// waiting for the worker.
int MainWindowCsvTool::CancelCsvTool()
{
    if (!m_running.load())
        return 1;
    m_stop = kCsvToolStopRequested;
    return 0;
}

// Gathers the input on this thread, resets the display, then starts the worker. The order matters:
// m_running and m_stop must be set before the thread exists, or the new run could meet the stop
// request of an earlier one.
void MainWindowCsvTool::OnRunCsvTool()
{
    CColorList* list = InputList();
    // One run at a time.
    if (!list || m_running.load())
        return;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier thread is
    // joined before m_worker is reused.
    if (m_worker.joinable())
        m_worker.join();
    std::vector<std::string> inputs;
    for (int row = 0; row < list->List().GetItemCount(); ++row)
        inputs.emplace_back(list->List().GetItemText(row, 0));

    // Everything the run needs is read here, on this thread: the worker never sees a widget.
    CsvToolOptions options;
    options.split = Checked(9160);
    // The split or join choice is stored with each run; the other settings are written in
    // SaveCsvToolSettings.
    m_window.State().m_settings.m_cdDevide = options.split ? 1 : 0;
    options.rowsPerFile = std::atoi(Text(9152).c_str());
    options.splitFolder = Text(9153);
    options.commonPart = Text(9154);
    options.outputFile = Text(9162);
    options.unique = Checked(9137);
    options.tab = Checked(9156);
    options.header = Checked(9155);
    if (auto* order = qobject_cast<QComboBox*>(m_window.GetControl(9157)))
        options.order = order->currentIndex() == 1 ? 1 : 0;
    options.excludeNotSend = Checked(6176);
    if (options.excludeNotSend) {
        if (auto* notSend = qobject_cast<CColorList*>(m_window.GetControl(kNotSendList))) {
            const AddressListModel empty;
            // The addresses are copied out of the list here, so later edits to that list do not
            // affect the run. The second list the function takes is passed empty.
            options.notSendAddresses = TakeNotSendSnapshot(notSend->List(), empty).addresses;
        }
    }
    if (auto* result = qobject_cast<CColorList*>(m_window.GetControl(kCsvToolFilesListId)))
        result->DeleteAllItems();

    m_running = true;
    m_stop = kCsvToolNoStop;
    Enable(kCmdRun, false);
    Enable(kCmdStop, true);
    if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kIdProgress))) {
        bar->SetRange(0, 100);
        bar->SetPos(0);
        bar->show();
    }

    CsvToolReport report;
    report.progress = [this](int percent) {
        // A queued call does not wait, so the worker goes on while the bar is updated. The
        // percentage is captured by value because the call runs after this function has returned.
        CallQueued(this, [this, percent] {
            if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kIdProgress)))
                bar->SetPos(percent);
        });
    };
    report.inputCounts = [this](int row, int lines, int excluded) {
        CallQueued(this, [this, row, lines, excluded] {
            // The list and row are checked again when the call runs, since it is delivered later
            // than it was made.
            if (CColorList* l = InputList(); l && row < l->List().GetItemCount()) {
                l->SetItemText(row, 1, Format("%d", lines));
                l->SetItemText(row, 2, Format("%d", excluded));
            }
        });
    };
    report.status = [this](const std::string& text) { CallQueued(this, [this, text] { SetText(kIdStatus, text); }); };
    report.ask = [this](const std::string& text, unsigned flags) {
        bool ok = true;
        // The worker waits until the box is answered, which is why capturing its local variables
        // by reference is valid here. Any answer but OK gives false, as does a closing page.
        CallBlocking(this, [&] { ok = m_closing.load() ? false : ShowMessage(text, flags) == IDOK; });
        return ok;
    };
    report.message = [this](const std::string& text, unsigned flags, bool captioned) {
        CallBlocking(this, [&] {
            if (!m_closing.load())
                ShowMessage(text, flags, captioned ? kMessageCaption : std::string());
        });
    };
    // The inputs and options are moved into the thread's function, so the worker owns its data and
    // does not depend on this method's local variables.
    m_worker = std::thread([this, inputs = std::move(inputs), options = std::move(options), report] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
        RunCsvTool(inputs, options, m_stop, report);
        // Queued as the worker's last step, so it arrives after the progress and count calls
        // queued before it, and the join in Finished has almost nothing to wait for.
        CallQueued(this, [this] { Finished(); });
    });
}

// Runs on this object's thread after the worker's last step. The join comes before m_running is
// cleared, so a new run or the destructor finds no live thread once the flag is false.
void MainWindowCsvTool::Finished()
{
    if (m_worker.joinable())
        m_worker.join();
    m_running = false;
    m_stop = kCsvToolNoStop;
    Enable(kCmdStop, false);
    if (auto* bar = qobject_cast<CMacProgressCtrl*>(m_window.GetControl(kIdProgress)))
        bar->hide();
    // Must follow the clearing of m_running, because the run button stays disabled while that flag
    // is set.
    UpdateCsvToolControls();
}

} // namespace brl
