// Shared pieces of the address-list dialogs.
#include "addrlist/ui/dialog_support.h"

#include "core/colors.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <QColor>
#include <QDesktopServices>
#include <QPalette>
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

void OpenHelpPage(std::string_view name)
{
    const std::string path = JoinPath(ProgramFolder(), "help", name);
    HelpPageOpener opener;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
    }
    if (opener) {
        opener(path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(path))));
}

} // namespace brl
