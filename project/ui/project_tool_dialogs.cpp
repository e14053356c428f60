// The project copy and predecessor import dialogs.
#include "project/ui/project_tool_dialogs.h"

#include "controls/ui/ui_support.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace brl;

CPrjCopy::CPrjCopy(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(ToQString("プロジェクト情報のコピー"_sj));
    setFixedSize(440, 170);
    WithControlId(new QLabel(ToQString("別プロジェクトの関連情報を現在のプロジェクトにコピーする"_sj), this), 1018)->setGeometry(10, 10, 420, 20);
    WithControlId(new QLabel(ToQString("コピー元のプロジェクト選択"_sj), this), 1019)->setGeometry(10, 40, 200, 20);
    m_source = WithControlId(new QComboBox(this), 1001);
    m_source->setGeometry(10, 62, 300, 24);
    m_copyList = WithControlId(new QCheckBox(ToQString("送信名簿ファイル名も複写する"_sj), this), 1700);
    m_copyList->setGeometry(10, 95, 300, 22);
    auto* ok = WithControlId(new QPushButton(ToQString("複写(&X)"_sj), this), 1);
    ok->setGeometry(240, 130, 90, 28);
    ok->setDefault(true);
    auto* cancel = WithControlId(new QPushButton(ToQString("キャンセル"_sj), this), 2);
    cancel->setGeometry(340, 130, 90, 28);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CPrjCopy::Control(int id) const
{
    return FindControlById(const_cast<CPrjCopy*>(this), id);
}

void CPrjCopy::OnInitDialog(const ProjectTable& projects, const std::function<QIcon(const CProject&)>& iconOf)
{
    m_source->clear();
    for (const CProject& p : projects.m_projects)
        if (!p.m_name.empty() && p.m_name != CurrentName)
            m_source->addItem(iconOf ? iconOf(p) : QIcon(), ToQString(p.m_name));
    m_source->setCurrentIndex(m_source->count() > 0 ? 0 : -1);
    if (QWidget* ok = Control(1))
        ok->setFocus();
}

void CPrjCopy::OnOK()
{
    SourceName = m_source->currentIndex() >= 0 ? FromQString(m_source->currentText()) : std::string();
    CopyListFile = m_copyList->isChecked() ? 1 : 0;
    accept();
}

CInportBrel::CInportBrel(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(ToQString("旧ブレルベーンメーラー設定のインポート"_sj));
    setFixedSize(480, 110);
    WithControlId(new QLabel(ToQString("旧ブレルベーンメーラーの存在場所"_sj), this), 1018)->setGeometry(10, 10, 300, 20);
    // No folder is guessed: the predecessor's files come from another machine.
    m_folder = WithControlId(new QLineEdit(this), 1020);
    m_folder->setGeometry(10, 35, 360, 24);
    auto* browse = WithControlId(new QPushButton(ToQString("参照(&R)"_sj), this), 1002);
    browse->setGeometry(380, 35, 90, 24);
    auto* ok = WithControlId(new QPushButton(ToQString("インポート(&I)"_sj), this), 1);
    ok->setGeometry(380, 72, 90, 28);
    ok->setDefault(true);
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
    const std::string folder = browseFolder ? browseFolder(this) : std::string();
    if (!folder.empty())
        m_folder->setText(ToQString(folder));
}

void CInportBrel::OnOK()
{
    IniPath = JoinPath(FromQString(m_folder->text()), "brelvane.ini");
    if (!FileExists(IniPath)) {
        ShowMessage("設定ファイルのオープンに失敗しました。"_sj, MB_ICONQUESTION);
        return;
    }
    accept();
}
