// The folder and project name dialog.
#include "project/ui/make_folder_dialog.h"

#include "controls/ui/button_st.h"
#include "core/colors.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"
#include "project/folder_name.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

// Lets the user type one folder or project name and hands the result back through public fields.
// The caller sets m_parent, the mode flags and, for a rename, m_name before exec(), which has
// OnInitDialog suit the texts to the mode. OnOK then passes the typed text to CheckFolderName,
// whose verdict keeps the dialog open, cancels it or accepts it.
CMakeFol::CMakeFol(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral(u"メールフォルダの作成"));
    const ColorRef face = GetThemeFaceColor();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(brl::RedOf(face), brl::GreenOf(face), brl::BlueOf(face)));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* grid = new QGridLayout(this);
    m_caption = new QLabel(QStringLiteral(u"フォルダ名"), this);
    m_caption->setObjectName(QStringLiteral("id%1").arg(kIdCaption));
    auto* ok = new CXPStyleButtonST(this);
    ok->setText(QStringLiteral(u"OK(&O)"));
    ok->setObjectName(QStringLiteral("id1"));
    ok->setDefault(true);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("id%1").arg(kIdName));
    m_hint = new QLabel(QStringLiteral(u"フォルダ名のみを指定してください。\nフルパス名の必要はありません。"), this);
    m_hint->setObjectName(QStringLiteral("id%1").arg(kIdHint));
    grid->addWidget(m_caption, 0, 0);
    grid->addWidget(ok, 0, 1);
    grid->addWidget(m_edit, 1, 0, 1, 2);
    grid->addWidget(m_hint, 2, 0, 1, 2);
    // The cancel button of the template is hidden: Escape and the close box cancel.
    connect(ok, &QPushButton::clicked, this, &CMakeFol::OnOK);
}

void CMakeFol::OnInitDialog()
{
    m_initialised = true;
    if (m_projectMode) {
        m_caption->setText(QStringLiteral(u"プロジェクト名"));
        if (m_renameMode) {
            m_hint->hide();
            setWindowTitle(QStringLiteral(u"プロジェクト名の変更"));
        } else {
            m_hint->setText(QStringLiteral(u"プロジェクト名を指定してください"));
            setWindowTitle(QStringLiteral(u"プロジェクトの作成"));
        }
    } else if (m_renameMode) {
        m_edit->setText(brl::ToQString(m_name));
        // The old name starts out selected, so that typing replaces it at once.
        m_edit->selectAll();
        m_hint->hide();
    }
    m_edit->setFocus();
}

int CMakeFol::exec()
{
    // A caller may run OnInitDialog itself and then change the field; the flag keeps exec() from
    // overwriting that. The mode flags must be set before whichever call comes first.
    if (!m_initialised)
        OnInitDialog();
    return QDialog::exec();
}

void CMakeFol::OnOK()
{
    const std::string text = brl::FromQString(m_edit->text());
    const brl::FolderNameCheck check =
        brl::CheckFolderName(m_parent, m_renameMode ? m_name : std::string(), text, m_projectMode != 0, m_renameMode != 0);
    switch (check.verdict) {
    case brl::FolderNameVerdict::Refuse:
        brl::ShowMessage(check.message, brl::MB_ICONWARNING);
        // Neither accept() nor reject() runs here, so the dialog stays open with the typed text.
        return;
    case brl::FolderNameVerdict::Cancel:
        reject();
        return;
    case brl::FolderNameVerdict::Accept:
        break;
    }
    // Until this point m_name still holds the old name that the check needed; a refusal or a
    // cancel leaves both output fields as they were.
    if (m_renameMode) {
        m_newPath = check.path;
        m_name = text;
    } else {
        m_name = check.path;
    }
    accept();
}
