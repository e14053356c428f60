// The condition analyser window.
#include "compose/ui/cond_test_dlg.h"

#include "addrlist/address_list_model.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "platform/ui/message_owner.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <pthread.h>
#include <sched.h>

namespace {

// Shows how the condition lines of a body come out for one recipient, and counts over all
// recipients how often each line held or failed. AnalyzeBody keeps the job and row, fills
// m_analysis and lets ShowAnalysis redraw the tabs; stepping to another recipient or changing an
// option fetches a fresh job from the host and goes back through AnalyzeBody. The whole check runs
// in a worker thread on copies of the recipients, body and job, and reports to the window by
// queued calls that end in FinishWholeCheck. The threads share m_stop and m_checking, and the
// worker must be joined before the window goes.
QTreeWidget* MakeList(QWidget* parent, const QStringList& headers)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setHeaderLabels(headers);
    // An empty first header marks the narrow column for the row's mark. A list with a named first
    // column, such as the values list, gets its widths from the caller.
    if (headers.size() == 1 || headers.first().isEmpty())
        list->setColumnWidth(0, 24);
    return list;
}

// The worker gives way to the window and everything else the user does.
void LowerThreadPriority()
{
    // SCHED_IDLE requires a priority of 0, which the empty braces give. The call acts on the
    // calling thread, so it belongs inside the worker. Its result is ignored: if the system
    // refuses, the check simply runs at normal priority.
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

} // namespace

// Each callback of the host is optional and tested before it is called, here and in the other
// methods.
CCondTestDlg::CCondTestDlg(brl::CondTestHost host, QWidget* parent) : brl::IdDialog(parent), m_host(std::move(host))
{
    setWindowTitle(QStringLiteral(u"本文の条件解析"));
    setModal(false);
    ApplyFaceColor();
    resize(620, 500);

    auto* layout = new QVBoxLayout(this);
    m_tabs = Register(kIdTabs, new QTabWidget(this));
    m_lines = Register(kIdLines, MakeList(m_tabs, {QString(), QStringLiteral("Sentense")}));
    m_merged = Register(kIdMerged, MakeList(m_tabs, {QString(), QStringLiteral("Sentense")}));
    m_result = Register(kIdResult, new QPlainTextEdit(m_tabs));
    m_result->setReadOnly(true);
    m_values = Register(kIdValues, MakeList(m_tabs, {QStringLiteral("Key Name"), QStringLiteral("Value")}));
    m_values->setColumnWidth(0, 130);
    m_values->setColumnWidth(1, 390);
    auto* checkPage = new QWidget(m_tabs);
    auto* checkLayout = new QVBoxLayout(checkPage);
    m_check = Register(kIdCheck, MakeList(checkPage, {QString(), QStringLiteral("OK "), QStringLiteral("NG "),
                                                      QStringLiteral("Sentense")}));
    m_check->setColumnWidth(1, 40);
    m_check->setColumnWidth(2, 40);
    m_check->setColumnWidth(3, 520);
    checkLayout->addWidget(m_check, 1);
    auto* checkRow = new QHBoxLayout;
    auto* start = Register(kIdStart, new QPushButton(QStringLiteral(u"開始(&B)"), checkPage));
    // Push buttons in a dialog are auto-default, so Enter could press one by accident; this is
    // turned off here and for the buttons below.
    start->setAutoDefault(false);
    m_progress = Register(kIdProgress, new QProgressBar(checkPage));
    m_progress->setRange(0, 100);
    m_progress->hide();
    checkRow->addWidget(start);
    checkRow->addWidget(m_progress, 1);
    checkLayout->addLayout(checkRow);
    // The order of these calls sets the tab indexes, and kWholeCheckTab is compared with such an
    // index. Inserting or moving a tab means adjusting that constant.
    m_tabs->addTab(m_lines, QStringLiteral(u"解析1"));
    m_tabs->addTab(m_merged, QStringLiteral(u"解析2"));
    m_tabs->addTab(m_result, QStringLiteral(u"結果"));
    m_tabs->addTab(m_values, QStringLiteral(u"変数"));
    m_tabs->addTab(checkPage, QStringLiteral(u"全体ﾁｪｯｸ"));
    layout->addWidget(m_tabs, 1);

    auto* status = new QHBoxLayout;
    m_errorIcon = Register(kIdErrorIcon, new QLabel(this));
    m_errorIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_errorIcon->hide();
    status->addWidget(m_errorIcon);
    status->addWidget(Register(kIdSummary, new QLabel(this)), 1);
    status->addWidget(Register(kIdRow, new QLabel(this)));
    layout->addLayout(status);
    layout->addWidget(Register(kIdErrorNote, new QLabel(QStringLiteral(u"エラー行をダブルクリックするとエラー原因が表示されます"), this)));

    auto* buttons = new QGridLayout;
    auto* up = Register(kIdUp, new QPushButton(QStringLiteral("&Up"), this));
    auto* down = Register(kIdDown, new QPushButton(QStringLiteral("&Down"), this));
    auto* wildcards = Register(kIdWildcards, new QCheckBox(QStringLiteral(u"ﾜｲﾙﾄﾞｶｰﾄﾞを使用(&W)"), this));
    auto* caseBox = Register(kIdCase, new QCheckBox(QStringLiteral(u"大文字と小文字を区別(&L)"), this));
    auto* settings = Register(kIdSettings, new QPushButton(QStringLiteral(u"設定(&S)"), this));
    auto* help = Register(kIdHelp, new QPushButton(QStringLiteral(u"ヘルプ(&H)"), this));
    auto* preview = Register(kIdPreview, new QPushButton(QStringLiteral(u"プレビュー(&P)"), this));
    for (QPushButton* b : {up, down, settings, help, preview})
        b->setAutoDefault(false);
    buttons->addWidget(up, 0, 0);
    buttons->addWidget(down, 0, 1);
    buttons->addWidget(wildcards, 0, 2);
    buttons->addWidget(caseBox, 0, 3);
    buttons->addWidget(settings, 1, 0);
    buttons->addWidget(preview, 1, 1);
    buttons->addWidget(help, 1, 3);
    layout->addLayout(buttons);
    wildcards->setChecked(m_host.wildcards && m_host.wildcards() != 0);
    caseBox->setChecked(m_host.caseSensitive && m_host.caseSensitive() != 0);

    connect(up, &QPushButton::clicked, this, [this] { StepRecipient(-1); });
    connect(down, &QPushButton::clicked, this, [this] { StepRecipient(1); });
    // The boxes are wired to clicked, which setChecked does not emit. OnOptionsChanged can
    // therefore set them from the host without calling itself again.
    connect(wildcards, &QCheckBox::clicked, this, [this] { OnOptionsChanged(false); });
    connect(caseBox, &QCheckBox::clicked, this, [this] { OnOptionsChanged(false); });
    connect(settings, &QPushButton::clicked, this, [this] { OnOptionsChanged(true); });
    connect(help, &QPushButton::clicked, this, [this] { brl::OpenHelpPage("fnc_tcond.htm", this); });
    connect(preview, &QPushButton::clicked, this, [this] {
        if (m_host.showPreview)
            m_host.showPreview();
    });
    connect(start, &QPushButton::clicked, this, [this] { OnStartWholeCheck(); });
    for (QTreeWidget* list : {m_lines, m_merged})
        connect(list, &QTreeWidget::itemDoubleClicked, this,
                [this, list](QTreeWidgetItem* item) { ExplainRow(list->indexOfTopLevelItem(item)); });
    // The counts on the whole-check tab cover all recipients, so the buttons that step through
    // single ones are hidden there.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, up, down](int tab) {
        up->setVisible(tab != kWholeCheckTab);
        down->setVisible(tab != kWholeCheckTab);
    });
    m_blink.setInterval(500);
    // Odd ticks show the icon and even ticks hide it, half a second each. The count runs on when
    // the timer stops.
    connect(&m_blink, &QTimer::timeout, this, [this] { m_errorIcon->setVisible(++m_blinkCount % 2 == 1); });
}

// Destroying a std::thread that is still joinable ends the program, and the worker uses this
// object, so it is joined first.
CCondTestDlg::~CCondTestDlg()
{
    StopWholeCheck();
}

// Escape and the window's close button both arrive here through QDialog. The call blocks the
// window until the worker has ended.
void CCondTestDlg::reject()
{
    // The window goes only after its check has stopped.
    StopWholeCheck();
    brl::IdDialog::reject();
}

bool CCondTestDlg::ErrorBlinking() const
{
    return m_blink.isActive();
}

// Analyses the body for the recipient of the job and makes that job the current one. The row comes
// from job.m_row, so whoever prepares a job must set it for Up and Down to step from the right
// place. The options are taken from the window's check boxes, not from the host.
void CCondTestDlg::AnalyzeBody(const CSendJob& job)
{
    m_job = job;
    m_row = job.m_row;
    brl::MergeContext ctx(m_host.mergeSettings ? m_host.mergeSettings() : brl::MergeSettings());
    const int wildcards = ControlAs<QCheckBox>(kIdWildcards)->isChecked() ? 1 : 0;
    const int caseSensitive = ControlAs<QCheckBox>(kIdCase)->isChecked() ? 1 : 0;
    m_analysis = brl::AnalyzeConditions(m_job, brl::ConditionBodyOf(m_job, ctx), ctx, wildcards, caseSensitive);
    ShowAnalysis();
}

void CCondTestDlg::ShowAnalysis()
{
    // The lists keep their scroll positions while the recipient changes.
    const int lineScroll = m_lines->verticalScrollBar()->value();
    const int mergedScroll = m_merged->verticalScrollBar()->value();
    const int resultScroll = m_result->verticalScrollBar()->value();
    m_lines->clear();
    m_merged->clear();
    QList<QTreeWidgetItem*> lines;
    QList<QTreeWidgetItem*> merged;
    for (const brl::CondAnalysisRow& row : m_analysis.rows) {
        // Each row needs two items, as a tree item belongs to a single tree, which then owns it.
        const QString mark = QString::fromLatin1(brl::CondRowMark(row.kind));
        lines.append(new QTreeWidgetItem(QStringList{mark, brl::ToQString(row.line)}));
        merged.append(new QTreeWidgetItem(QStringList{mark, brl::ToQString(row.merged)}));
    }
    m_lines->addTopLevelItems(lines);
    m_merged->addTopLevelItems(merged);
    QString result = brl::ToQString(m_analysis.result);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_result->setPlainText(result);
    // During a run the list is left alone, so the rows the worker's reports are filling keep their
    // counts. Otherwise it is rebuilt with zeros, and ShowCounts puts the result of the last run
    // back from m_counts.
    if (!IsChecking()) {
        m_check->clear();
        QList<QTreeWidgetItem*> rows;
        for (const brl::CondAnalysisRow& row : m_analysis.rows)
            rows.append(new QTreeWidgetItem(QStringList{QString::fromLatin1(brl::CondRowMark(row.kind)),
                                                        QStringLiteral("0"), QStringLiteral("0"),
                                                        brl::ToQString(row.line)}));
        m_check->addTopLevelItems(rows);
        ShowCounts(m_counts);
    }
    ShowValues();
    m_lines->verticalScrollBar()->setValue(lineScroll);
    m_merged->verticalScrollBar()->setValue(mergedScroll);
    m_result->verticalScrollBar()->setValue(resultScroll);

    ControlAs<QLabel>(kIdSummary)->setText(brl::ToQString(brl::CondSummaryText(m_analysis.directives)));
    ControlAs<QLabel>(kIdRow)->setText(brl::ToQString(brl::Format("%d 行目選択"_sj, m_row + 1)));
    const brl::AddressListModel* list = m_host.recipients ? m_host.recipients() : nullptr;
    const int rows = list ? list->GetItemCount() : 0;
    // The buttons follow the range test of StepRecipient. With 3 rows, row 0 allows only Down and
    // row 2 only Up; without a list rows is 0 and both are off.
    Control(kIdUp)->setEnabled(m_row > 0 && rows > 0);
    Control(kIdDown)->setEnabled(rows > 0 && m_row < rows - 1);
    if (m_analysis.errorLines > 0) {
        // Starting an active timer would begin its interval anew, so quick stepping between
        // recipients could hold the icon still.
        if (!m_blink.isActive())
            m_blink.start();
    } else {
        m_blink.stop();
        m_errorIcon->hide();
    }
}

void CCondTestDlg::ShowValues()
{
    // In an HTML body the brackets of a key are written as entities, so the names are listed the
    // way they stand in the source, such as &lt;NAME&gt;.
    const bool html = m_job.m_htmlMode == 2;
    auto key = [html](const std::string& name) { return brl::ToQString(html ? "&lt;" + name + "&gt;" : "<" + name + ">"); };
    m_values->clear();
    auto add = [this](const QString& name, const std::string& value) {
        m_values->addTopLevelItem(new QTreeWidgetItem(QStringList{name, brl::ToQString(value)}));
    };
    add(key("MYNAME"), m_job.m_senderName);
    add(key("MYMAIL"), m_job.m_mail);
    for (int k = 0; k < CSendJob::kKeys; ++k)
        add(key(brl::Format("KEY%d", k + 1)), m_job.m_key[static_cast<std::size_t>(k)]);
    add(key("NAME"), m_job.m_toName);
    add(key("MAIL"), m_job.m_address);
    for (int c = 0; c < 5; ++c)
        add(key(brl::Format("COMMENT%d", c + 1)), m_job.m_comment[static_cast<std::size_t>(c)]);
}

// Writes the counts into the rows of the whole-check list. An empty vector is valid and resets the
// rows, which is how a new run clears the old figures.
void CCondTestDlg::ShowCounts(const std::vector<brl::CondLineCounts>& counts)
{
    for (int i = 0; i < m_check->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_check->topLevelItem(i);
        // Counts are stored by line number, not by list position: a row with lineNumber 7 reads
        // counts[6]. An item beyond the analysis rows falls back to its own position. A line below
        // 1 or past the end of the counts gets a default entry instead of an invalid index.
        const int line = i < static_cast<int>(m_analysis.rows.size()) ? m_analysis.rows[static_cast<std::size_t>(i)].lineNumber : i + 1;
        const brl::CondLineCounts c = line - 1 < static_cast<int>(counts.size()) && line > 0
                                          ? counts[static_cast<std::size_t>(line - 1)]
                                          : brl::CondLineCounts{};
        item->setText(1, QString::number(c.ok));
        item->setText(2, QString::number(c.ng));
    }
}

// Moves the analysis by delta rows, and does nothing at either end of the list. m_row is not
// changed here but in AnalyzeBody, once the new job exists.
void CCondTestDlg::StepRecipient(int delta)
{
    const brl::AddressListModel* list = m_host.recipients ? m_host.recipients() : nullptr;
    if (!list || !m_host.prepareJob)
        return;
    const int row = m_row + delta;
    if (row < 0 || row >= list->GetItemCount())
        return;
    // The main window's selection moves before the job is prepared. If prepareJob then returns
    // false, the selection has moved but the analysis shown stays that of the old row.
    if (m_host.selectRow)
        m_host.selectRow(row);
    CSendJob job;
    if (m_host.prepareJob(row, job))
        AnalyzeBody(job);
}

void CCondTestDlg::OnOptionsChanged(bool fromMainWindow)
{
    auto* wildcards = ControlAs<QCheckBox>(kIdWildcards);
    auto* caseBox = ControlAs<QCheckBox>(kIdCase);
    // The options flow in one of two directions: the settings button copies the host's values into
    // the boxes, while a click on a box stores both boxes in the host. Either way the current row
    // is analysed again afterwards.
    if (fromMainWindow) {
        wildcards->setChecked(m_host.wildcards && m_host.wildcards() != 0);
        caseBox->setChecked(m_host.caseSensitive && m_host.caseSensitive() != 0);
    } else if (m_host.storeOptions) {
        m_host.storeOptions(wildcards->isChecked() ? 1 : 0, caseBox->isChecked() ? 1 : 0);
    }
    CSendJob job;
    if (m_host.prepareJob && m_host.prepareJob(m_row, job))
        AnalyzeBody(job);
}

void CCondTestDlg::ExplainRow(int row)
{
    // indexOfTopLevelItem gives -1 for an item that is not in the list, so the lower bound matters
    // too.
    if (row < 0 || row >= static_cast<int>(m_analysis.rows.size()))
        return;
    brl::ShowMessage(brl::CondRowExplanation(m_analysis.rows[static_cast<std::size_t>(row)].kind), brl::MB_ICONINFORMATION);
}

// Asks the worker to stop and waits for it; with no thread it returns at once. It must run in the
// window's thread, as a thread cannot join itself. The wait cannot deadlock on the worker's
// reports because those are queued and do not wait for the window. m_stop stays true until the
// next start clears it.
void CCondTestDlg::StopWholeCheck()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// One button starts and cancels the run. Everything that touches widgets or the host is read here,
// in the window's thread, and handed to the worker as copies, so the user can go on stepping
// through recipients meanwhile.
void CCondTestDlg::OnStartWholeCheck()
{
    auto* start = ControlAs<QPushButton>(kIdStart);
    if (IsChecking()) {
        // The run stops before its next recipient; its end relabels the button.
        m_stop = true;
        return;
    }
    // A worker that has ended may still be unjoined, and assigning to a joinable std::thread below
    // would end the program.
    StopWholeCheck();
    const brl::AddressListModel* list = m_host.recipients ? m_host.recipients() : nullptr;
    std::vector<brl::CondCheckRecipient> rows;
    if (list)
        rows = brl::SnapshotRecipients(*list, m_host.recipientsFromSendBox && m_host.recipientsFromSendBox(), m_job);
    brl::MergeContext ctx(m_host.mergeSettings ? m_host.mergeSettings() : brl::MergeSettings());
    std::string body = brl::ConditionBodyOf(m_job, ctx);
    m_counts.clear();
    ShowCounts(m_counts);
    // This must follow StopWholeCheck, which leaves the flag true; otherwise the new run would be
    // told to stop from the start.
    m_stop = false;
    // Set before the thread exists. Set afterwards, it could overwrite the false a short run has
    // already written, and the window would seem to be checking forever.
    m_checking = true;
    start->setText(QStringLiteral(u"ｷｬﾝｾﾙ(&B)"));
    m_progress->setValue(0);
    m_progress->show();
    const int wildcards = ControlAs<QCheckBox>(kIdWildcards)->isChecked() ? 1 : 0;
    const int caseSensitive = ControlAs<QCheckBox>(kIdCase)->isChecked() ? 1 : 0;
    m_thread = std::thread([this, rows = std::move(rows), body = std::move(body), job = m_job, wildcards, caseSensitive,
                            startHook = m_startHook] {
        LowerThreadPriority();
        if (startHook)
            startHook();
        std::vector<brl::CondLineCounts> counts;
        QElapsedTimer sinceReport;
        sinceReport.start();
        const int total = static_cast<int>(rows.size());
        const bool ranThrough = brl::RunWholeConditionCheck(
            job, body, rows, wildcards, caseSensitive, counts, m_stop, [&](int row) {
                // The window hears of the run a few times a second, never per recipient.
                if (sinceReport.elapsed() < 100 && row + 1 < total)
                    return;
                sinceReport.restart();
                // Widgets may only be touched in the window's thread, so the update is queued
                // there. The counts are copied because the worker goes on changing its own while
                // the call waits. With the window as context, Qt drops calls still pending when it
                // is destroyed.
                QMetaObject::invokeMethod(
                    this,
                    [this, counts, row, total] {
                        // Row 49 of 200 gives 50 * 100 / 200 = 25 percent. The test for 0 keeps an
                        // empty total from dividing by zero.
                        m_progress->setValue(total ? (row + 1) * 100 / total : 100);
                        ShowCounts(counts);
                    },
                    Qt::QueuedConnection);
            });
        // Sent after a cancelled run too, with the counts reached so far. Queued calls to one
        // object arrive in order, so these final counts come after the progress reports.
        QMetaObject::invokeMethod(
            this, [this, ranThrough, counts = std::move(counts)]() mutable { FinishWholeCheck(ranThrough, std::move(counts)); },
            Qt::QueuedConnection);
        m_checking = false;
    });
}

// The end of a run in the window's thread. The join waits for the worker's last statement, which
// clears m_checking, so a receiver of wholeCheckFinished finds the check over. If StopWholeCheck
// joined the thread before, this step is skipped.
void CCondTestDlg::FinishWholeCheck(bool ranThrough, std::vector<brl::CondLineCounts> counts)
{
    if (m_thread.joinable())
        m_thread.join();
    // Kept so that ShowAnalysis can show the counts again when it rebuilds the list for another
    // recipient.
    m_counts = std::move(counts);
    ShowCounts(m_counts);
    if (ranThrough)
        m_progress->setValue(100);
    ControlAs<QPushButton>(kIdStart)->setText(QStringLiteral(u"開始(&B)"));
    // A window closed while it checked says nothing more. The end comes from the check, not
    // from a click: the user may be in another window by now, yet the word is this window's.
    if (isVisible()) {
        const brl::MessageOwner owner(this);
        brl::ShowMessage(ranThrough ? "チェックが終了しました。"_sj : "チェックをキャンセルしました。"_sj, brl::MB_ICONINFORMATION);
    }
    m_progress->hide();
    // Emitted for finished and cancelled runs alike, even when the window is hidden and no message
    // was shown.
    emit wholeCheckFinished(ranThrough);
}
