// CNext: the folder change question.
#include "readmail/ui/next_dialog.h"

#include "controls/ui/button_st.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/ui_support.h"

#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>

// Asks whether to move on to another folder and hands back two answers through different routes.
// The constructor builds and registers the controls, then sets their starting state, so the dialog
// is ready to run once constructed. On acceptance the first check box is stored in a public member
// for the caller to read, while the second goes straight into the caller's flag word, held by
// reference, which must outlive the dialog. Declining leaves both untouched.
CNext::CNext(QWidget* parent, int& bpFlag) : IdDialog(parent), m_bpFlag(bpFlag)
{
    setWindowTitle(QStringLiteral(u"フォルダ変更確認"));
    auto* grid = new QGridLayout(this);
    auto* picture = Register(kIdPicture, new QLabel(this));
    picture->setPixmap(brl::LoadIconPixmap(286, 32));
    grid->addWidget(picture, 0, 0, 2, 1);
    grid->addWidget(Register(kIdNoUnread, new QLabel(QStringLiteral(u"このフォルダに未読メールはありません。"), this)), 0, 1, 1, 2);
    grid->addWidget(Register(kIdQuestion, new QLabel(QStringLiteral(u"未読メールがあるフォルダに移りますか？"), this)), 1, 1, 1, 2);
    grid->addWidget(Register(kIdDontAsk, new QCheckBox(QStringLiteral(u"以後このメッセージを表示しない(&D)"), this)), 2, 1, 1, 2);
    grid->addWidget(Register(kIdSaveSetting, new QCheckBox(QStringLiteral(u"設定データに保存する(&V)"), this)), 3, 1, 1, 2);
    auto* change = Register(kIdChange, new CXPStyleButtonST(this));
    change->setText(QStringLiteral(u"フォルダ変更(&C)"));
    change->setDefault(true);
    auto* no = Register(kIdNo, new CXPStyleButtonST(this));
    no->setText(QStringLiteral(u"いいえ(&N)"));
    grid->addWidget(change, 4, 1);
    grid->addWidget(no, 4, 2);
    connect(change, &QPushButton::clicked, this, &CNext::OnOK);
    connect(no, &QPushButton::clicked, this, &CNext::reject);
    ApplyFaceColor();
    // Runs last because it looks the check boxes up by id, so they must be registered by then.
    OnInitDialog();
}

void CNext::OnInitDialog()
{
    setFont(brl::MainDialogFont());
    // Follows setFont so that the size fits the font actually shown.
    adjustSize();
    move(QCursor::pos());
    ControlAs<QCheckBox>(kIdDontAsk)->setChecked(true);
    ControlAs<QCheckBox>(kIdSaveSetting)->setChecked(false);
}

void CNext::OnOK()
{
    m_dontAskAgain = ControlAs<QCheckBox>(kIdDontAsk)->isChecked() ? 1 : 0;
    // Both branches write the bit and leave the others alone: 0x81 with the box clear becomes
    // 0x01.
    if (ControlAs<QCheckBox>(kIdSaveSetting)->isChecked())
        m_bpFlag |= 0x80;
    else
        m_bpFlag &= ~0x80;
    accept();
}
