// The search dialog over every project's list and the not-send lists.
#include "app/ui/find_dialog.h"

#include "app/list_search.h"
#include "app/ui/main_window_search.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/mac_progress_ctrl.h"
#include "core/colors.h"
#include "core/file_helpers.h"
#include "core/scramble.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "store/mail_file_names.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace {

// Columns of the result list.
enum ResultColumn { kColList, kColKind, kColText, kColFile, kColListId, kColOffset, kColRow, kColLine, kColHitKind,
                    kResultColumns };
// Slots of the search: the 50 projects, then the not-send list and the not-send domains.
constexpr int kSearchSlots = 52;

} // namespace

// Runs a word search on a worker thread and gathers the hits in a sortable table. The constructor
// builds the widgets and OnInitDialog sets their start values. OnOK starts RunSearch, which sends
// status, progress and rows back to the UI thread as queued calls and ends by queuing
// FinishSearch. Both threads share m_state: 0 is idle, 1 searching, 2 asked to stop; FinishSearch
// brings it back to 0.
CFind::CFind(brl::MainWindowSearch& search, QWidget* parent) : QDialog(parent), m_search(search)
{
    setWindowTitle(QStringLiteral(u"全てのﾌｫﾙﾀﾞから検索"));
    setModal(false);
    const ColorRef face = GetThemeFaceColor();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(brl::RedOf(face), brl::GreenOf(face), brl::BlueOf(face)));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* grid = new QGridLayout(this);
    auto* intro = new QLabel(this);
    intro->setObjectName(QStringLiteral("id1232"));
    m_word = new QComboBox(this);
    m_word->setEditable(true);
    m_word->setObjectName(QStringLiteral("id%1").arg(kIdWord));
    m_contains = new QRadioButton(QStringLiteral(u"を含む項目を検索します"), this);
    m_contains->setObjectName(QStringLiteral("id%1").arg(kIdContains));
    m_equals = new QRadioButton(QStringLiteral(u"と一致する項目を検索します"), this);
    m_equals->setObjectName(QStringLiteral("id%1").arg(kIdEquals));
    m_case = new QCheckBox(QStringLiteral(u"大文字と小文字を区別する"), this);
    m_case->setObjectName(QStringLiteral("id%1").arg(kIdCase));
    m_backups = new QCheckBox(QStringLiteral(u"ﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞも検索対象にする"), this);
    m_backups->setObjectName(QStringLiteral("id1289"));
    m_monthRange = new QWidget(this);
    {
        auto* row = new QHBoxLayout(m_monthRange);
        row->setContentsMargins(0, 0, 0, 0);
        // A null text makes a combo box, other entries a label, so the row reads combo 1029, label
        // 1521, combo 1030, label 1520.
        const std::pair<int, const char16_t*> parts[] = {{1029, nullptr}, {1521, u"から"}, {1030, nullptr},
                                                         {1520, u"までの範囲での検索"}};
        for (const auto& [id, text] : parts) {
            QWidget* w = text ? static_cast<QWidget*>(new QLabel(QString::fromUtf16(text), m_monthRange))
                              : static_cast<QWidget*>(new QComboBox(m_monthRange));
            w->setObjectName(QStringLiteral("id%1").arg(id));
            row->addWidget(w);
        }
    }
    m_monthRange->hide();
    m_start = new QPushButton(QStringLiteral(u"検索開始(&S)"), this);
    m_start->setObjectName(QStringLiteral("id1"));
    auto* close = new QPushButton(QStringLiteral(u"閉じる"), this);
    close->setObjectName(QStringLiteral("id2"));
    m_resultLabel = new QLabel(this);
    m_resultLabel->setObjectName(QStringLiteral("id%1").arg(kIdResultLabel));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("id%1").arg(kIdStatus));
    m_progress = new CMacProgressCtrl(this);
    m_progress->setObjectName(QStringLiteral("id1348"));
    m_progress->SetRange(0, 100);
    m_progress->setFixedHeight(12);
    m_progress->hide();
    m_results = new QTreeWidget(this);
    m_results->setObjectName(QStringLiteral("id%1").arg(kIdResults));
    m_results->setRootIsDecorated(false);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->setColumnCount(kResultColumns);
    m_results->setHeaderLabels({QStringLiteral(u"発見ﾌｫﾙﾀﾞ"), QString(), QStringLiteral(u"発見文字列"),
                                QStringLiteral("FileName"), QStringLiteral("ListId"), QStringLiteral("Offset"),
                                QStringLiteral("iItem"), QStringLiteral("Line"), QStringLiteral("Kind")});
    m_results->setColumnWidth(kColList, 200);
    // The hidden columns carry the data of a hit, from which RecordOf rebuilds the record when a
    // row is clicked.
    for (int c = kColKind; c < kResultColumns; ++c)
        if (c != kColText)
            m_results->setColumnHidden(c, true);
    // A header emits sectionClicked just for clickable sections, and OnResultColumnClick depends
    // on that signal.
    m_results->header()->setSectionsClickable(true);

    grid->addWidget(intro, 0, 0, 1, 3);
    grid->addWidget(m_word, 1, 0, 1, 2);
    grid->addWidget(m_start, 1, 2);
    grid->addWidget(m_contains, 2, 0);
    grid->addWidget(m_equals, 2, 1);
    grid->addWidget(close, 2, 2);
    grid->addWidget(m_case, 3, 0);
    grid->addWidget(m_backups, 3, 1);
    grid->addWidget(m_monthRange, 3, 2);
    grid->addWidget(m_status, 4, 0, 1, 2);
    grid->addWidget(m_progress, 4, 2);
    grid->addWidget(m_resultLabel, 5, 0, 1, 3);
    grid->addWidget(m_results, 6, 0, 1, 3);
    resize(560, 420);

    connect(m_start, &QPushButton::clicked, this, &CFind::OnOK);
    connect(close, &QPushButton::clicked, this, &CFind::OnCancel);
    connect(m_results, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnResultClick(m_results->indexOfTopLevelItem(item)); });
    connect(m_results, &QTreeWidget::itemDoubleClicked, this, [this] { OnResultDblClk(); });
    connect(m_results->header(), &QHeaderView::sectionClicked, this, &CFind::OnResultColumnClick);
    connect(m_backups, &QCheckBox::toggled, this, [this](bool on) { m_monthRange->setVisible(on && !m_allProjects); });
}

CFind::~CFind()
{
    // The worker waits on the main window's thread for its list copies: serve those calls
    // until it has seen the stop.
    m_state = 2;
    // Delivers just the queued calls aimed at m_search. Calls queued for this dialog stay
    // undelivered, and Qt discards them with the object. The loop needs m_workerDone to be true
    // whenever no worker runs, or it would not end.
    while (!m_workerDone.load())
        QCoreApplication::sendPostedEvents(&m_search, QEvent::MetaCall);
    if (m_worker.joinable())
        m_worker.join();
}

void CFind::OnInitDialog()
{
    // A starting choice that LoadHistory then replaces with the stored one.
    m_contains->setChecked(true);
    m_equals->setChecked(false);
    LoadHistory();
    // Must follow LoadHistory, which fills the box with the last word; a seed text takes
    // precedence over it.
    if (!m_seedText.empty())
        m_word->setCurrentText(brl::ToQString(m_seedText));
    if (m_allProjects) {
        setWindowTitle(QStringLiteral(u"全プロジェクト名簿の一括検索"));
        m_resultLabel->setText(QStringLiteral(u"クリックでアイテムを選択します"));
        if (auto* intro = findChild<QLabel*>(QStringLiteral("id1232")))
            intro->setText(QStringLiteral(u"全プロジェクトを対象にした送信名簿一括検索です"));
        m_backups->hide();
    }
    m_backups->setEnabled(false);
    // The table and its label stay hidden until OnOK starts a search.
    m_resultLabel->hide();
    m_results->hide();
    m_start->setDefault(true);
    m_word->setFocus();
}

void CFind::LoadHistory()
{
    const brl::SearchHistory history = brl::ReadSearchHistory(m_historyPath);
    m_word->clear();
    for (const std::string& w : history.words)
        m_word->addItem(brl::ToQString(w));
    // The match is exact and case-sensitive, so a last word differing just in case from an entry
    // is not swapped for that entry. A word missing from the list goes into the edit field without
    // being added.
    const int selected = m_word->findText(brl::ToQString(history.lastWord), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (selected >= 0)
        m_word->setCurrentIndex(selected);
    else
        m_word->setCurrentText(brl::ToQString(history.lastWord));
    m_case->setChecked(history.caseSensitive);
    // Qt ignores unchecking the checked button of an exclusive pair, so both are set: the call
    // that passes true does the switching.
    m_equals->setChecked(history.equals);
    m_contains->setChecked(!history.equals);
}

void CFind::SaveHistory()
{
    brl::SearchHistory history;
    // The edit field's text is kept apart from the list, as it may be a word that was typed but
    // not searched for.
    history.lastWord = brl::FromQString(m_word->currentText());
    history.caseSensitive = m_case->isChecked();
    history.equals = m_equals->isChecked();
    for (int i = 0; i < m_word->count(); ++i)
        history.words.push_back(brl::FromQString(m_word->itemText(i)));
    // A history that cannot be written is not saved; the search itself is not hurt.
    brl::WriteSearchHistory(m_historyPath, history);
}

// One button both starts and stops. In state 1 a press asks the worker to stop; in state 2 presses
// are ignored until FinishSearch has run.
void CFind::OnOK()
{
    if (m_state.load() == 1) {
        m_state = 2;
        return;
    }
    if (m_state.load() != 0)
        return;
    const std::string word = brl::FromQString(m_word->currentText());
    if (word.empty()) {
        brl::ShowMessage("検索キーを指定してください"_sj, brl::MB_ICONWARNING);
        return;
    }
    const bool equals = m_equals->isChecked();
    const bool exact = m_case->isChecked();
    brl::SearchPattern pattern;
    // This pattern just proves the word usable while a message can still be shown; RunSearch
    // builds its own from the same values.
    if (!brl::MakeSearchPattern(word, !equals, exact, pattern)) {
        brl::ShowMessage("検索文字列に誤りがあります"_sj, brl::MB_ICONWARNING);
        return;
    }
    m_results->show();
    if (m_viewMode != 5)
        m_resultLabel->show();
    m_results->clear();
    // No column counts as sorted now, so the next header click sorts ascending.
    m_sortColumn = -1;
    m_progress->SetPos(0);
    m_progress->show();
    // Must be set before the thread starts, because the worker's loops run just while the state is
    // 1.
    m_state = 1;
    m_start->setText(QStringLiteral(u"検索中止(&S)"));
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first.
    if (m_worker.joinable())
        m_worker.join();
    // Cleared before the thread exists; clearing it afterwards could overwrite the true set by a
    // fast worker and leave the destructor waiting.
    m_workerDone = false;
    // The word and options are captured by value, so changes in the dialog do not affect a running
    // search.
    m_worker = std::thread([this, word, equals, exact] {
        RunSearch(word, equals, exact);
        m_workerDone = true;
    });
}

// Runs on the worker thread, so it must not touch widgets: each change to them is queued to the
// dialog. Those calls arrive in the order they were posted, which puts FinishSearch after the last
// rows.
void CFind::RunSearch(std::string word, bool equals, bool exact)
{
    brl::SearchPattern pattern;
    brl::MakeSearchPattern(word, !equals, exact, pattern);
    // Remembered before the slots are visited, for RestoreProjectAfterSearch at the end.
    const int startListId = m_listId;
    if (m_allProjects) {
        for (int slot = 0; slot < kSearchSlots && m_state.load() == 1; ++slot) {
            brl::SearchListSnapshot list;
            // The state goes along with the request, and a slot that yields no list is skipped.
            if (!m_search.TakeSearchList(slot, m_state, list))
                continue;
            QMetaObject::invokeMethod(
                this, [this, name = list.name] { SetStatus(brl::Format("%s を検索中..."_sj, name.c_str())); },
                Qt::QueuedConnection);
            std::vector<std::pair<int, std::pair<int, std::string>>> hits;
            const int rows = static_cast<int>(list.rows.size());
            for (int r = 0; r < rows && m_state.load() == 1; ++r) {
                const std::vector<std::string>& cells = list.rows[static_cast<std::size_t>(r)];
                const int c = brl::FindMatchingCell(cells, pattern, word, equals);
                // One hit per row at most. The stored number is one-based and counts from the
                // list's first column: firstColumn 2 and cell index 3 give 6.
                if (c >= 0)
                    hits.push_back({r, {list.firstColumn + c + 1, cells[static_cast<std::size_t>(c)]}});
                // Reports every 4096 rows to keep the UI queue short. The percentage is of the
                // current list: with 10000 rows it shows 0, 40 and 81, then starts over with the
                // next list.
                if (r % 4096 == 0)
                    QMetaObject::invokeMethod(
                        this, [this, percent = r * 100 / rows] { m_progress->SetPos(percent); }, Qt::QueuedConnection);
            }
            // Rows are sent in one batch per list. After a stop, the hits found so far in the
            // current list are still shown.
            if (!hits.empty())
                QMetaObject::invokeMethod(
                    this,
                    [this, name = list.name, id = list.listId, hits = std::move(hits)]() mutable {
                        AddResultRows(name, id, std::move(hits));
                    },
                    Qt::QueuedConnection);
        }
        // Reached after a stop as well as after a full pass.
        m_search.RestoreProjectAfterSearch(startListId);
    }
    // Read once, so the result is fixed here; a stop requested later no longer turns it into a
    // cancelled search.
    const bool completed = m_state.load() == 1;
    QMetaObject::invokeMethod(this, [this, completed, word] { FinishSearch(completed, word); }, Qt::QueuedConnection);
}

void CFind::AddResultRows(const std::string& listName, int listId,
                          std::vector<std::pair<int, std::pair<int, std::string>>> hits)
{
    QList<QTreeWidgetItem*> items;
    for (const auto& [row, cell] : hits) {
        auto* item = new QTreeWidgetItem;
        item->setText(kColList, brl::ToQString(listName));
        item->setText(kColText, brl::ToQString(cell.second));
        item->setText(kColListId, QString::number(listId));
        // These hits lie in list rows, not in files: offset and line are -1 and the file column
        // stays empty, which makes a double click on them do nothing.
        item->setText(kColOffset, QStringLiteral("-1"));
        item->setText(kColRow, QString::number(row));
        item->setText(kColLine, QStringLiteral("-1"));
        item->setText(kColHitKind, QString::number(cell.first));
        items.push_back(item);
    }
    m_results->addTopLevelItems(items);
}

void CFind::FinishSearch(bool completed, const std::string& word)
{
    // FinishSearch is the last call the worker queues, so this wait is short.
    if (m_worker.joinable())
        m_worker.join();
    SetStatus({});
    if (completed) {
        m_progress->SetPos(100);
        SetStatus("検索が終了しました"_sj);
        std::vector<std::string> words;
        for (int i = 0; i < m_word->count(); ++i)
            words.push_back(brl::FromQString(m_word->itemText(i)));
        // A finished search puts its word at the top of the history unless an entry already equals
        // it apart from case: with "Abc" listed, "abc" is not added. Cancelled searches add
        // nothing.
        if (std::none_of(words.begin(), words.end(),
                         [&](const std::string& w) { return CompareTextNoCase(w, word) == 0; }))
            m_word->insertItem(0, brl::ToQString(word));
    } else {
        SetStatus("検索がｷｬﾝｾﾙされました"_sj);
    }
    // Back to idle before m_finished is called, so that the callback may start another search.
    m_state = 0;
    m_progress->hide();
    m_start->setText(QStringLiteral(u"検索開始(&S)"));
    if (m_finished)
        m_finished();
}

void CFind::OnCancel()
{
    // While a search runs, closing just requests the stop; the dialog stays open and must be
    // closed again once FinishSearch has reset the state.
    if (m_state.load() != 0) {
        m_state = 2;
        return;
    }
    SaveHistory();
    hide();
}

void CFind::SetStatus(const std::string& text)
{
    m_status->setText(brl::ToQString(text));
}

std::string CFind::StatusText() const
{
    return brl::FromQString(m_status->text());
}

// The row's texts are the sole store of a hit, so this must read the same columns that
// AddResultRows fills. An empty or non-numeric cell reads as 0.
brl::SearchHitRecord CFind::RecordOf(const QTreeWidgetItem& item) const
{
    brl::SearchHitRecord hit;
    hit.listName = brl::FromQString(item.text(kColList));
    hit.fileName = brl::FromQString(item.text(kColFile));
    hit.listId = item.text(kColListId).toInt();
    hit.offset = item.text(kColOffset).toInt();
    hit.row = item.text(kColRow).toInt();
    hit.line = item.text(kColLine).toInt();
    hit.kind = item.text(kColHitKind).toInt();
    hit.word = brl::FromQString(m_word->currentText());
    return hit;
}

void CFind::OnResultClick(int row)
{
    // Gives null for an index outside the table, -1 included.
    QTreeWidgetItem* item = m_results->topLevelItem(row);
    if (!item)
        return;
    m_search.ShowSearchHit(RecordOf(*item));
}

void CFind::OnResultDblClk()
{
    const QList<QTreeWidgetItem*> selected = m_results->selectedItems();
    if (selected.isEmpty())
        return;
    std::string path = brl::FromQString(selected.front()->text(kColFile));
    if (path.empty() || !brl::FileExists(path))
        return;
    // A scrambled mail is converted in memory and written to a temporary .eml file for the desktop
    // program; the stored file is not changed. If reading, creating or writing fails, nothing is
    // opened.
    if (IsScrambledMailFile(path)) {
        std::string text;
        if (!brl::ReadWholeFile(path, text))
            return;
        ScrambleTextInPlace(text);
        // A copy of its own, so that two opened hits never share one scratch file.
        std::string copy;
        if (!brl::CreateUniqueFile(GetTempFolder(), "Tempc", ".eml", copy) || !brl::WriteScratchFile(copy, text))
            return;
        path = copy;
    }
    brl::OpenUrlWithDesktop(QUrl::fromLocalFile(QString::fromStdString(brl::ToSystemPath(path))));
}

void CFind::OnResultColumnClick(int column)
{
    if (column < 0 || column >= kResultColumns)
        return;
    // A second click on the same column reverses the order; another column starts ascending.
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    // Fetched before the rows are taken out, because removing them changes the current item.
    QTreeWidgetItem* current = m_results->currentItem();
    QList<QTreeWidgetItem*> items;
    // takeTopLevelItem hands ownership to the caller, so each item must go back through
    // addTopLevelItems or it would leak.
    while (m_results->topLevelItemCount() > 0)
        items.push_back(m_results->takeTopLevelItem(0));
    const bool ascending = m_sortAscending;
    // Equal rows keep their earlier order, so sorting by text and then by list leaves the texts
    // sorted within each list. Descending flips the comparison rather than the finished list,
    // which keeps this true both ways. Cells compare as text.
    std::stable_sort(items.begin(), items.end(), [column, ascending](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int c = CompareTextNoCase(brl::FromQString(a->text(column)), brl::FromQString(b->text(column)));
        return ascending ? c < 0 : c > 0;
    });
    m_results->addTopLevelItems(items);
    if (current) {
        m_results->setCurrentItem(current);
        m_results->scrollToItem(current);
    }
}
