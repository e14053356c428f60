// CDivPref: chooses the prefectures (and, for the city method, their cities) a region search
// covers. Eight region lists with a three-state box each, the city list of the prefecture
// shown, and the download of the city lists from the area-list host on a worker.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "webdir/web_conditions.h"
#include "webdir/ui/picker_support.h"

#include <array>
#include <atomic>

class QCheckBox;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

class CDivPref : public brl::IdDialog {
    Q_OBJECT
public:
    // `prefSlots`: the main window's prefecture slots, read at opening and written by Save and OK.
    CDivPref(QWidget* parent, brl::WebPickerContext context, brl::PrefectureSlots& prefSlots);
    ~CDivPref() override;

    int m_mode = 1;   // 1 prefectures only (area method), 0 prefectures with cities

    void OnInitDialog();
    int DoModal();

    // Commands.
    void OnOk();
    void OnSave();
    void OnCancel();
    void StartDownload();
    void SetAll(bool on);
    void ShowSelectedList();
    // Region lists 1003-1010: every selected row takes the opposite of the first one's state.
    void FlipSelectedRows(int listId);
    void SetSelectedRows(int listId, int state);   // 0 off, 1 on, -1 reverse each
    void SetRegion(int group, bool on);
    // City list.
    void ShowCities(int pref);
    void FlipSelectedCities();
    void SetSelectedCities(int state);
    void SetAllCities(bool on);
    // The Left/Right keys in a region list: the focus goes to the previous or next list.
    void MoveToRegion(int fromListId, int step);

    bool Loading() const { return m_worker.Active(); }
    int PrefState(int pref) const { return m_states[pref]; }
    int ShownPrefecture() const { return m_shown; }
    const brl::CityLists& AreaLists() const { return m_areaLists; }
    const brl::CityLists& ChosenCities() const { return m_chosen; }
    QTreeWidget* RegionList(int group) const { return m_regionLists[group]; }
    QTreeWidget* CityList() const { return m_cityList; }
    QCheckBox* RegionBox(int group) const { return m_regionBoxes[group]; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    void ApplyLayout();
    // The width of control `id`: what its text needs, `least` at the least.
    int Wide(int id, int least) const;
    void RefreshRows();
    void RefreshRegionBoxes();
    void StoreCityList();
    void StoreToSlots();
    void SetIdle(bool idle);
    void LoadCities();
    void OnDownloadEnd(brl::CityDownloadResult result);
    void ShowListMenu(int listId, const QPoint& pos);
    int RowImage(int pref) const;

    brl::WebPickerContext m_context;
    brl::PrefectureSlots& m_slots;
    std::array<int, brl::kPrefectures> m_states{};
    brl::CityLists m_chosen;
    brl::CityLists m_areaLists;
    int m_shown = -1;
    std::array<QTreeWidget*, brl::kRegionCount> m_regionLists{};
    std::array<QCheckBox*, brl::kRegionCount> m_regionBoxes{};
    QTreeWidget* m_cityList = nullptr;
    QCheckBox* m_cityBox = nullptr;
    QProgressBar* m_progress = nullptr;
    brl::PickerWorker m_worker;
    std::atomic<bool> m_loading{false};
    bool m_refreshing = false;
    bool m_ended = false;
};
