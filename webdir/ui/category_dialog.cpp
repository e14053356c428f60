// The category picker.
#include "webdir/ui/category_dialog.h"

#include "controls/ui/button_st.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "webdir/list_pages.h"
#include "webdir/ui/pref_dialog.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>

using namespace brl;

namespace {

// Shows the cached category tree and lets the user pick one category (mode 0) or tick several in a
// list beside the tree (mode 1). Tree items and list rows carry a packed number that RecordOf
// turns back into a record of m_tops, so items and m_tops have to be replaced together. In mode 1
// the rows hold the ticks, and WriteBackChecks copies them to the records before the list is
// refilled or the choice is read. A download runs on m_worker, posts its progress to the dialog
// and ends in OnDownloadEnd, which saves the cache and loads the tree again.
constexpr int kDataRole = Qt::UserRole;        // top * 65536 + record index (0xFFFF: top category)
constexpr int kChosenRole = Qt::UserRole + 1;  // check list rows: chosen
// Negative, so that a test for data below 0 catches the root and a missing item alike.
constexpr int kRootData = -1;
// Record indexes have to stay below this mark. Record 5 of top 2 is 2 * 65536 + 5 = 131077, and
// top 2 itself is 196607.
constexpr int kTopMark = 0xFFFF;

int ItemData(const QTreeWidgetItem* item) { return item ? item->data(0, kDataRole).toInt() : kRootData; }

} // namespace

CCategory::CCategory(QWidget* parent, WebPickerContext context) : IdDialog(parent), m_context(std::move(context))
{
    setWindowTitle(ToQString("検索キーワード選択"_sj));
    m_tree = Register(1379, new QTreeWidget(this));
    m_tree->setHeaderHidden(true);
    m_list = Register(1003, new QTreeWidget(this));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setColumnCount(3);
    m_list->setHeaderHidden(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_showCounts = Register(1700, new QCheckBox(ToQString("件数表示(&N)"_sj), this));
    m_progress = Register(1330, new QProgressBar(this));
    m_progress->setRange(0, 100);
    m_progress->hide();
    // Each button is registered under the id by which the layout and SetIdle find it again through
    // Control.
    auto button = [this](int id, const char* caption, void (CCategory::*slot)()) {
        auto* b = Register(id, new CButtonST(this));
        b->SetCaption(ToQString(caption));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button(1, "キーワード選択(&K)"_sj, &CCategory::OnOk);
    button(2, "キャンセル"_sj, &CCategory::OnCancel);
    button(1068, "Web読み込み(&W)"_sj, &CCategory::StartDownload);
    button(1165, "確認(&F)"_sj, &CCategory::OnConfirm);
    button(1166, "全クリア(&L)"_sj, &CCategory::OnClearAll);
    connect(m_showCounts, &QCheckBox::clicked, this, &CCategory::OnShowCounts);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CCategory::OnTreeSelection);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_mode == 0)
            OnOk();
    });
    // Only a click in the icon column flips the ticks; clicks in the other columns just select
    // rows.
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int column) {
        if (column == 0 && !Loading())
            FlipSelectedRows();
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OpenRowInTree(m_list->indexOfTopLevelItem(item)); });
    connect(m_list, &QWidget::customContextMenuRequested, this, &CCategory::ShowCheckListMenu);
}

CCategory::~CCategory()
{
    // Cleared first, so that the running hook tells the download to end. The wait is needed
    // because the worker's hooks use this dialog.
    m_loading = false;
    m_worker.StopAndWait();
}

int CCategory::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CCategory::OnInitDialog()
{
    ApplyFaceColor();
    if (m_mode == 1) {
        m_tree->setIconSize(QSize(16, 16));
        m_list->setIconSize(QSize(16, 16));
        // The right half holds 確認, クリア and the OK button side by side.
        const int right = 10 + std::max(90, TextWidthNeeded(Control(1165))) + 5 +
                          std::max(90, TextWidthNeeded(Control(1166))) + 10 + std::max(130, TextWidthNeeded(Control(1))) + 5;
        // With the least widths the right half needs 10 + 90 + 5 + 90 + 10 + 130 + 5 = 340 pixels,
        // so the dialog is at least 680 wide.
        setMinimumWidth(2 * right);
        resize(std::max(640, minimumWidth()), 480);
    } else {
        resize(340, 480);
    }
    ApplyLayout();
    // The question is asked only when no cache could be loaded. This runs before exec, so a
    // download may already be under way when the dialog opens.
    if (!LoadTree()
        && ShowMessage("カテゴリデータのWebからの読み込み（初期化）を開始します。\nこの処理には数分以上かかります、いま実行しますか?"_sj,
                       MB_OKCANCEL | MB_ICONINFORMATION)
               == IDOK)
        StartDownload();
    ApplyLayout();
}

void CCategory::resizeEvent(QResizeEvent* event)
{
    IdDialog::resizeEvent(event);
    ApplyLayout();
}

void CCategory::ApplyLayout()
{
    // Buttons and the check box as wide as their texts need in the dialog's font, the widths
    // the dialog always had at the least.
    const auto wide = [this](int id, int least) { return std::max(least, TextWidthNeeded(Control(id))); };
    const int w = width(), h = height();
    // In mode 1 at width 680 both panes are 320 wide: the tree covers 5 to 325 and the list 345 to
    // 665.
    const int treeWidth = m_mode == 1 ? w / 2 - 20 : w - 12;
    m_tree->setGeometry(5, 55, treeWidth, h - 95);
    m_showCounts->setGeometry(8, 14, std::max(130, TextWidthNeeded(m_showCounts)), 24);
    if (m_mode == 1) {
        m_list->setGeometry(w / 2 + 5, 55, treeWidth, h - 95);
        m_list->setColumnWidth(0, 22);
        m_list->setColumnWidth(1, std::max(40, treeWidth - 105));
        m_list->setColumnWidth(2, 55);
        m_list->show();
        const int confirm = wide(1165, 90);
        Control(1165)->setGeometry(w / 2 + 5, 12, confirm, 28);
        Control(1166)->setGeometry(w / 2 + 10 + confirm, 12, wide(1166, 90), 28);
        Control(1165)->show();
        Control(1166)->show();
    } else {
        m_list->hide();
        Control(1165)->hide();
        Control(1166)->hide();
    }
    const int ok = wide(1, 130);
    Control(1)->setGeometry(w - 5 - ok, 12, ok, 28);
    const int load = wide(1068, 150);
    Control(1068)->setGeometry(5, h - 30, load, 25);
    // The bar takes the exact place of the load button, as SetIdle shows only one of the two at a
    // time.
    m_progress->setGeometry(5, h - 30, load, 25);
    Control(2)->setGeometry(15 + load, h - 30, wide(2, 120), 25);
}

// Splits the packed number: 131077 gives top 2 and record 5. The root, a top category and a number
// outside m_tops give null. The pointer goes into a vector of m_tops and is good only until m_tops
// is replaced.
CatDetInf* CCategory::RecordOf(const QTreeWidgetItem* item)
{
    const int data = ItemData(item);
    if (data < 0 || (data & 0xFFFF) == kTopMark)
        return nullptr;
    const std::size_t top = static_cast<std::size_t>(data >> 16), index = static_cast<std::size_t>(data & 0xFFFF);
    if (top >= m_tops.size() || index >= m_tops[top].records.size())
        return nullptr;
    return &m_tops[top].records[index];
}

bool CCategory::LoadTree()
{
    // Clearing and filling the tree can change the selection; the flag keeps OnTreeSelection from
    // working on half-built data.
    m_refreshing = true;
    m_tree->clear();
    m_list->clear();
    m_tops.clear();
    m_root = nullptr;
    CategoryTree tree;
    const bool loaded = LoadCategoryCache(m_context.dataFolder, m_source, tree);
    Control(1)->setEnabled(loaded);
    m_showCounts->setEnabled(loaded);
    if (!loaded) {
        m_root = new QTreeWidgetItem(m_tree, {ToQString("ｶﾃｺﾞﾘﾃﾞｰﾀが読み込まれていません"_sj)});
        m_root->setData(0, kDataRole, kRootData);
        m_refreshing = false;
        return false;
    }
    m_tops = std::move(tree.tops);
    m_root = new QTreeWidgetItem(m_tree, {ToQString("ｶﾃｺﾞﾘ ﾙｰﾄ["_sj + tree.time + "]")});
    m_root->setData(0, kDataRole, kRootData);
    const bool counts = m_showCounts->isChecked();
    for (std::size_t t = 0; t < m_tops.size(); ++t) {
        auto* top = new QTreeWidgetItem(m_root, {ToQString(m_tops[t].name)});
        top->setData(0, kDataRole, static_cast<int>(t * 65536 + kTopMark));
        QTreeWidgetItem* lastSecond = nullptr;
        for (std::size_t i = 0; i < m_tops[t].records.size(); ++i) {
            CatDetInf& r = m_tops[t].records[i];
            // Earlier choices are found again by level and name, not by index, since a newly
            // downloaded tree may number its records differently.
            if (m_mode == 1)
                for (const CatDetInf& in : m_records)
                    if (in.level == r.level && in.name == r.name)
                        r.chosen = 1;
            // The records are a flat list in which a level 3 record belongs to the level 2 record
            // before it. Without one it hangs directly under the top category.
            QTreeWidgetItem* parent = r.level == 3 && lastSecond ? lastSecond : top;
            auto* item = new QTreeWidgetItem(parent, {ToQString(CategoryDisplayName(r, counts))});
            item->setData(0, kDataRole, static_cast<int>(t * 65536 + i));
            if (r.level == 2)
                lastSecond = item;
        }
    }
    m_root->setExpanded(true);
    QTreeWidgetItem* select = m_root->childCount() > 0 ? m_root->child(0) : m_root;
    QTreeWidgetItem* at = m_root;
    // Follows the remembered path from the root as far as its names still exist. If the third name
    // is gone, the second item is selected; if even the first is missing, the first top category
    // stays selected. Counts are stripped because the path holds bare names.
    for (std::size_t k = 0; k < m_pathNames.size() && k < 3; ++k) {
        QTreeWidgetItem* match = nullptr;
        for (int c = 0; c < at->childCount() && !match; ++c)
            if (StripCountSuffix(FromQString(at->child(c)->text(0))) == m_pathNames[k])
                match = at->child(c);
        if (!match)
            break;
        if (at != m_root)
            at->setExpanded(true);
        at = match;
        select = match;
    }
    // Lowered before the item is selected, so OnTreeSelection may run now. The list is still empty
    // then, so writing back changes no record.
    m_refreshing = false;
    m_tree->setCurrentItem(select);
    if (m_mode == 1)
        FillCheckList();
    return true;
}

// Changes the texts in place, which keeps the selection and the open branches. The root and the
// top categories have no record and keep their texts.
void CCategory::RewriteTexts()
{
    const bool counts = m_showCounts->isChecked();
    QTreeWidgetItemIterator it(m_tree);
    for (; *it; ++it)
        if (const CatDetInf* r = RecordOf(*it))
            (*it)->setText(0, ToQString(CategoryDisplayName(*r, counts)));
}

void CCategory::OnShowCounts() { RewriteTexts(); }

// Rows point into m_tops by number, so this has to run while the list and m_tops still belong
// together. Records without a row keep their mark.
void CCategory::WriteBackChecks()
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (CatDetInf* r = RecordOf(item))
            r->chosen = item->data(0, kChosenRole).toBool() ? 1 : 0;
    }
}

// A top category lists its level 2 records, and a level 2 item lists the level 3 records right
// after it. The root and level 3 items leave the list empty.
void CCategory::FillCheckList()
{
    m_list->clear();
    QTreeWidgetItem* current = m_tree->currentItem();
    const int data = ItemData(current);
    if (data < 0)
        return;
    const std::size_t top = static_cast<std::size_t>(data >> 16);
    if (top >= m_tops.size())
        return;
    const std::vector<CatDetInf>& records = m_tops[top].records;
    std::size_t from = 0, to = records.size();
    int level = 2;
    if ((data & 0xFFFF) != kTopMark) {
        const std::size_t index = static_cast<std::size_t>(data & 0xFFFF);
        if (index >= records.size() || records[index].level != 2)
            return;
        from = index + 1;
        level = 3;
        // The run ends at the first record of another level: with levels 2, 3, 3, 2 and item 0
        // selected, from is 1 and to is 3, giving two rows.
        for (to = from; to < records.size() && records[to].level == 3; ++to) {
        }
    }
    for (std::size_t i = from; i < to; ++i) {
        if (records[i].level != level)
            continue;
        auto* row = new QTreeWidgetItem(m_list, {QString(), ToQString(records[i].name), QString::number(records[i].count)});
        row->setIcon(0, CheckStateIcon(records[i].chosen ? 1 : 0));
        row->setData(0, kDataRole, static_cast<int>(top * 65536 + i));
        row->setData(0, kChosenRole, records[i].chosen != 0);
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void CCategory::OnTreeSelection()
{
    if (m_refreshing || m_mode != 1)
        return;
    // Must come before FillCheckList, which deletes the rows and with them the ticks.
    WriteBackChecks();
    FillCheckList();
}

void CCategory::SetSelectedRows(bool on)
{
    for (QTreeWidgetItem* item : m_list->selectedItems()) {
        item->setData(0, kChosenRole, on);
        item->setIcon(0, CheckStateIcon(on ? 1 : 0));
    }
    WriteBackChecks();
}

// One row decides for all selected ones: with on, off, on from the top down, all of them go off.
void CCategory::FlipSelectedRows()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // The first selected row in list order decides.
    QTreeWidgetItem* first = selected.front();
    for (QTreeWidgetItem* item : selected)
        if (m_list->indexOfTopLevelItem(item) < m_list->indexOfTopLevelItem(first))
            first = item;
    SetSelectedRows(!first->data(0, kChosenRole).toBool());
}

void CCategory::ShowCheckListMenu(const QPoint& pos)
{
    if (m_list->selectedItems().isEmpty())
        return;
    QMenu menu(this);
    QAction* on = menu.addAction(ToQString("オンにする"_sj));
    on->setData(1829);
    QAction* off = menu.addAction(ToQString("オフにする"_sj));
    off->setData(1830);
    QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    // A menu closed without a choice returns null and leaves the ticks alone.
    if (chosen)
        SetSelectedRows(chosen == on);
}

// The rows stand for children of the current tree item, so the name is looked for only among
// those.
void CCategory::OpenRowInTree(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    QTreeWidgetItem* current = m_tree->currentItem();
    if (!item || !current)
        return;
    const CatDetInf* r = RecordOf(item);
    if (!r)
        return;
    current->setExpanded(true);
    for (int c = 0; c < current->childCount(); ++c)
        if (const CatDetInf* child = RecordOf(current->child(c)); child && child->name == r->name) {
            // In mode 1 this refills the list through OnTreeSelection and deletes the row that was
            // passed in, so nothing may use it afterwards.
            m_tree->setCurrentItem(current->child(c));
            return;
        }
}

void CCategory::OnConfirm()
{
    WriteBackChecks();
    CPrefDialog dialog(this, 1);
    for (const TopCategory& top : m_tops) {
        const CatDetInf* second = nullptr;
        for (const CatDetInf& r : top.records) {
            // Noted before the test for a tick, because an unticked level 2 record still has to
            // give its name to the ticked records below it.
            if (r.level == 2)
                second = &r;
            if (!r.chosen)
                continue;
            if (r.level == 2 || !second)
                dialog.m_texts.push_back(top.name + "->" + r.name);
            else
                dialog.m_texts.push_back(top.name + "->" + second->name + "->" + r.name);
        }
    }
    dialog.DoModal();
}

void CCategory::OnClearAll()
{
    for (TopCategory& top : m_tops)
        for (CatDetInf& r : top.records)
            r.chosen = 0;
    // The list is refilled without WriteBackChecks, which would put the ticks of the visible rows
    // back into the records.
    FillCheckList();
}

// Climbs to just below the root and puts each name in front, so the path runs from the top
// category down, the form in which LoadTree looks it up.
std::vector<std::string> CCategory::PathOf(QTreeWidgetItem* item) const
{
    std::vector<std::string> path;
    for (; item && item != m_root; item = item->parent())
        path.insert(path.begin(), StripCountSuffix(FromQString(item->text(0))));
    return path;
}

void CCategory::OnOk()
{
    if (Loading())
        return;
    if (m_mode == 0) {
        QTreeWidgetItem* item = m_tree->currentItem();
        const CatDetInf* r = RecordOf(item);
        // The root and the top categories have no record, so they are refused and the dialog stays
        // open.
        if (!r) {
            ShowMessage("この項目は選択できません。下のレベルの項目を選択してください。"_sj, MB_ICONINFORMATION);
            return;
        }
        m_pathNames = PathOf(item);
        m_chosen = *r;
        accept();
        return;
    }
    // Brings in the ticks of the visible rows; those of other branches were written back when
    // their list was left.
    WriteBackChecks();
    std::vector<CatDetInf> chosen;
    for (const TopCategory& top : m_tops)
        for (const CatDetInf& r : top.records)
            if (r.chosen)
                chosen.push_back(r);
    if (chosen.empty()) {
        ShowMessage("項目が選択されていません。"_sj, MB_ICONINFORMATION);
        return;
    }
    // Full copies are kept, so the choice does not depend on m_tops and LoadTree can tick it again
    // later.
    m_records = std::move(chosen);
    accept();
}

void CCategory::SetIdle(bool idle)
{
    // Needs m_tops in its final state, so OnDownloadEnd calls LoadTree first. Without a loaded
    // tree the OK button stays off.
    Control(1)->setEnabled(idle && !m_tops.empty());
    Control(1068)->setVisible(idle);
    m_showCounts->setVisible(idle);
    m_progress->setVisible(!idle);
    // Undoes the disabling by OnCancel once a cancelled download has ended.
    Control(2)->setEnabled(true);
    if (!idle)
        m_progress->setValue(0);
}

void CCategory::StartDownload()
{
    if (Loading())
        return;
    for (TopCategory& top : m_tops)
        for (CatDetInf& r : top.records)
            r.chosen = 0;
    m_refreshing = true;
    m_list->clear();
    m_tree->clear();
    m_tops.clear();
    m_root = new QTreeWidgetItem(m_tree, {ToQString("読み込み中..."_sj)});
    m_refreshing = false;
    SetIdle(false);
    // Has to be set before the worker starts, or the running hook could report a cancelled
    // download at once.
    m_loading = true;
    // The worker gets its own copies of source and base and does not read these dialog fields from
    // its thread.
    const int source = m_source;
    // Source 1 takes base 3, source 2 takes base 4, and any other source takes base 0.
    const std::string base = m_context.bases[source == 1 ? 3 : source == 2 ? 4 : 0];
    m_worker.Start(m_context, [this, source, base](PacedPageFetcher& fetcher) {
        CategoryDownloadHooks hooks;
        hooks.fetch = [&fetcher](const std::string& url) { return fetcher.Fetch(url); };
        hooks.running = [this] { return m_loading.load(); };
        // The hook is called during the download on the worker, while Qt widgets may be touched
        // only on the GUI thread; hence the posted call.
        hooks.progress = [this](int percent) {
            PostToDialog(this, [this, percent] { m_progress->setValue(percent); });
        };
        CategoryDownloadResult result = DownloadCategoryTree(source, base, hooks);
        PostToDialog(this, [this, result = std::move(result)]() mutable { OnDownloadEnd(std::move(result)); });
    });
}

void CCategory::OnDownloadEnd(CategoryDownloadResult result)
{
    m_worker.Join();
    m_loading = false;
    // A result posted before the dialog ended can still arrive after done; it must not touch the
    // tree or show a message.
    if (m_ended)
        return;
    m_progress->setValue(100);
    bool saved = true;
    int error = 0;
    if (result.end == DownloadEnd::Complete && !SaveCategoryCache(m_context.dataFolder, m_source, result.tree)) {
        saved = false;
        // Kept at once, because the calls in LoadTree and SetIdle can overwrite errno before the
        // message is built.
        error = errno;
    }
    // Loads from the cache file after every outcome, so a cancelled or failed download brings back
    // the tree saved earlier, if there is one.
    LoadTree();
    SetIdle(true);
    if (result.end == DownloadEnd::Cancelled)
        ShowMessage("キャンセルしました"_sj, MB_ICONINFORMATION);
    else if (result.end == DownloadEnd::Failed && !result.unreadablePage.empty())
        ShowMessage(result.unreadablePage, MB_ICONWARNING);
    else if (result.end == DownloadEnd::Failed)
        ShowMessage("Webサイトへの接続に失敗しました。"_sj, MB_ICONQUESTION);
    else if (!saved)
        ShowMessage(SaveFailureText("カテゴリデータを保存できませんでした。"_sj,
                                    JoinPath(m_context.dataFolder, CategoryCacheFileName(m_source)), error),
                    MB_ICONWARNING);
}

void CCategory::OnCancel()
{
    if (!Loading()) {
        IdDialog::reject();
        return;
    }
    // The download may end while the question is open, so Loading is asked again; a yes that comes
    // too late does nothing.
    if (ShowMessage("キャンセルしますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK || !Loading())
        return;
    // Only asks the worker to stop. The dialog stays open, and OnDownloadEnd later restores the
    // tree and the buttons.
    m_loading = false;
    m_worker.Stop();
    m_refreshing = true;
    m_tree->clear();
    m_root = new QTreeWidgetItem(m_tree, {ToQString("キャンセル中..."_sj)});
    m_refreshing = false;
    Control(2)->setEnabled(false);
}

// Escape and closing the window arrive here in Qt, so they ask the same question as the button.
// OnCancel calls IdDialog::reject by name to avoid coming back here.
void CCategory::reject() { OnCancel(); }

void CCategory::done(int result)
{
    // The dialog never ends while its download still runs.
    m_loading = false;
    m_worker.StopAndWait();
    // Set after the wait, for a result the worker may have posted while it was finishing.
    m_ended = true;
    IdDialog::done(result);
}
