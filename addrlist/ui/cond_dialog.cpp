// The conditional-extraction dialog.
#include "addrlist/ui/cond_dialog.h"

#include "addrlist/address_list_model.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

namespace brl {

namespace {

// Lets the user edit the extraction conditions of an address list and keeps them in the project's
// condition file. m_file holds the cells of all tabs, while the row widgets show one tab at a
// time, the one numbered by m_group. ShowGroup copies a tab from m_file to the widgets and
// StoreGroup copies it back, so StoreGroup has to run before another tab is shown or the file is
// written. OK saves and closes; the apply button saves, runs the caller's callback and reports its
// count.
constexpr int kValueLimit = 259;   // bytes of a stored value

// The position of a text is the operator number kept in a cell, so the order must not change: 2 is
// >= and 5 is <.
const QString kOperatorTexts[6] = {
    QStringLiteral(u"==(等しい)"),   QStringLiteral(u"!=(等しくない)"), QStringLiteral(u">=(以上)"),
    QStringLiteral(u"<=(以下)"),     QStringLiteral(u"> (超える)"),     QStringLiteral(u"< (未満)"),
};

// The caption without the sort mark the header shows after the sorted column.
std::string WithoutSortMark(std::string caption)
{
    // Find the start of the last character, stepping over double-byte characters.
    std::size_t last = std::string::npos;
    // Stepping from the front is needed because a trail byte can have the value of a lead byte, so
    // the last two bytes alone do not show where a character begins. An empty caption leaves last
    // at npos.
    for (std::size_t i = 0; i < caption.size(); i += IsSjisDoubleByte(caption, i) ? 2 : 1)
        last = i;
    // "AB▲" has 4 bytes and last ends at 2, so the two-byte tail is the mark and "AB" remains. A
    // single-byte last character gives a difference of 1 and the caption is kept.
    if (last != std::string::npos && caption.size() - last == 2) {
        const std::string_view tail(caption.data() + last, 2);
        if (tail == "▲"_sjv || tail == "▼"_sjv)
            caption.resize(last);
    }
    return caption;
}

} // namespace

CLTCond::CLTCond(QWidget* parent, const AddressListModel* list, std::string condPath, std::function<int()> applyNow)
    : IdDialog(parent), m_applyNow(std::move(applyNow))
{
    setWindowTitle(QStringLiteral(u"名簿の条件抽出"));
    ApplyFaceColor();

    auto* top = new QVBoxLayout(this);
    m_tabs = Register(kIdTab, new QTabBar(this));
    m_tabs->addTab(QStringLiteral(u"または条件1"));
    for (int g = 2; g <= 5; ++g)
        m_tabs->addTab(QStringLiteral(u"または条件%1 ").arg(g));
    top->addWidget(m_tabs);

    auto* andRow = new QHBoxLayout;
    auto* andIcon = Register(1290, new QLabel(this));
    andIcon->setPixmap(style()->standardIcon(QStyle::SP_ArrowDown).pixmap(16, 16));
    andRow->addWidget(andIcon);
    andRow->addWidget(Register(1176, new QLabel(QStringLiteral(u"「かつ」条件で条件を絞り込みます"), this)));
    andRow->addStretch();
    top->addLayout(andRow);

    auto* grid = new QGridLayout;
    // Row 2 gets the ids 1372, 1357 and 1367 by adding the row; its operator id 1137 comes from a
    // table because those ids are not consecutive.
    for (int r = 0; r < ListConditionFile::kRows; ++r) {
        m_check[r] = Register(kIdRowCheck + r, new QCheckBox(this));
        m_field[r] = Register(kIdRowField + r, new QComboBox(this));
        m_operator[r] = Register(kIdRowOperator[r], new QComboBox(this));
        m_value[r] = Register(kIdRowValue + r, new QLineEdit(this));
        for (int op = 0; op < 6; ++op)
            m_operator[r]->addItem(kOperatorTexts[op], op);
        m_operator[r]->setCurrentIndex(0);
        grid->addWidget(m_check[r], r, 0);
        grid->addWidget(m_field[r], r, 1);
        grid->addWidget(m_operator[r], r, 2);
        grid->addWidget(m_value[r], r, 3);
        // The handler reads m_group when the click comes, so the state goes to the tab then shown.
        // The other cells of the row wait for StoreGroup.
        connect(m_check[r], &QCheckBox::clicked, this, [this, r] {
            m_file.Cell(m_group, r).enabled = m_check[r]->isChecked() ? 1 : 0;
            EnableRow(r);
        });
        // activated is raised by a user's choice only, so ShowGroup can set an operator without
        // changing the value or moving the focus.
        connect(m_operator[r], &QComboBox::activated, this, [this, r] { OnOperatorChosen(r); });
    }
    grid->setColumnStretch(3, 1);
    top->addLayout(grid);

    auto* orRow = new QHBoxLayout;
    auto* orIcon = Register(1291, new QLabel(this));
    orIcon->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16, 16));
    orRow->addWidget(orIcon);
    orRow->addWidget(Register(1264, new QLabel(QStringLiteral(u"「または」条件で条件を広げます"), this)));
    orRow->addStretch();
    top->addLayout(orRow);

    auto* flags = new QHBoxLayout;
    m_wildcards = Register(kIdWildcards, new QCheckBox(QStringLiteral(u"ﾜｲﾙﾄﾞｶｰﾄﾞを使用(&W)"), this));
    m_case = Register(kIdCase, new QCheckBox(QStringLiteral(u"大文字と小文字を区別(&L)"), this));
    flags->addWidget(m_wildcards);
    flags->addWidget(m_case);
    flags->addStretch();
    top->addLayout(flags);

    auto* buttons = new QHBoxLayout;
    auto* ok = Register(kIdOk, new QPushButton(QStringLiteral(u"OK"), this));
    auto* cancel = Register(kIdCancel, new QPushButton(QStringLiteral(u"ｷｬﾝｾﾙ"), this));
    auto* apply = Register(kIdApply, new QPushButton(QStringLiteral(u"確認(&A)"), this));
    auto* help = Register(kIdHelp, new QPushButton(QStringLiteral(u"ヘルプ(&H)"), this));
    ok->setDefault(true);
    buttons->addWidget(apply);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CLTCond::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &CLTCond::OnApply);
    connect(help, &QPushButton::clicked, this, &CLTCond::OnHelp);

    // Has to come before ShowGroup, which checks each stored field number against the number of
    // entries in the box.
    FillFieldBoxes(list);

    m_file.path = std::move(condPath);
    m_file.ReadCondFile(true);
    ShowGroup(0);
    m_wildcards->setChecked(m_file.wildcards != 0);
    m_case->setChecked(m_file.caseSensitive != 0);
    // Connected last, so that building the tab bar cannot trigger StoreGroup and overwrite cells
    // with widgets that are not filled yet.
    connect(m_tabs, &QTabBar::currentChanged, this, &CLTCond::OnTabChanged);
}

void CLTCond::FillFieldBoxes(const AddressListModel* list)
{
    if (!list)
        return;
    // Columns 2 up to the fourth-last: the last three are hidden bookkeeping columns.
    const int last = list->ColumnCount() - 4;
    for (int r = 0; r < ListConditionFile::kRows; ++r) {
        // With 10 columns last is 6, so columns 2 to 6 become entries 0 to 4. The entry number
        // equals its position in the box, which lets ShowGroup use a stored field number as an
        // index.
        for (int c = 2; c <= last; ++c)
            m_field[r]->addItem(ToQString(WithoutSortMark(list->Column(c).caption)), c - 2);
        m_field[r]->setCurrentIndex(m_field[r]->count() > 0 ? 0 : -1);
    }
}

void CLTCond::EnableRow(int row)
{
    const bool on = m_check[row]->isChecked();
    m_field[row]->setEnabled(on);
    m_operator[row]->setEnabled(on);
    m_value[row]->setEnabled(on);
}

// Writes to the tab in m_group, whatever tab the bar shows by now.
void CLTCond::StoreGroup()
{
    for (int r = 0; r < ListConditionFile::kRows; ++r) {
        CondCell& cell = m_file.Cell(m_group, r);
        cell.enabled = m_check[r]->isChecked() ? 1 : 0;
        // A field the box cannot show keeps its stored number.
        if (m_field[r]->currentIndex() >= 0)
            cell.field = m_field[r]->currentData().toInt();
        if (m_operator[r]->currentIndex() >= 0)
            cell.op = m_operator[r]->currentData().toInt();
        std::string value = CopyMbStringLimited(FromQString(m_value[r]->text()), kValueLimit + 1);
        // A leading quote is dropped, and a closing one only together with it: "abc" in quotes
        // becomes abc, a lone quote becomes empty, and abc followed by a quote stays unchanged.
        // The length limit is applied before this.
        if (!value.empty() && value.front() == '"') {
            value.erase(0, 1);
            if (!value.empty() && value.back() == '"')
                value.pop_back();
        }
        cell.value = std::move(value);
    }
}

void CLTCond::ShowGroup(int group)
{
    m_group = group;
    for (int r = 0; r < ListConditionFile::kRows; ++r) {
        const CondCell& cell = m_file.Cell(group, r);
        m_check[r]->setChecked(cell.enabled != 0);
        // A number beyond the entries, as when no list was given, leaves the box without a choice;
        // StoreGroup then keeps the stored number.
        m_field[r]->setCurrentIndex(cell.field < m_field[r]->count() ? cell.field : -1);
        m_operator[r]->setCurrentIndex(cell.op >= 0 && cell.op < 6 ? cell.op : -1);
        m_value[r]->setText(ToQString(cell.value));
        EnableRow(r);
    }
}

// The two flags apply to the whole file and not to a tab, so changing tabs does not need to store
// them.
void CLTCond::StoreFlags()
{
    m_file.wildcards = m_wildcards->isChecked() ? 1 : 0;
    m_file.caseSensitive = m_case->isChecked() ? 1 : 0;
}

void CLTCond::OnTabChanged(int index)
{
    if (index < 0 || index >= ListConditionFile::kGroups)
        return;
    // m_group still names the tab being left here; ShowGroup moves it on, so the two calls cannot
    // be swapped.
    StoreGroup();
    ShowGroup(index);
}

void CLTCond::OnOperatorChosen(int row)
{
    const int op = m_operator[row]->currentData().toInt();
    // Operators from 2 up compare by order and get a 0 to compare with; for == and != an empty
    // value is left empty.
    if (op >= 2 && m_value[row]->text().isEmpty())
        m_value[row]->setText(QStringLiteral(u"0"));
    m_value[row]->selectAll();
    m_value[row]->setFocus();
}

void CLTCond::OnOk()
{
    if (m_file.path.empty()) {
        ShowMessage("セーブするファイルを指定してください。"_sj, MB_ICONQUESTION);
        return;
    }
    StoreGroup();
    StoreFlags();
    m_file.WriteCondFile(1);
    accept();
}

void CLTCond::OnApply()
{
    if (m_file.path.empty()) {
        ShowMessage("セーブするファイルを指定してください。"_sj, MB_ICONQUESTION);
        return;
    }
    StoreGroup();
    StoreFlags();
    // The callback works from the saved conditions, so it runs only after a successful write. A
    // later cancel does not take this write back.
    if (!m_file.WriteCondFile(1))
        return;
    const int count = m_applyNow ? m_applyNow() : 0;
    if (count > 0)
        ShowMessage(Format("%d 件選択しました。"_sj, count), MB_ICONINFORMATION);
    else
        ShowMessage("条件に合う項目はありませんでした。"_sj, MB_ICONINFORMATION);
}

void CLTCond::OnHelp()
{
    OpenHelpPage("fnc_lcond.htm", this);
}

} // namespace brl
