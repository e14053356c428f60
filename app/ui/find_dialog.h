// The modeless search dialog over every project's list and the not-send lists: the word box
// with its history, contains or equals and the case option, a worker that reads copies of the
// lists, and the result list whose click shows the hit in the main window.
#pragma once

#include "app/search_history.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class CMacProgressCtrl;

namespace brl {
class MainWindowSearch;
struct SearchHitRecord;
}

class CFind : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdWord = 1351;
    static constexpr int kIdContains = 1059;
    static constexpr int kIdEquals = 1061;
    static constexpr int kIdCase = 1700;
    static constexpr int kIdResults = 1035;
    static constexpr int kIdStatus = 1075;
    static constexpr int kIdResultLabel = 1018;

    CFind(brl::MainWindowSearch& search, QWidget* parent);
    ~CFind() override;

    std::string m_seedText;
    int m_viewMode = 0;
    int m_listId = 0;
    bool m_allProjects = false;
    std::string m_historyPath;   // srchist.txt of the mail folder

    void OnInitDialog();
    // The start button: starts a search, or stops the running one.
    void OnOK();
    // The close button and Escape: closes when idle (the history is saved), else stops.
    void OnCancel();
    bool Running() const { return m_state.load() != 0; }
    // A click on a result row shows its hit in the main window.
    void OnResultClick(int row);
    // A double click opens the file of the first selected hit with the desktop (a scrambled
    // mail through an unscrambled copy); hits in lists carry no file and open nothing.
    void OnResultDblClk();
    // Sorts the results by a column's text (ASCII case ignored); again reverses.
    void OnResultColumnClick(int column);
    void LoadHistory();
    void SaveHistory();
    QTreeWidget* Results() const { return m_results; }
    std::string StatusText() const;
    // Called when a search ended (completed or stopped).
    void SetFinishedCallback(std::function<void()> done) { m_finished = std::move(done); }

protected:
    void reject() override { OnCancel(); }

private:
    void RunSearch(std::string word, bool equals, bool exact);
    void AddResultRows(const std::string& listName, int listId, std::vector<std::pair<int, std::pair<int, std::string>>> hits);
    void FinishSearch(bool completed, const std::string& word);
    void SetStatus(const std::string& text);
    brl::SearchHitRecord RecordOf(const QTreeWidgetItem& item) const;

    brl::MainWindowSearch& m_search;
    QComboBox* m_word = nullptr;
    QRadioButton* m_contains = nullptr;
    QRadioButton* m_equals = nullptr;
    QCheckBox* m_case = nullptr;
    QCheckBox* m_backups = nullptr;
    // The month range of the backup search, shown only while the backup folders are searched.
    QWidget* m_monthRange = nullptr;
    QLabel* m_resultLabel = nullptr;
    QLabel* m_status = nullptr;
    CMacProgressCtrl* m_progress = nullptr;
    QTreeWidget* m_results = nullptr;
    QPushButton* m_start = nullptr;
    // 0 idle, 1 searching, 2 stop requested.
    std::atomic<int> m_state{0};
    std::thread m_worker;
    std::atomic<bool> m_workerDone{true};
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    std::function<void()> m_finished;
};
