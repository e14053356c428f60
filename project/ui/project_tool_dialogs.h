// Two small dialogs of the Tools menu: the choice of a project whose settings are copied into
// the current one, and the folder of the predecessor product whose projects are imported.
#pragma once

#include "project/project_file.h"

#include <QDialog>
#include <QIcon>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CPrjCopy : public QDialog {
public:
    explicit CPrjCopy(QWidget* parent = nullptr);

    std::string CurrentName;
    std::string SourceName;
    int CopyListFile = 0;

    // Lists every named project except the current one, each with its tree icon.
    void OnInitDialog(const brl::ProjectTable& projects, const std::function<QIcon(const CProject&)>& iconOf);
    void OnOK();
    QWidget* Control(int id) const;

private:
    QComboBox* m_source = nullptr;
    QCheckBox* m_copyList = nullptr;
};

class CInportBrel : public QDialog {
public:
    explicit CInportBrel(QWidget* parent = nullptr);

    std::string IniPath;
    // The folder browser of "参照(&R)" (replaced by tests); empty when nothing was chosen.
    std::function<std::string(QWidget* parent)> browseFolder;

    void OnBrowse();
    void OnOK();
    QWidget* Control(int id) const;

private:
    QLineEdit* m_folder = nullptr;
};
