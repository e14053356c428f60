// Shared pieces of the address-list dialogs: the program's dialog look, the control-id
// table, and opening a help page.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <string_view>

class QWidget;

namespace brl {

// A dialog whose controls keep the program's ids.
class IdDialog : public QDialog {
public:
    explicit IdDialog(QWidget* parent);
    // The control with the id, or nullptr.
    QWidget* Control(int id) const;
    template <typename T>
    T* ControlAs(int id) const { return qobject_cast<T*>(Control(id)); }

protected:
    // Registers a control under its id (also as its object name "id<nnnn>").
    template <typename T>
    T* Register(int id, T* widget)
    {
        m_controls[id] = widget;
        widget->setObjectName(QStringLiteral("id%1").arg(id));
        return widget;
    }
    // The colour theme's face colour as the dialog's background.
    void ApplyFaceColor();

private:
    std::map<int, QWidget*> m_controls;
};

// Opens a page of the help folder ("help/<name>" of the program folder) through the user's
// help folder, where the pages find the user's stylesheet. Tests replace the opener; the
// default hands the file to the desktop and, when the desktop cannot open it, shows it in
// the program's own help window, placed for `from` (the dialog help is asked from; the active
// window when none is given).
void OpenHelpPage(std::string_view name, QWidget* from = nullptr);
// The same for a file given relative to the program folder ("help.htm"). A page the
// installation lacks is reported with its path; false then.
bool OpenHelpFile(std::string_view relative, QWidget* from = nullptr);
// Writes the help frame set for `pageName` (relative to the help folder, empty for none) and
// opens it; without a writable user help folder the page itself opens from the installation.
bool OpenHelpFrameSet(std::string_view pageName, QWidget* from = nullptr);
using HelpPageOpener = std::function<void(const std::string& path)>;
HelpPageOpener SetHelpPageOpener(HelpPageOpener opener);

} // namespace brl
