// The main window's display of a running send: the progress bar 1015, the status line 6036
// and the send box caption 1212, and the locking of the controls around the send.
#pragma once

#include "app/ui/send_command.h"

#include <QPointer>

#include <functional>
#include <string>

class QWidget;

class CSendProgress : public brl::ISendProgressSink {
public:
    static constexpr int kIdProgressBar = 1015;
    static constexpr int kIdStatusLine = 6036;
    static constexpr int kIdSendBoxCaption = 1212;

    struct Hooks {
        std::function<QWidget*(int id)> control;            // the main window's control of an id
        std::function<int()> sendBoxRows;                   // rows in the send box now
        std::function<QWidget*()> coveredWindow;            // what the bar covers while it shows
        std::function<void()> lockControls;                 // the send starts
        std::function<void()> unlockControls;               // the send ended
        std::function<void()> sendBoxChanged;               // show the send box anew
        std::function<void()> sendBoxRowsRemoved;           // rows left it, reported row by row
        std::function<void(int row)> showSendBoxRow;        // the row of the mail under way
    };

    explicit CSendProgress(Hooks hooks);

    void OnSendProgress(int code, int done, int nextRow, const std::string& rowAddress) override;
    void LockControlsForSending() override;
    void UnlockControlsAfterSending() override;
    void SendBoxChanged() override;
    void SendBoxRowsRemoved() override;
    void ShowSendBoxRow(int row) override;

    int Total() const { return m_total; }

private:
    void SetBar(int position, bool show);
    void SetText(int id, const std::string& text);
    void ShowSendBoxCaption();

    Hooks m_hooks;
    int m_total = 0;
    QPointer<QWidget> m_covered;
};
