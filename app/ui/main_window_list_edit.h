// The main window's editing of address lists: the item editor below the list (modify,
// insert, add, duplicate, delete, undo, Enter to commit) and the list-file commands (save,
// save as, reload, show-all toggle) with the guard that asks before edits are discarded.
#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class CMain;
class CColorList;
class CProject;

namespace brl {

class CMerge;

class AddressListModel;

// Command ids of the item editor and the list-file commands.
inline constexpr int kCmdModifyItem = 6024;
inline constexpr int kCmdDeleteItem = 6025;
inline constexpr int kCmdInsertItem = 6026;
inline constexpr int kCmdAddItem = 6027;
inline constexpr int kCmdDuplicateItem = 6028;
inline constexpr int kCmdUndoItem = 6029;
inline constexpr int kCmdDeleteItemMenu = 33040;
inline constexpr int kCmdSaveList = 6150;
inline constexpr int kCmdSaveListAs = 6149;
inline constexpr int kCmdReloadList = 6151;
inline constexpr int kCmdToggleShowAll = 7014;
inline constexpr int kCmdDefaultDisplayMode = 7009;
inline constexpr int kCmdNewList = 6148;
inline constexpr int kCmdReselectListFile = 6001;
inline constexpr int kCmdReselectListFile2 = 6045;
inline constexpr int kCmdReselectListFolder = 6002;
inline constexpr int kCmdReselectListFolder2 = 6044;
inline constexpr int kCmdListConditions = 6047;
inline constexpr int kCmdListConditions2 = 6527;
inline constexpr int kCmdListKeywords = 6048;
inline constexpr int kCmdOpenListItem = 6537;
inline constexpr int kCmdOpenListFolder = 6536;
inline constexpr int kCmdMergeSettings = 6625;

// Editor modes.
enum ItemEditorMode : int { kEditorShow = 0, kEditorModify = 1, kEditorAdd = 2, kEditorInsert = 3 };

class MainWindowListEdit : public QObject {
public:
    explicit MainWindowListEdit(CMain& window);

    // Registers the commands and connects the editor's fields; after the controls exist.
    void Attach();

    // The file and folder dialogs: `kind` is 0 save as, 1 new CSV file, 2 new folder, 3 CSV
    // file to read, 4 list folder, 5 CSV export (`start` the proposed file; the caller asks
    // before overwriting); `title` the dialog's caption (CP932). Returns the chosen path
    // (CP932), empty when cancelled. Tests replace the dialogs.
    using PathChooser = std::function<std::string(int kind, const std::string& title, const std::string& start)>;
    void SetPathChooser(PathChooser chooser) { m_choosePath = std::move(chooser); }
    std::string ChoosePath(int kind, const std::string& title, const std::string& start);
    // Runs the merge dialog (default: modally); tests drive it instead.
    using MergeRunner = std::function<int(CMerge& dialog)>;
    void SetMergeRunner(MergeRunner runner) { m_runMerge = std::move(runner); }
    // Whether Shift is held (a folder-list delete then deletes for good); tests replace it.
    void SetShiftSource(std::function<bool()> shift) { m_shiftHeld = std::move(shift); }

    // The selection or the list changed: the editor goes back to showing the selection.
    void OnSelectionChanged();

    // True to go on: no unsaved edits, or the user agreed to drop them (ask), and the list
    // is not loading.
    bool ConfirmDiscardListChanges(bool ask);
    // Writes the current list to `target`; with checkTime the list's own file must not have
    // changed since the load.
    bool SaveAddressList(const std::string& target, bool checkTime);

    void UpdateItemEditor(int mode);
    // Enter in the project view: commits the editor from one of its fields, or opens the list
    // typed into the list-file field 6003. 1 when the key was used.
    int HandleReturnKey();
    int Mode() const { return m_mode; }

    // The project's list becomes `path` (a CSV file or a folder) and is read anew.
    void Rebind(const std::string& path);
    void OnModifyItem();
    void OnInsertItem();
    void OnAddItem();
    void OnDuplicateItem();
    void OnDeleteItem();
    void OnUndoItem();
    void OnSaveList();
    void OnSaveListAs();
    void OnReloadList();
    void OnToggleShowAllMode();
    void OnSetDefaultDisplayMode();
    void OnNewList();
    void OnReselectListFile();
    void OnReselectListFolder();
    void OnListConditions();
    void OnListKeywords();
    void OnOpenListItem();
    void OnOpenListFolder();
    void OnMergeSettings();
    // A hand-made mail item in the current folder list's folder, listed and selected; the
    // folder-list paste uses it too. The new row, or -1 (a message was shown).
    int AddMailFileItem(const std::string& name, const std::string& address, const std::string& subject);
    // The display mode a list takes when it is loaded: the settings bit, so that it lasts.
    int DefaultShowAllMode() const;
    // Binds the project to another list file or folder and opens it.

private:
    AddressListModel* List();
    CColorList* View();
    CProject* Project();
    bool IsCsv();
    bool AddedMergeInUse();
    // Commits the editor for EditRow (6024 "保存" or Enter).
    void Commit();
    // The folder-list forms of commit and delete: they change the item files at once.
    void ModifyFolderListItem(int row);
    void DeleteFolderListItems();
    std::string RowFile(int row);
    bool ShiftHeld() const;
    void StoreCommentEdit();
    bool FieldsModified() const;
    std::string FieldText(int id) const;
    void SetFieldText(int id, const std::string& text);
    void AfterRowsChanged(int selectRow);
    void ShowStatus(const std::string& text);
    void Reload();

    CMain& m_window;
    PathChooser m_choosePath;
    MergeRunner m_runMerge;
    std::function<bool()> m_shiftHeld;
    int m_mode = kEditorShow;
    int m_editRow = 0;
    int m_insertRow = 0;
    int m_commentIndex = 0;
    std::vector<std::string> m_comments;
    bool m_commentsModified = false;
    bool m_changingEditor = false;
};

} // namespace brl
