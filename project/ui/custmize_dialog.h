// The folder customisation dialog: the name of a project or mail folder, and the colours,
// border and grid lines of its list, with a preview.
#pragma once

#include "core/colors.h"
#include "core/project_record.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class CClrButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;

class CCustmize : public QDialog {
public:
    explicit CCustmize(QWidget* parent = nullptr);

    int ListId = 0;
    int NameLocked = 0;          // -1: the name cannot be edited
    std::string FolderPath;
    std::string ServerName;
    std::string FolderName;
    std::string NewPath;
    int NameChanged = 0;
    ColorRef TextColor = 0;
    ColorRef BackColor = 0xFFFFFF;
    int Border = 0;
    int Grid = 0;
    CDistRule DistRule;
    std::string MailRoot;        // where a mail folder's trash twin lives
    // The default colours of the list (back, text); unset: white and black.
    std::function<bool(int listId, ColorRef& back, ColorRef& text)> defaultColors;

    // Fills the controls from the fields; run before exec().
    void OnInitDialog();
    void OnOK();
    void OnResetColors();
    QWidget* Control(int id) const;
    // Opens the desktop's colour dialog (replaced by tests): the chosen colour, false on cancel.
    std::function<bool(QWidget* parent, ColorRef& color)> chooseColor;

private:
    void Update(int mode);
    void OnDecimalEdited();
    void OnHexEdited(bool background);

    QLineEdit* m_name = nullptr;
    QLabel* m_nameLabel = nullptr;
    QCheckBox* m_border = nullptr;
    QCheckBox* m_grid = nullptr;
    std::array<QLineEdit*, 6> m_decimal{};   // back r, g, b, text r, g, b
    QLineEdit* m_backHex = nullptr;
    QLineEdit* m_textHex = nullptr;
    QTableWidget* m_preview = nullptr;
    bool m_updating = false;
};
