// The scroll choice dialog.
#include "compose/ui/marqee_dlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Offers two motions as radio buttons, the first preselected, and keeps the chosen one as a number
// for the caller to read after OK. The buttons share one parent, so Qt makes them exclusive.
CMarqee::CMarqee(QWidget* parent) : brl::IdDialog(parent)
{
    setWindowTitle(QStringLiteral(u"スクロール選択"));
    ApplyFaceColor();
    auto* scroll = Register(kIdScroll, new QRadioButton(QStringLiteral(u"画面を横切る動作(Scroll)(&S)"), this));
    auto* alternate = Register(kIdAlternate, new QRadioButton(QStringLiteral(u"画面を往復する動作(alternate)(&A)"), this));
    scroll->setChecked(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral(u"ｷｬﾝｾﾙ(&C)"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMarqee::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMarqee::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(alternate);
    layout->addWidget(buttons);
}

void CMarqee::accept()
{
    // Testing one button is enough, as exactly one is checked. The choice is stored before the
    // base class ends the dialog; cancelling bypasses this and leaves m_choice as it was.
    m_choice = ControlAs<QRadioButton>(kIdScroll)->isChecked() ? 0 : 1;
    brl::IdDialog::accept();
}
