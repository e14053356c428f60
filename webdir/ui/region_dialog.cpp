// The region picker.
#include "webdir/ui/region_dialog.h"

#include "controls/ui/button_st.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "webdir/regions.h"
#include "webdir/ui/pref_dialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <utility>

using namespace brl;

namespace {

// Lets the user mark prefectures, and in mode 0 their cities, and copies the marks between the
// caller's slots and the dialog's own state. m_states holds the prefecture marks and m_chosen the
// city names; the region lists are redrawn from them, while the city list is a working copy for
// the prefecture m_shown that StoreCityList must write back before m_chosen is read or another
// prefecture is shown. City names come from a file in the data folder, or from a download whose
// worker thread reaches the widgets through queued calls. Closing the dialog stops and joins that
// worker first.
constexpr int kPrefRole = Qt::UserRole;
constexpr int kCityOnRole = Qt::UserRole + 1;
constexpr int kFirstListId = 1003;
constexpr int kListWidth = 120;
constexpr int kCityWidth = 175;

} // namespace

CDivPref::CDivPref(QWidget* parent, WebPickerContext context, PrefectureSlots& prefSlots)
    : IdDialog(parent), m_context(std::move(context)), m_slots(prefSlots)
{
    setWindowTitle(ToQString("地域指定ダイアログ"_sj));
    for (int g = 0; g < kRegionCount; ++g) {
        m_regionBoxes[g] = Register(1700 + g, new QCheckBox(ToQString(Region(g).caption), this));
        // The box has already changed its own check mark when clicked arrives, so the new state is
        // worked out from m_states. A region with 3 of 5 prefectures on goes fully on; only a
        // region that is fully on goes off.
        connect(m_regionBoxes[g], &QCheckBox::clicked, this, [this, g] {
            bool allOn = true;
            for (int p = Region(g).first; p <= Region(g).last; ++p)
                allOn = allOn && m_states[p] != 0;
            SetRegion(g, !allOn);
        });
        QTreeWidget* list = Register(kFirstListId + g, new QTreeWidget(this));
        list->setHeaderHidden(true);
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, g](const QPoint& pos) { ShowListMenu(kFirstListId + g, pos); });
        m_regionLists[g] = list;
    }
    m_cityList = Register(1378, new QTreeWidget(this));
    m_cityList->setHeaderHidden(true);
    m_cityList->setRootIsDecorated(false);
    m_cityList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_cityList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_cityList->viewport()->installEventFilter(this);
    connect(m_cityList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowListMenu(1378, pos); });
    m_cityBox = Register(1709, new QCheckBox(ToQString("オン/オフ"_sj), this));
    connect(m_cityBox, &QCheckBox::clicked, this, [this](bool on) { SetAllCities(on); });
    Register(1018, new QLabel(ToQString("チェックがオンの地域が検索対象になります"_sj), this));
    m_progress = Register(1330, new QProgressBar(this));
    m_progress->setRange(0, 100);
    m_progress->hide();
    auto button = [this](int id, const char* caption, std::function<void()> action) {
        auto* b = Register(id, new CButtonST(this));
        b->SetCaption(ToQString(caption));
        connect(b, &QPushButton::clicked, this, std::move(action));
        return b;
    };
    button(1, "検索開始(&S)"_sj, [this] { OnOk(); });
    button(2, "キャンセル"_sj, [this] { OnCancel(); });
    button(1068, "全てオン(&A)"_sj, [this] { SetAll(true); });
    button(1069, "全てオフ(&F)"_sj, [this] { SetAll(false); });
    button(1165, "保存(&V)"_sj, [this] { OnSave(); });
    button(1319, "Web読み込み(&W)"_sj, [this] { StartDownload(); });
    button(1380, "選択リスト表示(&S)"_sj, [this] { ShowSelectedList(); });
}

CDivPref::~CDivPref()
{
    // The job reads m_loading from its thread, and m_loading is destroyed before m_worker because
    // it is declared after it. The thread therefore has to be joined here, while the flag still
    // exists.
    m_loading = false;
    m_worker.StopAndWait();
}

int CDivPref::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDivPref::OnInitDialog()
{
    ApplyFaceColor();
    // The two modes keep separate marks in the slots, so switching the method does not mix area
    // marks with city marks.
    for (int p = 0; p < kPrefectures; ++p)
        m_states[p] = (m_mode == 1 ? m_slots.area[p] : m_slots.city[p]) ? 1 : 0;
    if (m_mode == 0)
        m_chosen = m_slots.cities;
    for (int g = 0; g < kRegionCount; ++g) {
        m_regionLists[g]->clear();
        for (int p = Region(g).first; p <= Region(g).last; ++p) {
            auto* row = new QTreeWidgetItem(m_regionLists[g], {ToQString(PrefectureName(p))});
            // The row carries its prefecture index, which the click, menu and refresh code reads
            // back instead of the displayed name.
            row->setData(0, kPrefRole, p);
        }
    }
    const bool cities = m_mode == 0;
    for (int id : {1378, 1709, 1165, 1380})
        Control(id)->setVisible(cities);
    // The caption and the buttons above the lists side by side.
    const int top = 5 + Wide(1018, 300) + 10 + Wide(1, 110) + 5 + Wide(2, 105) + 5;
    // With the least widths the four columns need 4 * 125 + 15 = 515, or 700 with the city column,
    // and the top line needs 540. So the dialog opens 540 wide in mode 1 and 700 wide in mode 0,
    // or wider when the texts need it.
    resize(std::max(4 * (kListWidth + 5) + 15 + (cities ? kCityWidth + 10 : 0), top), 420);
    // A dialog that is not shown yet gets its resize event later, so the controls are placed
    // directly here.
    ApplyLayout();
    RefreshRows();
    // Without a readable city file there is nothing to list, so the download starts at once.
    // StartDownload also clears the marks just taken from the slots.
    if (!LoadCityFile(m_context.dataFolder, m_areaLists)) {
        ShowMessage("地方データの読み込み（初期化）を開始します。"_sj, MB_ICONINFORMATION);
        StartDownload();
    }
}

void CDivPref::resizeEvent(QResizeEvent* event)
{
    IdDialog::resizeEvent(event);
    ApplyLayout();
}

void CDivPref::ApplyLayout()
{
    const int h = height();
    // The eight lists stand in two rows of four. At height 420 each list is 145 high, and the
    // boxes of the second row start at y = 45 + 175 = 220.
    const int listHeight = (h - 130) / 2;
    for (int g = 0; g < kRegionCount; ++g) {
        const int x = 5 + (g % 4) * (kListWidth + 5);
        const int y = 45 + (g / 4) * (listHeight + 30);
        m_regionBoxes[g]->setGeometry(x, y, kListWidth, 24);
        m_regionLists[g]->setGeometry(x, y + 25, kListWidth, listHeight);
    }
    const int cityX = 5 + 4 * (kListWidth + 5) + 5;
    m_cityBox->setGeometry(cityX, 45, kCityWidth, 24);
    m_cityList->setGeometry(cityX, 70, kCityWidth, h - 155);
    // The texts and buttons as wide as their texts need in the dialog's font, the widths the
    // dialog always had at the least.
    Control(1018)->setGeometry(5, 10, Wide(1018, 300), 24);
    // The two buttons are placed from the right edge inwards, with OK 5 pixels left of the cancel
    // button, so wider texts grow to the left.
    const int cancel = Wide(2, 105);
    const int ok = Wide(1, 110);
    Control(2)->setGeometry(width() - 5 - cancel, 8, cancel, 28);
    Control(1)->setGeometry(width() - 10 - cancel - ok, 8, ok, 28);
    int x = 5;
    for (const auto& [id, least] : {std::pair{1068, 100}, std::pair{1069, 100}, std::pair{1319, 130}}) {
        const int wide = Wide(id, least);
        Control(id)->setGeometry(x, h - 35, wide, 28);
        // The progress bar takes the exact place of the download button; SetIdle shows one of the
        // two at a time.
        if (id == 1319)
            m_progress->setGeometry(x, h - 35, wide, 28);
        x += wide + 5;
    }
    Control(1165)->setGeometry(cityX, h - 70, Wide(1165, 80), 28);
    Control(1380)->setGeometry(cityX, h - 35, Wide(1380, kCityWidth), 28);
}

int CDivPref::Wide(int id, int least) const
{
    return std::max(least, TextWidthNeeded(Control(id)));
}

int CDivPref::RowImage(int pref) const
{
    if (m_states[pref] == 0)
        return 0;
    // Partly on needs a real subset: 3 chosen of 20 listed cities gives 2, and 20 of 20 gives 1. A
    // prefecture that is on with no city chosen also shows as on, until StoreToSlots switches it
    // off.
    if (m_mode == 0 && !m_chosen[pref].empty() && m_chosen[pref].size() < m_areaLists[pref].size())
        return 2;
    return 1;
}

void CDivPref::RefreshRows()
{
    for (QTreeWidget* list : m_regionLists)
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            QTreeWidgetItem* row = list->topLevelItem(r);
            row->setIcon(0, CheckStateIcon(RowImage(row->data(0, kPrefRole).toInt())));
        }
    RefreshRegionBoxes();
}

void CDivPref::RefreshRegionBoxes()
{
    for (int g = 0; g < kRegionCount; ++g) {
        int count[3] = {0, 0, 0};
        // RowImage returns 0, 1 or 2, which serves directly as the index of the counter, so the
        // box sums up the same images the rows show.
        for (int p = Region(g).first; p <= Region(g).last; ++p)
            ++count[RowImage(p)];
        const int state = RegionCheckState(count[0], count[1], count[2]);
        // The third state is allowed only while it is shown; otherwise a user's click would step
        // through it. Setting the state from code does not emit clicked, so this cannot call
        // SetRegion again.
        m_regionBoxes[g]->setTristate(state == 2);
        m_regionBoxes[g]->setCheckState(state == 0 ? Qt::Unchecked : state == 1 ? Qt::Checked : Qt::PartiallyChecked);
    }
}

void CDivPref::SetSelectedRows(int listId, int state)
{
    QTreeWidget* list = qobject_cast<QTreeWidget*>(Control(listId));
    if (!list)
        return;
    for (QTreeWidgetItem* row : list->selectedItems()) {
        const int p = row->data(0, kPrefRole).toInt();
        // A negative state reverses each row by itself, so a mixed selection stays mixed; 0 and 1
        // give all selected rows the same mark.
        m_states[p] = state < 0 ? !m_states[p] : state;
    }
    RefreshRows();
}

void CDivPref::FlipSelectedRows(int listId)
{
    QTreeWidget* list = qobject_cast<QTreeWidget*>(Control(listId));
    if (!list)
        return;
    QTreeWidgetItem* first = nullptr;
    // The topmost selected row decides, found by walking the list because selectedItems() promises
    // no such order. With on, off, off selected, all three go off.
    for (int r = 0; r < list->topLevelItemCount() && !first; ++r)
        if (list->topLevelItem(r)->isSelected())
            first = list->topLevelItem(r);
    if (first)
        SetSelectedRows(listId, m_states[first->data(0, kPrefRole).toInt()] ? 0 : 1);
}

void CDivPref::SetRegion(int group, bool on)
{
    // Only the prefecture marks change here; the city choices in m_chosen stay as they are.
    for (int p = Region(group).first; p <= Region(group).last; ++p)
        m_states[p] = on ? 1 : 0;
    RefreshRows();
}

void CDivPref::SetAll(bool on)
{
    // In mode 1 these marks are the whole selection. In mode 0 the city choices have to follow,
    // since StoreToSlots drops a prefecture without a chosen city.
    m_states.fill(on ? 1 : 0);
    if (m_mode == 0) {
        if (on) {
            m_chosen = m_areaLists;
        } else {
            for (auto& l : m_chosen)
                l.clear();
        }
        if (on && m_shown >= 0)
            ShowCities(m_shown);
        else if (!on)
            m_cityList->clear();
    }
    RefreshRows();
}

void CDivPref::StoreCityList()
{
    // With no prefecture shown there is no entry to write to, and mode 1 has no cities.
    if (m_shown < 0 || m_mode != 0)
        return;
    std::vector<std::string> chosen;
    for (int r = 0; r < m_cityList->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = m_cityList->topLevelItem(r);
        if (row->data(0, kCityOnRole).toBool())
            chosen.push_back(FromQString(row->text(0)));
    }
    // The whole entry is replaced by the rows now marked on, in list order, so an empty city list
    // stores an empty choice.
    m_chosen[m_shown] = std::move(chosen);
}

void CDivPref::ShowCities(int pref)
{
    if (m_mode != 0 || pref < 0 || pref >= kPrefectures)
        return;
    // The marks of the prefecture shown so far are saved while m_shown still names it; after the
    // next line they would go to the wrong entry.
    StoreCityList();
    m_shown = pref;
    m_refreshing = true;
    m_cityList->clear();
    int on = 0;
    for (const std::string& city : m_areaLists[pref]) {
        bool chosen = false;
        // Cities are matched by name, so a chosen name that is no longer in the prefecture's list
        // gets no row and is dropped at the next StoreCityList.
        for (const std::string& c : m_chosen[pref])
            chosen = chosen || c == city;
        on += chosen;
        auto* row = new QTreeWidgetItem(m_cityList, {ToQString(city)});
        row->setData(0, kCityOnRole, chosen);
        row->setIcon(0, CheckStateIcon(chosen ? 1 : 0));
    }
    const int listed = static_cast<int>(m_areaLists[pref].size());
    // The box is checked when at least half of the cities are on: with 10 listed, 5 on gives 5 >=
    // 5 and checks it, while 4 on gives 4 >= 6 and does not. An empty list checks it too.
    // setChecked does not emit clicked, so SetAllCities is not run.
    m_cityBox->setChecked(listed == 0 || on >= listed - on);
    m_refreshing = false;
    RefreshRows();
}

void CDivPref::SetSelectedCities(int state)
{
    for (QTreeWidgetItem* row : m_cityList->selectedItems()) {
        // The role is what StoreCityList reads and the icon is what the user sees, so both must
        // change together. The prefecture's own mark in m_states is left alone.
        const bool on = state < 0 ? !row->data(0, kCityOnRole).toBool() : state == 1;
        row->setData(0, kCityOnRole, on);
        row->setIcon(0, CheckStateIcon(on ? 1 : 0));
    }
    StoreCityList();
    RefreshRows();
}

void CDivPref::FlipSelectedCities()
{
    // As in the region lists, the first selected row from the top sets the direction for the whole
    // selection.
    for (int r = 0; r < m_cityList->topLevelItemCount(); ++r)
        if (m_cityList->topLevelItem(r)->isSelected()) {
            SetSelectedCities(m_cityList->topLevelItem(r)->data(0, kCityOnRole).toBool() ? 0 : 1);
            return;
        }
}

void CDivPref::SetAllCities(bool on)
{
    // This covers every row of the city list, selected or not. The store afterwards carries the
    // marks into m_chosen, from which RefreshRows derives the partly-on images.
    for (int r = 0; r < m_cityList->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = m_cityList->topLevelItem(r);
        row->setData(0, kCityOnRole, on);
        row->setIcon(0, CheckStateIcon(on ? 1 : 0));
    }
    StoreCityList();
    RefreshRows();
}

void CDivPref::MoveToRegion(int fromListId, int step)
{
    // The remainder of a negative number is negative in C++, hence the added count and second
    // remainder. Going left from list 1003 gives -1, then 7, which is list 1010; going right from
    // 1010 gives 0.
    const int group = ((fromListId - kFirstListId + step) % kRegionCount + kRegionCount) % kRegionCount;
    QTreeWidget* list = m_regionLists[group];
    list->setFocus();
    // A list that already has a selection keeps it, and the city list then stays on the prefecture
    // it was showing.
    if (list->selectedItems().isEmpty() && list->topLevelItemCount() > 0) {
        list->setCurrentItem(list->topLevelItem(0));
        if (m_mode == 0)
            ShowCities(list->topLevelItem(0)->data(0, kPrefRole).toInt());
    }
}

bool CDivPref::eventFilter(QObject* watched, QEvent* event)
{
    for (int g = 0; g < kRegionCount; ++g) {
        QTreeWidget* list = m_regionLists[g];
        if (watched == list && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Left || key == Qt::Key_Right) {
                MoveToRegion(kFirstListId + g, key == Qt::Key_Left ? -1 : 1);
                // The key is consumed here, so the tree does not also use it for its own scrolling
                // or moving.
                return true;
            }
        }
        // Mouse events of a tree go to its viewport, while keys go to the tree itself, which is
        // why the filter sits on both. Acting on the release lets the flip work on the selection
        // the press has left.
        if (watched == list->viewport() && event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            QTreeWidgetItem* row = list->itemAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && row) {
                // The state image toggles; the name shows the prefecture's cities.
                if (mouse->position().x() < 22 && !Loading())
                    FlipSelectedRows(kFirstListId + g);
                else
                    ShowCities(row->data(0, kPrefRole).toInt());
            }
        }
    }
    if (watched == m_cityList->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && mouse->position().x() < 22 && m_cityList->itemAt(mouse->position().toPoint()))
            FlipSelectedCities();
    }
    return IdDialog::eventFilter(watched, event);
}

void CDivPref::ShowListMenu(int listId, const QPoint& pos)
{
    QTreeWidget* list = qobject_cast<QTreeWidget*>(Control(listId));
    if (!list || list->selectedItems().isEmpty())
        return;
    QMenu menu(this);
    menu.addAction(ToQString("オンにする"_sj))->setData(1829);
    menu.addAction(ToQString("オフにする"_sj))->setData(1830);
    menu.addAction(ToQString("反転する"_sj))->setData(7015);
    if (listId != 1378 && list->selectedItems().size() == 1 && m_mode == 0)
        menu.addAction(ToQString("展開する"_sj))->setData(999);
    QAction* chosen = menu.exec(list->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    const int command = chosen->data().toInt();
    // The reverse command becomes -1, the value that makes the Set functions flip each row on its
    // own. Command 999 does not use this value.
    const int state = command == 1829 ? 1 : command == 1830 ? 0 : -1;
    if (command == 999)
        ShowCities(list->selectedItems().front()->data(0, kPrefRole).toInt());
    else if (listId == 1378)
        SetSelectedCities(state);
    else
        SetSelectedRows(listId, state);
}

void CDivPref::ShowSelectedList()
{
    // The marks on screen have to be in m_chosen before the texts are collected from it.
    StoreCityList();
    CPrefDialog dialog(this, 0);
    for (int p = 0; p < kPrefectures; ++p)
        if (m_states[p])
            for (const std::string& city : m_chosen[p])
                dialog.m_texts.push_back(PrefectureName(p) + " " + city);
    if (dialog.m_texts.empty()) {
        ShowMessage("地域は選択されていません"_sj, MB_ICONINFORMATION);
        return;
    }
    dialog.DoModal();
}

void CDivPref::StoreToSlots()
{
    StoreCityList();
    // In mode 0 a prefecture without any chosen city would search nothing, so its mark is taken
    // off before the slots are written.
    if (m_mode == 0)
        for (int p = 0; p < kPrefectures; ++p)
            if (m_states[p] && m_chosen[p].empty())
                m_states[p] = 0;
    for (int p = 0; p < kPrefectures; ++p) {
        if (m_mode == 1)
            m_slots.area[p] = m_states[p] != 0;
        else
            m_slots.city[p] = m_states[p] != 0;
    }
    // The city choices are saved for prefectures that are off as well, so they are there again
    // when the dialog next opens.
    if (m_mode == 0)
        m_slots.cities = m_chosen;
    RefreshRows();
}

void CDivPref::OnSave() { StoreToSlots(); }

void CDivPref::OnOk()
{
    if (Loading())
        return;
    StoreToSlots();
    bool any = false;
    // The test has to follow StoreToSlots, which may just have switched off the last prefecture
    // for lack of cities.
    for (int s : m_states)
        any = any || s != 0;
    if (!any) {
        ShowMessage(m_mode == 1 ? "有効な県がありません。"_sj : "有効な地域がありません。"_sj, MB_ICONQUESTION);
        return;
    }
    accept();
}

void CDivPref::SetIdle(bool idle)
{
    Control(1)->setEnabled(idle);
    Control(1165)->setEnabled(idle);
    Control(1319)->setVisible(idle);
    // OnCancel disables this button while a stopped download winds down; both idle and busy start
    // with it usable again.
    Control(2)->setEnabled(true);
    m_progress->setVisible(!idle);
    if (!idle)
        m_progress->setValue(0);
}

void CDivPref::StartDownload()
{
    if (Loading())
        return;
    SetIdle(false);
    // Lists and choices are emptied together, since the new lists may hold other names. With
    // m_shown at -1, a later StoreCityList cannot write the cleared rows back.
    for (auto& l : m_areaLists)
        l.clear();
    for (auto& l : m_chosen)
        l.clear();
    m_states.fill(0);
    m_shown = -1;
    m_cityList->clear();
    RefreshRows();
    // The flag must be set before the thread starts, or the first running() check could see false
    // and end the job.
    m_loading = true;
    const std::string base = m_context.bases[2];
    // The job may use this because done() and the destructor join the thread before the dialog
    // goes. The base address is copied, so the thread does not read m_context for it.
    m_worker.Start(m_context, [this, base](PacedPageFetcher& fetcher) {
        CategoryDownloadHooks hooks;
        hooks.fetch = [&fetcher](const std::string& url) { return fetcher.Fetch(url); };
        hooks.running = [this] { return m_loading.load(); };
        // Widgets may be touched only on the dialog's thread, so the progress value is handed over
        // as a queued call.
        hooks.progress = [this](int percent) { PostToDialog(this, [this, percent] { m_progress->setValue(percent); }); };
        CityDownloadResult result = DownloadCityLists(base, hooks);
        PostToDialog(this, [this, result = std::move(result)]() mutable { OnDownloadEnd(std::move(result)); });
    });
}

void CDivPref::OnDownloadEnd(CityDownloadResult result)
{
    // The job posts this call as its last act, so the join is short. Until it is done Loading()
    // stays true, even if m_loading was already cleared.
    m_worker.Join();
    m_loading = false;
    // A report can still be queued when done() has stopped the worker; the closed dialog must not
    // show messages for it.
    if (m_ended)
        return;
    m_progress->setValue(100);
    if (result.end == DownloadEnd::Complete) {
        if (SaveCityFile(m_context.dataFolder, result.lists))
            ShowMessage("読み込みが完了しました。"_sj, MB_ICONINFORMATION);
        else {
            // errno is copied at once, because building the message text could overwrite it.
            const int error = errno;
            ShowMessage(SaveFailureText("地方データを保存できませんでした。"_sj, JoinPath(m_context.dataFolder, kCityFileName), error),
                        MB_ICONWARNING);
        }
    } else if (result.end == DownloadEnd::Failed) {
        ShowMessage("Webサイトへの接続に失敗しました。"_sj, MB_ICONQUESTION);
    }
    // StartDownload emptied the lists, so they are read again from the file whatever the end was.
    // After a failed or cancelled download this brings back the earlier file's lists if it can be
    // read.
    LoadCities();
    SetIdle(true);
}

void CDivPref::LoadCities()
{
    LoadCityFile(m_context.dataFolder, m_areaLists);
    RefreshRows();
}

void CDivPref::OnCancel()
{
    if (!Loading()) {
        // The base version is named because this class's own reject() leads back to OnCancel and
        // would never return.
        IdDialog::reject();
        return;
    }
    // The message box runs its own event loop, so the download may finish while it is open; the
    // second Loading() test catches that.
    if (ShowMessage("キャンセルしますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK || !Loading())
        return;
    // The flag ends the job between its steps and Stop() breaks off a pause or transfer. The
    // dialog stays open and becomes idle again in OnDownloadEnd.
    m_loading = false;
    m_worker.Stop();
    Control(2)->setEnabled(false);
}

// Qt sends the Escape key and the window's close button here, so they get the same question during
// a download.
void CDivPref::reject() { OnCancel(); }

void CDivPref::done(int result)
{
    // The flag goes first so that the job gives up instead of going on to its next step while this
    // thread waits for it. m_ended then silences reports already queued.
    m_loading = false;
    m_worker.StopAndWait();
    m_ended = true;
    IdDialog::done(result);
}
