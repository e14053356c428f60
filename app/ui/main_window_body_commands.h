// The body commands of the main window around the editors: the search through the body
// (1111), the body check (7007), the attachment commands (6005, 6007), bodies from a file
// dialog (6006), the project's open-time body (6069), the external editor (1826), a stored
// mail imported as body (6220), files dropped on the window's fields, the reload offered
// when the body or list file changed on disk, the editors' context menus, signatures at
// the caret (1813-1815) and the HTML font list (6221).
#pragma once

#include "compose/body_tools.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class CAddFile;
class CMain;
class CTxHist;
class QPoint;

namespace brl {

inline constexpr int kCmdFindNext = 1111;
inline constexpr int kCmdBodyCheck = 7007;
inline constexpr int kCmdAttachmentDialog = 6005;
inline constexpr int kCmdAddAttachment = 6007;
inline constexpr int kCmdLoadBodyFile = 6006;
inline constexpr int kCmdChooseProjectBody = 6069;
inline constexpr int kCmdChooseSignatureFile = 6525;
inline constexpr int kCmdExternalEditor = 1826;
inline constexpr int kCmdImportMailAsBody = 6220;
inline constexpr int kSearchFieldId = 1110;
inline constexpr int kMailStoreListId = 42000;
// Codes of message 20345 the body area uses.
inline constexpr int kCodeBodyMenu = 10;

// The file choosers, the runs of the dialogs and the program start of the external editor;
// tests replace them. Empty answers cancel.
struct BodyCommandDialogs {
    // Several files to open (title, CP932).
    std::function<std::vector<std::string>(const std::string& title)> chooseFiles;
    // One file to open: title, filter (Qt form, CP932) and the folder to start in.
    std::function<std::string(const std::string& title, const std::string& filter, const std::string& folder)> chooseFile;
    std::function<void(CAddFile&)> runAttachments;
    std::function<void(CTxHist&)> runBodyList;
    // Starts a program with its arguments, no shell; false when it could not be started.
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> startProgram;
    // Whether Shift is held for the command now.
    std::function<bool()> shiftHeld;
};

// One item of a context menu: its command (0 for a separator) and text.
struct BodyMenuItem {
    int command = 0;
    std::string text;
};

class MainWindowBodyCommands : public QObject {
public:
    explicit MainWindowBodyCommands(CMain& window);

    BodyCommandDialogs& Dialogs() { return m_dialogs; }

    // ---- search ----
    // The find of the shown page: true when the page's own find took over.
    bool FindInBodyView();
    void FindNextInBody();

    // ---- checks ----
    void OnBodyCheck();
    // The check mask of a merge of the current body for the selected recipient, in a
    // context of its own.
    unsigned CheckCurrentBody();

    // ---- attachments ----
    void OnAttachmentDialog();
    void OnAddAttachment();

    // ---- body sources ----
    void OnLoadBodyFile();
    void OnChooseProjectBodyFile();
    // Command 6525: the project's signature file (field 6524, what "<SIGNP>" reads).
    void ChooseSignatureFile();
    void SetProjectBodyFile(const std::string& path, int ask);
    void OpenExternalEditor();
    void ImportMailAsBody();
    void OnDropFile(int controlId, const std::string& path);
    void CheckBodyFileChanged();
    void CheckListFileChanged(int listId);
    // The body-list dialog for command 6004: true on OK with the chosen path.
    bool RunBodyListDialog(std::string& chosenPath);

    // ---- menus and signatures ----
    std::vector<BodyMenuItem> HtmlEditorMenuItems();
    std::vector<BodyMenuItem> NewBodyMenuItems();
    void ShowHtmlEditorContextMenu(const QPoint& globalPos);
    void ShowNewBodyMenu(const QPoint& globalPos);
    void RunMenuCommand(int command);
    // Signature 1-3 at the caret of the editor shown; the clipboard is not used.
    void InsertSignature(int number);

    // ---- the HTML font list ----
    void FillFontCombo();
    void SelectFontComboFromHtml(const std::string& html);

private:
    bool ShiftHeld() const;
    QString SearchText() const;

    CMain& m_window;
    BodyCommandDialogs m_dialogs;
    BodySearchState m_search;
    QString m_lastSearch;
    std::string m_lastLoadFolder;
    std::string m_lastSignatureFolder;
};

// Makes the window's body commands and routes them (once, at start-up).
void RegisterBodyCommands(CMain& window);
// The window's body commands (null before start-up).
MainWindowBodyCommands* BodyCommandsOf(CMain& window);

} // namespace brl
