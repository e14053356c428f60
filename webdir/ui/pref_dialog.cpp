// The list of what was chosen in a picker.
#include "webdir/ui/pref_dialog.h"

#include "controls/ui/button_st.h"
#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QListWidget>

using namespace brl;

// Shows a caller's texts in a list with an OK and a cancel button. The caller fills m_texts first;
// DoModal then rebuilds the rows, puts their count in the title and returns 1 for OK and 2 for any
// other end.
CPrefDialog::CPrefDialog(QWidget* parent, int mode) : IdDialog(parent), m_mode(mode)
{
    m_list = Register(1003, new QListWidget(this));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    auto* ok = Register(1, new CButtonST(this));
    ok->SetCaption(ToQString("OK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = Register(2, new CButtonST(this));
    cancel->SetCaption(ToQString("キャンセル"_sj));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(m_mode == 1 ? 450 : 300, 360);
}

void CPrefDialog::OnInitDialog()
{
    ApplyFaceColor();
    QPalette pal = m_list->palette();
    // The list takes the window's colour as its background, so it reads as plain text and not as a
    // field to edit.
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    m_list->setPalette(pal);
    m_list->clear();
    for (const std::string& text : m_texts)
        m_list->addItem(ToQString(text));
    const std::string kind = m_mode == 1 ? "ｶﾃｺﾞﾘｷｰﾜｰﾄﾞ選択"_sj : "地域選択"_sj;
    setWindowTitle(ToQString(kind + " " + std::to_string(m_texts.size()) + "件指定されています"_sj));
}

int CPrefDialog::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CPrefDialog::resizeEvent(QResizeEvent* event)
{
    IdDialog::resizeEvent(event);
    const int w = width(), h = height();
    // The list ends 40 pixels above the bottom, which leaves room for the buttons that start at h
    // - 35.
    m_list->setGeometry(5, 5, w - 10, h - 45);
    Control(1)->setGeometry(w - 190, h - 35, 90, 28);
    Control(2)->setGeometry(w - 95, h - 35, 90, 28);
}
