// Commands of the main window itself: stepping through the current list, the unread search,
// the attachment button of a stored mail, the deferred-action message with its codes, the
// related-information and preview-mode toggles, the guard that keeps the list commands off
// a remote list, and the option boxes of the related-information pages.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class CMain;
class CMailEntry;
class QWidget;

namespace brl {

// Command ids.
inline constexpr int kCmdNextItem = 1565;
inline constexpr int kCmdNextMail = 1567;
inline constexpr int kCmdPreviousItem = 1564;
inline constexpr int kCmdPreviousMail = 1566;
inline constexpr int kCmdSaveAttachments = 1175;
inline constexpr int kCmdToggleRelatedInfo = 33036;
inline constexpr int kCmdHideRelatedInfo = 1165;
inline constexpr int kCmdTogglePreviewMode = 1424;
inline constexpr int kCmdMailFontLarger = 1173;
inline constexpr int kCmdMailFontSmaller = 1174;

// Codes of the deferred-action message this part serves.
inline constexpr int kCodeChangeCancelled = 1;
inline constexpr int kCodeOpenItemButton = 4;
inline constexpr int kCodeRefreshBodyPreview = 5;
inline constexpr int kCodeTrashButton = 6;
inline constexpr int kCodeStatusLine = 8;
inline constexpr int kCodeLayout = 11;
inline constexpr int kCodeMarkColumn = 12;
inline constexpr int kCodeClearSelection = 17;
inline constexpr int kCodeSelectRowsOfData = 18;
inline constexpr int kCodeRepaint = 20;
inline constexpr int kCodeNothingSelected = 101;
inline constexpr int kCodePreviewStoredPage = 102;

// The open-item button's icon by the kind of the current address list: the list file itself
// for a CSV list, the selected row's file for a list made of a folder.
inline constexpr int kOpenItemCsvIcon = 373;
inline constexpr int kOpenItemFolderIcon = 350;

// The trash rows of items and lists moved to the trash: never unread.
inline constexpr int kTrashItemBits = 0x730000;

// The message of the commands that do not work on a remote list.
inline constexpr const char* kFtpListRefusal = "FTP名簿ではこの機能は無効です";

// The commands that stop on a remote list: item editing, saving and making list files, the
// display modes, the open-item button, conditions and keywords. Reloading and browsing the
// server stay: they are how a remote list is used.
inline constexpr int kFtpGuardedCommands[] = {6024, 6025, 6026, 6027, 6028, 6029, 33040, 6150,
                                              6149, 6148, 7014, 7009, 6537, 6047, 6527, 6048};

// The drop target of the edit controls asks this: no drops are taken through it.
int IsDropTargetEnabled(int controlId);

class MainWindowCommands : public QObject {
public:
    explicit MainWindowCommands(CMain& window);

    // Registers the commands, the message codes and the option boxes; after every other
    // part registered its handlers, since the remote-list guard wraps theirs.
    void Attach();

    // ---- stepping and unread mails ----
    void OnNextItem();
    void OnPreviousItem();
    // In the project view: the address list's next or previous row.
    void SelectNextListItem();
    void SelectPrevListItem();
    // The list's own step one row on or back: the row kept at either end stays selected; a
    // new row is selected alone, made visible and shown as a click shows it (content pane,
    // status line).
    void StepList(int listId, bool forward);
    // Selects exactly `row` of the list as the step does.
    void SelectListRow(int listId, int row);
    // The first unread row after (forward) or before `start` in the list; -1 when none.
    int FindNextUnreadItem(int start, int listId, bool forward);
    bool HasUnreadItem(int listId);

    // ---- the attachment button ----
    // The dialog that saves an entry's attachments ("|"-separated paths); without one the
    // button is disabled.
    using AttachmentSaveDialog = std::function<void(QWidget* parent, CMailEntry& entry)>;
    static void SetAttachmentSaveDialog(AttachmentSaveDialog dialog);
    static bool HasAttachmentSaveDialog();
    void OnSaveAttachments();

    // ---- message 20345 ----
    void OnDeferredAction(int code, std::intptr_t argument);
    // Code 8: the status line 6036 for the selection (0 count, 1 carrier, 2 mark).
    void ShowSelectionStatus(int kind);
    // Code 4: the open-item button 6537 takes the icon of the current list's kind.
    void UpdateOpenItemButton();
    int OpenItemIcon() const { return m_openItemIcon; }

    // ---- toggles ----
    void OnToggleRelatedInfo();
    void OnShowRelatedInfo();
    void OnTogglePreviewMode();
    // 1173 and 1174: the mail font one step larger or smaller (never below 3), on the body
    // editors and the selected stored mail shown again.
    void ApplyMailFontChange(bool larger);
    void OnTabKeySwitch(int tabId);

    // True when the current address list lies on the FTP server; with `showMessage` the
    // user is told that the command does not work there.
    bool IsFtpListMode(bool showMessage);

    // ---- the related-information pages' option boxes ----
    void OnCsvOptionChanged();
    void OnBodyOptionChanged();
    void OnSendOptionChanged();
    void OnCcBccOptionChanged();
    // 9000 "リモート名簿を使用": the list-file field 6003 turns pale yellow while the current
    // list lies on the FTP server.
    void UpdateRemoteListHighlight();
    // All of them: after a project was shown in the pages.
    void UpdatePageOptions();

private:
    void AskBodyFileForProject();
    void SelectRowsWhere(const std::function<bool(int row)>& select, bool exclusive);
    void Enable(int id, bool on) const;
    bool IsChecked(int id) const;

    CMain& m_window;
    int m_openItemIcon = kOpenItemCsvIcon;
};

} // namespace brl
