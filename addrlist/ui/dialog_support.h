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

// Opens a page of the help folder ("<program folder>/help/<name>"). Tests replace the
// opener; the default hands the file to the desktop.
void OpenHelpPage(std::string_view name);
using HelpPageOpener = std::function<void(const std::string& path)>;
HelpPageOpener SetHelpPageOpener(HelpPageOpener opener);

} // namespace brl
