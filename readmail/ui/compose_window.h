// CMReply: the window in which one single mail is composed and sent, beside the main window:
// set up from a CMailItem by kind, its fields, menus and tool bar, the editing commands, the
// checks and the send on a worker behind a progress window.
#pragma once

#include "controls/ui/new_dialog.h"
#include "core/mail_records.h"
#include "core/server_entry.h"
#include "core/settings.h"
#include "readmail/composed_send.h"
#include "send/send_session.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>

class CEditEdit;
class CNewToolBar;
class CButtonST;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QGroupBox;
class QTimer;

namespace brl {

class MailWebView;

// What the compose window uses of the main window.
struct ComposeWindowEnv {
    MainSettings* settings = nullptr;          // BpFlag, AutoCol, SigQuotes, Editor, Fontm, LastCond
    ServerTable* servers = nullptr;
    std::atomic<int>* modalDialogOpen = nullptr;
    int osKind = 4;
    std::string dataFolder;                    // Log.txt of a traced send
    std::string mailFolder;                    // the signatures
    SendSessionHooks session;
    int timeoutSeconds = 60;
    // The body font's height changed in the window; the main window's body font follows.
    std::function<void()> bodyFontChanged;
    // The recipient confirmation dialog ("To" or "Cc"): the edited text on OK. Without one
    // the "..." buttons are disabled.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& text, const std::string& label)>
        confirmRecipients;
};

// Control ids of the window.
enum ComposeControl : int {
    kIdComposeSend = 1293, kIdComposeSendLater = 1294, kIdComposeServer = 1527, kIdComposeServerLabel = 1526,
    kIdComposePriority = 1037, kIdComposeFrom = 1029, kIdComposeFromLabel = 1521, kIdComposeToButton = 1532,
    kIdComposeToLabel = 1520, kIdComposeTo = 1030, kIdComposeCcButton = 1534, kIdComposeCcLabel = 1522,
    kIdComposeCc = 1034, kIdComposeBccButton = 1533, kIdComposeBcc = 1060, kIdComposeAttachButton = 1528,
    kIdComposeAttachments = 1007, kIdComposeReplyToLabel = 1529, kIdComposeReplyTo = 20001,
    kIdComposeSubjectLabel = 1525, kIdComposeSubject = 1514, kIdComposeBody = 1031, kIdComposeStatus = 1075,
    kIdComposeInsertMode = 1157, kIdComposeFontLarger = 1173, kIdComposeFontSmaller = 1174,
    kIdComposeCheckTo = 1235, kIdComposeCheckCc = 1236, kIdComposeCheckBcc = 1237, kIdComposeCheckAttach = 1239,
    kIdComposeWrapGroup = 1324, kIdComposeWrap = 1320, kIdComposeWrapSpin = 1111, kIdComposeWrapWidth = 1318,
    kIdComposeJoinGroup = 1325, kIdComposeJoin = 1348, kIdComposePreview = 1825, kIdComposeEditor = 1158,
    kIdComposeClock = 1076, kIdComposeSourceView = 10000,
};

} // namespace brl

class CMReply : public CNewDialog {
    Q_OBJECT
public:
    explicit CMReply(brl::ComposeWindowEnv env);
    ~CMReply() override;

    // Set before OnInitDialog: the record to copy (read only during the set-up) and the
    // reduced feedback form.
    void SetMailItem(const CMailItem* item) { m_item = item; }
    int m_feedbackMode = 0;

    // The set-up from the record. False when the window could not be made.
    bool OnInitDialog() override;

    // The close request (Escape, the close box): asks while there are unsent changes.
    // False when the user kept the window.
    bool OnCancel();
    // After a successful send.
    void OnOK();
    bool IsModified() const;
    void ClearModified();
    bool IsHtmlModified() const { return m_htmlModified != 0; }
    // 1 once the window closed by OK or Cancel.
    int Sent() const { return m_sent; }
    int Kind() const { return m_kind; }
    bool NoMenu() const { return m_noMenu != 0; }

    // 1293: checks, asks and sends.
    void OnSendButton();
    // The record as the fields give it.
    void BuildMessageText(CMailItem& item) const;

    void OnToggleInsertMode();
    void OnFontLarger();
    void OnFontSmaller();
    void OnCheckTo();
    void OnCheckCc();
    void OnServerSelChange();
    // The drop of text dragged out of one field at a screen point.
    void OnFieldTextDrop(CEditEdit* source, const QPoint& globalPos, bool copy);
    // 1030, 1034 or 1060 under a screen point (visible and enabled), else 0.
    int FindDropFieldAt(const QPoint& globalPos) const;

    // Lines of the To, Cc and Bcc fields (1-3).
    int AddressLines(int id) const;
    QWidget* Control(int id) const;
    CEditEdit* Editor(int id) const;
    CNewToolBar* ToolBar() const { return m_toolBar; }
    // The visibility rules and the layout.
    void ApplyControlVisibility();
    void RelayoutControls();
    // The menu item of a command (null when the menus have none).
    QAction* MenuAction(int command) const;
    // Runs the menu update of the popup at `position` (0 File ... 4 Tools).
    void UpdatePopup(int position);

protected:
    bool OnUpdateCommand(int command) override;
    void OnMenuCommand(int command) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void BuildMenus();
    void FillFromItem(const CMailItem& item);
    void SetStatus(const std::string& text);
    void RunEditCommand(int command);
    bool HandleKey(QObject* watched, QKeyEvent* event);
    void UpdateInsertIcon();
    void UpdateClock();
    void ApplyBodyFont();
    void ShowSourcePage(const std::string& mailFile);
    int ViewFlags() const;
    void SetViewFlags(int flags);

    brl::ComposeWindowEnv m_env;
    const CMailItem* m_item = nullptr;
    std::map<int, QWidget*> m_controls;
    CNewToolBar* m_toolBar = nullptr;
    QPointer<brl::MailWebView> m_sourceView;
    QWidget* m_client = nullptr;
    int m_htmlModified = 0;
    int m_sent = 0;
    int m_noMenu = 0;
    int m_selectionChanged = 0;
    int m_kind = 0;
    int m_sourceIsHtml = 0;
    int m_htmlMode = 0;
    int m_sourceFolder = 0;
    int m_carriedNumber = 0;
    int m_toLines = 1;
    int m_ccLines = 1;
    int m_bccLines = 1;
    std::string m_forward, m_mailFile, m_saveHeader, m_plainBody, m_inReplyTo, m_reference, m_startFile,
        m_groupList, m_carriedText;
    bool m_sending = false;
    // A send of this mail went out whole without an answer: it may have arrived already.
    bool m_mayHaveArrived = false;
    brl::MailInDoubt m_mailInDoubt;   // the mail that may have arrived, for its Message-ID
    QTimer* m_clockTimer = nullptr;   // timer 33: the clock beside the status line
};
