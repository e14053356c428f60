// The display of a running send in the main window.
#include "app/ui/send_progress.h"

#include "controls/ui/mac_progress_ctrl.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "send/send_loop.h"

#include <QProgressBar>
#include <QVariant>
#include <QWidget>

// Turns the progress reports of a send into changes of the main window's controls. The window is
// reached through the hooks, and each hook is tested before its call, so an empty one just drops
// that part of the display. The start report has to come first: it takes the row total that the
// count reports are measured against, and remembers the hidden widget that the end report brings
// back.
CSendProgress::CSendProgress(Hooks hooks) : m_hooks(std::move(hooks)) {}

// With `show` false the visibility is left as it is, so hiding the bar is up to the caller.
void CSendProgress::SetBar(int position, bool show)
{
    QWidget* bar = m_hooks.control ? m_hooks.control(kIdProgressBar) : nullptr;
    if (!bar)
        return;
    if (auto* mac = qobject_cast<CMacProgressCtrl*>(bar))
        mac->SetPos(position);
    else if (auto* plain = qobject_cast<QProgressBar*>(bar))
        plain->setValue(position);
    if (show)
        bar->show();
}

void CSendProgress::SetText(int id, const std::string& text)
{
    // Setting the property by name serves any widget class that has a text property, without a
    // cast.
    if (QWidget* w = m_hooks.control ? m_hooks.control(id) : nullptr)
        w->setProperty("text", brl::ToQString(text));
}

void CSendProgress::OnSendProgress(int code, int done, int, const std::string& rowAddress)
{
    switch (code) {
    case brl::kProgressStart:
        SetBar(0, true);
        m_covered = m_hooks.coveredWindow ? m_hooks.coveredWindow() : nullptr;
        if (m_covered)
            m_covered->hide();
        // Fixed for the whole send, since delivered rows leave the box meanwhile: with 4 of 10
        // mails done the line still reads "4 / 10".
        m_total = m_hooks.sendBoxRows ? m_hooks.sendBoxRows() : 0;
        break;
    case brl::kProgressEnd:
        SetBar(0, false);
        if (QWidget* bar = m_hooks.control ? m_hooks.control(kIdProgressBar) : nullptr)
            bar->hide();
        // The QPointer has become null if the widget was destroyed during the send.
        if (m_covered)
            m_covered->show();
        m_covered = nullptr;
        // The last rows left the box after the last count: the caption shows what is left
        // while the result is read.
        ShowSendBoxCaption();
        break;
    case brl::kProgressCounts: {
        // With a total of 3, done 2 shows the next mail's address and done 3 the end word.
        const bool finished = done == m_total;
        SetText(kIdStatusLine, brl::Format("%d / %d %s", done, m_total,
                                           finished ? "終了"_sj : rowAddress.c_str()));
        SetText(kIdSendBoxCaption, brl::Format("送信BOXには %d件のアイテムがあります"_sj,
                                               m_hooks.sendBoxRows ? m_hooks.sendBoxRows() : 0));
        break;
    }
    default:
        SetBar(code, false);
        break;
    }
}

void CSendProgress::LockControlsForSending()
{
    if (m_hooks.lockControls)
        m_hooks.lockControls();
}

void CSendProgress::UnlockControlsAfterSending()
{
    for (int id : {1011, 1009})
        SetText(id, {});
    // Delivered rows leave the send box as the send ends; the caption shows what is left.
    ShowSendBoxCaption();
    if (m_hooks.unlockControls)
        m_hooks.unlockControls();
}

void CSendProgress::ShowSendBoxCaption()
{
    const int rows = m_hooks.sendBoxRows ? m_hooks.sendBoxRows() : 0;
    SetText(kIdSendBoxCaption, rows > 0 ? brl::Format("送信BOXには %d件のアイテムがあります"_sj, rows)
                                        : std::string("送信BOX"_sj));
}

void CSendProgress::SendBoxChanged()
{
    if (m_hooks.sendBoxChanged)
        m_hooks.sendBoxChanged();
}

void CSendProgress::SendBoxRowsRemoved()
{
    if (m_hooks.sendBoxRowsRemoved)
        m_hooks.sendBoxRowsRemoved();
}

void CSendProgress::ShowSendBoxRow(int row)
{
    if (m_hooks.showSendBoxRow)
        m_hooks.showSendBoxRow(row);
}
