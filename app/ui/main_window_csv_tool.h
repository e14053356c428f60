// The CSV join and split page of the main window (view mode 12): its settings, the input
// list, the run on a worker at low priority with its stop, and the domain filter dialog.
#pragma once

#include "addrlist/csv_tool.h"

#include <QObject>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class CMain;
class CColorList;

namespace brl {

class MainWindowCsvTool : public QObject {
public:
    // Registers the page's commands, puts the settings into its controls and takes the
    // main window's close hooks of the tool.
    explicit MainWindowCsvTool(CMain& window);
    // A running tool is stopped and waited for.
    ~MainWindowCsvTool() override;

    void AddCsvToolInputFile(const std::string& path);
    void OnRunCsvTool();
    void OnStopCsvTool();
    void OnClearCsvTool();
    void UpdateCsvToolControls();
    // 1 when no run is active; otherwise asks the run to stop and answers 0.
    int CancelCsvTool();
    void SaveCsvToolSettings();
    void ShowCsvToolSettings();
    bool IsRunning() const { return m_running.load(); }

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    CColorList* InputList() const;
    // The input list, once made: its drops and its menu.
    void SetUpInputList(CColorList* list);
    std::string Text(int id) const;
    void SetText(int id, const std::string& text);
    bool Checked(int id) const;
    void SetChecked(int id, bool on);
    void Enable(int id, bool on);
    void ShowInputMenu(const QPoint& globalPos);
    void ChooseInputFiles();
    void BrowseSplitFolder();
    void BrowseOutputFile();
    void Finished();

    CMain& m_window;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_closing{false};
    std::atomic<int> m_stop{kCsvToolNoStop};
};

} // namespace brl
