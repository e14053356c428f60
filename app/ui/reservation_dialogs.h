// The reservation dialogs: CNewTimer "ﾀｲﾏｰ送信の予約" keeps the timed reservations and enters
// standby; CJob "送信予約の操作" keeps the send reservations and sends them. Both work on a
// list of the folder's reservations and write the folder only on OK, standby or a send.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "compose/send_job.h"
#include "send/reservations.h"

#include <QPointer>

#include <string>
#include <utility>
#include <vector>

class CNTCheck;
class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace brl {
class MainWindowReservations;
}

// What the two dialogs share: the list of reservations with every field in hidden columns.
class CReservationDialog : public brl::IdDialog {
public:
    static constexpr int kIdList = 1003;
    // Columns of the list; 4 to 16 hold the fields of the reservation.
    enum Column {
        kColIcon, kColProject, kColStart, kColInfo, kColDate, kColTime, kColCancel, kColExe, kColTErr, kColLog,
        kColSave, kColProjf, kColSBox, kColText, kColInfof, kColFile, kColCount, kColUnreadable, kColHeld,
        kColumnCount
    };

    CReservationDialog(QWidget* parent, brl::MainWindowReservations& host, int folder);
    ~CReservationDialog() override;

    QTreeWidget* List() const { return m_list; }
    // The text the list shows while it has no row; empty while it has rows.
    QString EmptyListText() const;
    int RowCount() const;
    // The icon number of a row (26 failed check, 27, 28 run, 29 test mode).
    int RowIcon(int row) const;
    QString RowText(int row, int column) const;
    void SelectRow(int row);
    // The list as a table (at most 50 rows).
    CReservationTable TableFromList() const;
    // The context menu's entries for the current selection, and a chosen one.
    virtual std::vector<std::pair<int, std::string>> ContextMenuItems() const = 0;
    virtual void OnMenuCommand(int id) = 0;
    CNTCheck* CheckWindow() const { return m_check.data(); }
    const CSendJob& Job() const { return m_job; }

protected:
    // Reads the folder into the list (an interrupted run folded first).
    void ReadFolderIntoList();
    void SetRow(QTreeWidgetItem* item, const CReservationTable& table, int slot);
    void ReadRow(const QTreeWidgetItem* item, CReservationTable& table, int slot) const;
    int SelectedRow() const;
    std::vector<int> SelectedRows() const;
    // Writes the folder from the list: the rows of deleted reservations go back to their
    // projects first. False when the folder could not be written.
    bool WriteListToFolder();
    // Prepares the first unprepared reservation; returns its "I" copy or empty.
    std::string Prepare();
    // Whether another reservation may be registered; says why not.
    bool HasRoomForAnother();
    // Deletes rows, asking first when their copies still hold recipients.
    void DeleteRows(const std::vector<int>& rows);
    void OpenCheckWindow(bool timerTitle, bool stopAfterRun);
    void PreviewSelected();
    void ShowSelectedLog();
    void ShowContextMenu(const QPoint& pos);
    // The details of a row in the project, list, body and server edits.
    void ShowDetails(const CReservationTable& table, int slot, QLineEdit* project, QLineEdit* list, QLineEdit* body,
                     QLineEdit* server);

    brl::MainWindowReservations& m_host;
    int m_folder;
    CSendJob m_job;
    int m_sendBoxRows = 0;
    QTreeWidget* m_list = nullptr;
    QPointer<CNTCheck> m_check;
    int m_monitor = 0;
    // Reservations deleted in this opening whose copies hold recipients.
    std::vector<CReservationTable> m_deleted;
    // Reservation files beyond the 50th, kept as they are.
    std::vector<std::string> m_surplus;
    bool m_surplusNamed = false;
};

class CNewTimer : public CReservationDialog {
public:
    static constexpr int kIdStandby = 1544;
    static constexpr int kIdCheck = 1545;
    static constexpr int kIdPreview = 1821;
    static constexpr int kIdRegister = 20002;
    static constexpr int kIdSave = 1390;
    static constexpr int kIdNow = 1069;
    static constexpr int kIdHelp = 108;
    static constexpr int kIdCalendar = 1049;
    static constexpr int kIdDate = 1021;
    static constexpr int kIdTime = 1142;
    static constexpr int kIdOffsets = 1002;
    static constexpr int kIdProjectName = 1162;
    static constexpr int kIdListSource = 1260;
    static constexpr int kIdBodyFile = 1031;
    static constexpr int kIdServer = 1161;
    // Context menu commands.
    static constexpr int kCmdDelete = 1017;
    static constexpr int kCmdDeleteAll = 1047;
    static constexpr int kCmdCheckRow = 1048;
    static constexpr int kCmdLog = 1051;
    static constexpr int kCmdAdd = 20002;
    static constexpr int kCmdChange = 20003;
    static constexpr int kCmdSuspend = 1552;

    CNewTimer(QWidget* parent, brl::MainWindowReservations& host, const CSendJob& job, int sendBoxRows);

    void OnRegister();
    void OnSaveRow();
    void OnQuickOffset(int choice);
    void OnNowButton();
    void OnStandby();
    void accept() override;
    void OnRowClicked(int row);
    void OnRowDoubleClicked(int row);
    // The selected reservations are suspended, or taken up again when the first one was
    // suspended; a suspended reservation keeps its place and never starts.
    void ToggleSuspended();
    bool EditMode() const { return m_editMode != 0; }
    // The start shown in the pickers, as seconds since 1970.
    std::int64_t PickedStart() const;

    std::vector<std::pair<int, std::string>> ContextMenuItems() const override;
    void OnMenuCommand(int id) override;

private:
    void UpdateEnabled();
    void ShowStart(std::time_t when);

    CReservationTable m_current;   // slot 0: the row shown or being edited
    int m_rowToUpdate = -1;
    int m_editMode = 0;
    QCalendarWidget* m_calendar = nullptr;
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_time = nullptr;
    QComboBox* m_offsets = nullptr;
    QLineEdit* m_edits[4] = {};
};

class CJob : public CReservationDialog {
public:
    static constexpr int kIdSend = 1293;
    static constexpr int kIdPreview = 1319;
    static constexpr int kIdCheck = 1545;
    static constexpr int kIdRegister = 1008;
    static constexpr int kIdHelp = 108;
    static constexpr int kCmdDelete = 2000;
    static constexpr int kCmdAdd = 2001;
    static constexpr int kCmdDeleteAll = 2002;
    static constexpr int kCmdLog = 2003;

    CJob(QWidget* parent, brl::MainWindowReservations& host, const CSendJob& job, int sendBoxRows);

    // The question of the opening (WM_USER+1).
    void AskRegistration();
    void OnRegister();
    void OnSend();
    void accept() override;
    void OnRowClicked(int row);

    std::vector<std::pair<int, std::string>> ContextMenuItems() const override;
    void OnMenuCommand(int id) override;

private:
    void UpdateEnabled();

    QLineEdit* m_edits[4] = {};
};
