// The searches of the main window: find next in the current list (command 1111, button 1111,
// Ctrl+Y, the word of box 1110, Shift backwards), which reads the rows' mail files on worker
// threads, and the search over every project's list and the not-send lists (command 33046)
// with the hit shown in its list.
#pragma once

#include "app/list_search.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CColorList;
class CFind;
class CMain;

namespace brl {

inline constexpr int kCmdSearchAllProjects = 33046;

// A hit of the project search, as its result row holds it.
struct SearchHitRecord {
    int kind = 0;       // the matching column + 1 for a list hit
    int line = -1;
    int offset = -1;
    int listId = 0;
    int row = 0;
    std::string listName;
    std::string fileName;
    std::string word;
};

// One list of the project search, copied for the worker: the searched columns of each row.
struct SearchListSnapshot {
    int listId = 0;
    std::string name;
    int firstColumn = 0;
    std::vector<std::vector<std::string>> rows;
};

class MainWindowSearch : public QObject {
    Q_OBJECT
public:
    explicit MainWindowSearch(CMain& window);
    ~MainWindowSearch() override;

    // Command 1111: the next row (Shift: the previous one) whose cells or file hold the word.
    void OnFindNextInList();
    // Searches the current list from `startRow` (backwards: from the row before it). The
    // files are read on workers; the hit is shown when they finish.
    void FindInList(int startRow, bool backwards);
    // True while a find reads files; Escape or CancelFind stops it.
    bool Finding() const { return m_finding; }
    void CancelFind();
    // Called after each find with its result row (-1 none) for those who wait for it.
    void SetFindFinished(std::function<void(int row)> done) { m_findFinished = std::move(done); }

    // Shows an item of the held (1038), sent (1034) or draft (1033) list with a hit of find
    // next: a draft in the draft editor with the found text selected, the others in the
    // preview with the found line marked. `line` and `offset` as FileHit gives them,
    // `length` the found text's bytes.
    void ShowFoundItem(int listId, const std::string& path, int line, int offset, int length);

    // The text to search for when none is given: the draft editor's or the preview's
    // selection (the clipboard is not used), cut at its first line break unless `whole`.
    std::string GetSearchSeedText(bool whole);

    // Command 33046: the project search dialog (one at a time; ignored while it searches).
    void OnSearchAllProjects();
    CFind* FindDialog() const;
    // The main window shows the hit's list with its row selected.
    void ShowSearchHit(const SearchHitRecord& hit);

    // ---- for the project search's worker (any thread; blocking calls into the window) ----
    // The list of search slot `slot` (0-49 projects, 50 the not-send list, 51 the not-send
    // domains); false when there is none or it is empty. Projects are opened to load their
    // lists; `stop` ends the wait.
    bool TakeSearchList(int slot, const std::atomic<int>& stop, SearchListSnapshot& out);
    // The project that was current before the search is shown again.
    void RestoreProjectAfterSearch(int listId);

    // Replaceable in tests: Shift held for the command, and the item file reader (the
    // program's item header files by default).
    void SetShiftSource(std::function<bool()> shift) { m_shiftHeld = std::move(shift); }
    void SetItemFileReader(ItemFileReader reader) { m_readItem = std::move(reader); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Target {
        int listId = 0;
        CColorList* control = nullptr;
        int columns = 0;
        int fileColumn = -1;
        int outboxListId = 0;
    };
    bool ResolveTarget(Target& target);
    void ShowFindProgress(bool on);
    void FinishFind(const Target& target, int row, int column, const FileHit& hit, bool cancelled);
    void ShowNotice(const std::string& text);
    bool ShiftHeld() const;

    CMain& m_window;
    std::string m_lastWord;
    std::function<bool()> m_shiftHeld;
    std::function<void(int)> m_findFinished;
    ItemFileReader m_readItem;
    bool m_finding = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_filesDone{0};
    std::thread m_worker;
    QPointer<CFind> m_findDialog;
};

// Makes the window's searches and routes their commands (once, at start-up).
void RegisterSearchCommands(CMain& window);
// The window's searches (null before start-up).
MainWindowSearch* SearchOf(CMain& window);

} // namespace brl
