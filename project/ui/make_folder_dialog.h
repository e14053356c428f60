// The small dialog in which a new or renamed mail folder or project is named: it checks the
// name and hands back the folder's path; the caller makes or renames the folder.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

class CMakeFol : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdName = 1020;
    static constexpr int kIdCaption = 1018;
    static constexpr int kIdHint = 1019;

    explicit CMakeFol(QWidget* parent = nullptr);

    // In: the current name when renaming. Out: the full path of the new folder when
    // creating, the typed name when renaming (CP932).
    std::string m_name;
    // Out, rename mode only: the full path of the renamed folder.
    std::string m_newPath;
    // In: the folder the named folder lies in.
    std::string m_parent;
    int m_renameMode = 0;
    int m_projectMode = 0;

    // Sets the texts of the mode; exec() runs it once when the caller did not.
    void OnInitDialog();
    int exec() override;
    // The OK button: the dialog closes when the name is accepted (or unchanged in a rename).
    void OnOK();

    QLineEdit* NameEdit() const { return m_edit; }

private:
    QLabel* m_caption = nullptr;
    QLabel* m_hint = nullptr;
    QLineEdit* m_edit = nullptr;
    bool m_initialised = false;
};
