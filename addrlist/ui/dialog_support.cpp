// Shared pieces of the address-list dialogs.
#include "addrlist/ui/dialog_support.h"

#include "addrlist/ui/help_window.h"
#include "controls/ui/desktop_open.h"
#include "core/colors.h"
#include "core/help_pages.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <mutex>

namespace brl {

namespace {

std::mutex g_openerMutex;
HelpPageOpener g_opener;

} // namespace

IdDialog::IdDialog(QWidget* parent) : QDialog(parent) {}

QWidget* IdDialog::Control(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void IdDialog::ApplyFaceColor()
{
    const ColorRef face = GetThemeFaceColor();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(RedOf(face), GreenOf(face), BlueOf(face)));
    setPalette(pal);
    setAutoFillBackground(true);
}

HelpPageOpener SetHelpPageOpener(HelpPageOpener opener)
{
    std::lock_guard lock(g_openerMutex);
    HelpPageOpener previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

namespace {

void OpenHelpPath(const std::string& path, QWidget* from)
{
    HelpPageOpener opener;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
    }
    if (opener) {
        opener(path);
        return;
    }
    // A desktop that cannot open web pages still gets its help: in our own window.
    // The window help is asked from, kept while the desktop tries: a message box may be up by
    // the time the desktop gives up.
    QPointer<QWidget> asked = from ? from : QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                                 : QApplication::activeWindow();
    // An opener still at work after the wait for a program in the foreground has most likely put
    // a browser in front with the page; one that fails, however late, leaves the user the
    // program's own window.
    OpenUrlWithDesktopThen(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(path))), [path, asked](DesktopOpenResult result) {
        if (result != DesktopOpenResult::Opened)
            HelpWindow::ShowPage(path, asked.data());
    });
}

} // namespace

void OpenHelpPage(std::string_view name, QWidget* from)
{
    OpenHelpFile(JoinPath("help", name), from);
}

bool OpenHelpFile(std::string_view relative, QWidget* from)
{
    std::string installed;
    const std::string path = ResolveHelpFile(relative, &installed);
    if (path.empty()) {
        ShowMessage(Format("ヘルプファイルが見つかりません。\n%s"_sj, installed.c_str()), MB_ICONWARNING);
        return false;
    }
    OpenHelpPath(path, from);
    return true;
}

bool OpenHelpFrameSet(std::string_view pageName, QWidget* from)
{
    const std::string page = JoinPath("help", pageName);
    if (!pageName.empty() && !FileExists(JoinPath(ProgramFolder(), page))) {
        ShowMessage(Format("ヘルプファイルが見つかりません。\n%s"_sj, JoinPath(ProgramFolder(), page).c_str()),
                    MB_ICONWARNING);
        return false;
    }
    const std::string frameSet = WriteHelpFrameSet(pageName);
    if (frameSet.empty())
        return OpenHelpFile(pageName.empty() ? std::string("help.htm") : page, from);
    OpenHelpPath(frameSet, from);
    return true;
}

} // namespace brl
