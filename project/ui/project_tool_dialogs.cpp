// The project copy and predecessor import dialogs.
#include "project/ui/project_tool_dialogs.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>

using namespace brl;

namespace {

// A row of the dialog's buttons at its right.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    // The row is made without a parent; the caller's addLayout hands it to the dialog's layout.
    // The stretch comes first so that spare width gathers at the left of the buttons.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

} // namespace

// Builds the controls and their connections. The project list stays empty until OnInitDialog fills
// it.
CPrjCopy::CPrjCopy(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(ToQString("プロジェクト情報のコピー"_sj));
    auto* top = new QVBoxLayout(this);
    top->addWidget(WithControlId(new QLabel(ToQString("別プロジェクトの関連情報を現在のプロジェクトにコピーする"_sj), this), 1018));
    top->addSpacing(6);
    top->addWidget(WithControlId(new QLabel(ToQString("コピー元のプロジェクト選択"_sj), this), 1019));
    m_source = WithControlId(new QComboBox(this), 1001);
    // The list is still empty here, so the width is set from twenty full-width characters and not
    // from the names.
    m_source->setMinimumWidth(m_source->fontMetrics().horizontalAdvance(QChar(u'\u3042')) * 20);
    top->addWidget(m_source, 0, Qt::AlignLeft);
    m_copyList = WithControlId(new QCheckBox(ToQString("送信名簿ファイル名も複写する"_sj), this), 1700);
    top->addWidget(m_copyList);
    auto* ok = WithControlId(new QPushButton(ToQString("複写(&X)"_sj), this), 1);
    ok->setDefault(true);
    auto* cancel = WithControlId(new QPushButton(ToQString("キャンセル"_sj), this), 2);
    top->addSpacing(6);
    top->addLayout(ButtonRow({ok, cancel}));
    // The dialog keeps to the size its layout asks for, so the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CPrjCopy::Control(int id) const
{
    return FindControlById(const_cast<CPrjCopy*>(this), id);
}

// CurrentName has to be set before this call, since the filter compares against it. The list is
// cleared first, so a second call does not double the entries. Without iconOf the entries get an
// empty icon.
void CPrjCopy::OnInitDialog(const ProjectTable& projects, const std::function<QIcon(const CProject&)>& iconOf)
{
    m_source->clear();
    for (const CProject& p : projects.m_projects)
        if (!p.m_name.empty() && p.m_name != CurrentName)
            m_source->addItem(iconOf ? iconOf(p) : QIcon(), ToQString(p.m_name));
    // With no other project to offer the index is -1, which OnOK turns into an empty SourceName.
    m_source->setCurrentIndex(m_source->count() > 0 ? 0 : -1);
    if (QWidget* ok = Control(1))
        ok->setFocus();
}

// Stores the answers in the public fields before closing. Cancel goes straight to reject and
// leaves both fields as they were, so they count after acceptance.
void CPrjCopy::OnOK()
{
    SourceName = m_source->currentIndex() >= 0 ? FromQString(m_source->currentText()) : std::string();
    CopyListFile = m_copyList->isChecked() ? 1 : 0;
    accept();
}

CInportBrel::CInportBrel(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(ToQString("旧ブレルベーンメーラー設定のインポート"_sj));
    auto* top = new QVBoxLayout(this);
    top->addWidget(WithControlId(new QLabel(ToQString("旧ブレルベーンメーラーの存在場所"_sj), this), 1018));
    // No folder is guessed: the predecessor's files come from another machine.
    m_folder = WithControlId(new QLineEdit(this), 1020);
    m_folder->setMinimumWidth(m_folder->fontMetrics().horizontalAdvance(QChar(u'\u3042')) * 24);
    auto* browse = WithControlId(new QPushButton(ToQString("参照(&R)"_sj), this), 1002);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    top->addLayout(folderRow);
    auto* ok = WithControlId(new QPushButton(ToQString("インポート(&I)"_sj), this), 1);
    ok->setDefault(true);
    top->addLayout(ButtonRow({ok}));
    top->setSizeConstraint(QLayout::SetFixedSize);
    // Set as a default that can be replaced after construction, because OnBrowse looks the member
    // up at each click.
    browseFolder = [](QWidget* parent) {
        const QString folder = QFileDialog::getExistingDirectory(
            parent, ToQString("ブレルベーンメーラーのインストールされているフォルダを選択"_sj));
        return folder.isEmpty() ? std::string() : FromSystemPath(folder.toStdString());
    };
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

QWidget* CInportBrel::Control(int id) const
{
    return FindControlById(const_cast<CInportBrel*>(this), id);
}

void CInportBrel::OnBrowse()
{
    // A missing browser counts as a cancelled one: the path already typed stays.
    const std::string folder = browseFolder ? browseFolder(this) : std::string();
    if (!folder.empty())
        m_folder->setText(ToQString(folder));
}

// Accepts the folder if the settings file exists in it; its contents are not read here. On failure
// the dialog stays open for another folder, and IniPath already holds the rejected path.
void CInportBrel::OnOK()
{
    IniPath = JoinPath(FromQString(m_folder->text()), "brelvane.ini");
    if (!FileExists(IniPath)) {
        ShowMessage("設定ファイルのオープンに失敗しました。"_sj, MB_ICONQUESTION);
        return;
    }
    accept();
}
