// The condition analyser "本文の条件解析": how the conditions of the current body work out for
// one recipient, line by line, with the values used and the merged result, stepping through
// the recipients, and a check of every line over all recipients on a low-priority worker.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "compose/cond_analysis.h"

#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace brl {

class AddressListModel;

// What the analyser needs of the main window.
struct CondTestHost {
    // The send job of a recipient row of the list the window works on (-1: the first
    // selected row, else 0); false while the list cannot be read (it loads).
    std::function<bool(int row, CSendJob& job)> prepareJob;
    // The list the recipients come from, and whether it is the send box.
    std::function<const AddressListModel*()> recipients;
    std::function<bool()> recipientsFromSendBox;
    // Selects only that row of the recipient list.
    std::function<void(int row)> selectRow;
    std::function<MergeSettings()> mergeSettings;
    // The main window's options of body conditions.
    std::function<int()> wildcards;
    std::function<int()> caseSensitive;
    std::function<void(int wildcards, int caseSensitive)> storeOptions;
    std::function<void()> showPreview;   // WM_USER+30
};

} // namespace brl

class CCondTestDlg : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdTabs = 1002;
    static constexpr int kIdLines = 1035;
    static constexpr int kIdMerged = 1005;
    static constexpr int kIdResult = 1020;
    static constexpr int kIdValues = 1004;
    static constexpr int kIdCheck = 1006;
    static constexpr int kIdStart = 6153;
    static constexpr int kIdProgress = 1348;
    static constexpr int kIdSummary = 1289;
    static constexpr int kIdRow = 1301;
    static constexpr int kIdUp = 1023;
    static constexpr int kIdDown = 1026;
    static constexpr int kIdWildcards = 1302;
    static constexpr int kIdCase = 1303;
    static constexpr int kIdSettings = 1299;
    static constexpr int kIdHelp = 1298;
    static constexpr int kIdPreview = 1319;
    static constexpr int kIdErrorIcon = 6520;
    static constexpr int kIdErrorNote = 1305;
    static constexpr int kWholeCheckTab = 4;

    explicit CCondTestDlg(brl::CondTestHost host, QWidget* parent = nullptr);
    ~CCondTestDlg() override;

    // Analyses the body for the job's recipient and shows it.
    void AnalyzeBody(const CSendJob& job);
    // Up (-1) or down (+1) one recipient.
    void StepRecipient(int delta);
    // The options changed (or "設定" was clicked, which first takes the main window's).
    void OnOptionsChanged(bool fromMainWindow);
    // Starts the check over every recipient, or cancels the running one.
    void OnStartWholeCheck();
    bool IsChecking() const { return m_thread.joinable() && m_checking.load(); }
    // Called on the check's own thread before its first recipient (tests hold a run there).
    void SetWholeCheckStartHook(std::function<void()> hook) { m_startHook = std::move(hook); }
    // The box a double click on a row of 1035 or 1005 shows.
    void ExplainRow(int row);

    const brl::CondAnalysis& Analysis() const { return m_analysis; }
    int Row() const { return m_row; }
    bool ErrorBlinking() const;

    void reject() override;

signals:
    void wholeCheckFinished(bool ranThrough);

private:
    void ShowAnalysis();
    void ShowValues();
    void ShowCounts(const std::vector<brl::CondLineCounts>& counts);
    void StopWholeCheck();
    void FinishWholeCheck(bool ranThrough, std::vector<brl::CondLineCounts> counts);

    brl::CondTestHost m_host;
    CSendJob m_job;
    brl::CondAnalysis m_analysis;
    int m_row = 0;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_lines = nullptr;
    QTreeWidget* m_merged = nullptr;
    QPlainTextEdit* m_result = nullptr;
    QTreeWidget* m_values = nullptr;
    QTreeWidget* m_check = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_errorIcon = nullptr;
    QTimer m_blink;
    int m_blinkCount = 0;

    std::thread m_thread;
    std::atomic<bool> m_checking{false};
    std::atomic<bool> m_stop{false};
    std::function<void()> m_startHook;
    std::vector<brl::CondLineCounts> m_counts;
};
