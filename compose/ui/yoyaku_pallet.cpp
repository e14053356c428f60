// The keyword palette.
#include "compose/ui/yoyaku_pallet.h"

#include "compose/ui/edit_edit.h"
#include "platform/codec.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Offers insertion keywords from a grid of three tabs with ten places each, where an empty string
// marks an unused place. All thirty buttons are made at once, and SelectTab shows those of one
// tab. The body kind in m_target decides how a keyword travels: for kind 0 the event filter
// follows press, move and release on a button and DropKeyword hands the text to a field; otherwise
// a click inserts it into the HTML editor. The grid position gives both the keyword and the
// button's control id.
constexpr const char* kKeywords[3][10] = {
    {"<NAME>", "<MAIL>", "<COMMENT1>", "<COMMENT2>", "<COMMENT3>", "<COMMENT4>", "<COMMENT5>", "<COMMENTn>", "", ""},
    {"<MYNAME>", "<MYMAIL>", "<KEY1>", "<KEY2>", "<KEY3>", "<KEY4>", "<KEY5>", "<SIGNP>", "", ""},
    {"<SIGN1>", "<SIGN2>", "<SIGN3>", "<DATEn>", "<TIMEn>", "", "", "", "", ""},
};

} // namespace

CYoyakuPallet::CYoyakuPallet(brl::PaletteTarget target, QWidget* parent)
    : brl::IdDialog(parent), m_target(std::move(target))
{
    setWindowTitle(QStringLiteral(u"差し込みキーワード入力"));
    // Closing destroys the dialog, so it has to be created with new, and a plain pointer to it
    // dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(m_target.font);
    ApplyFaceColor();
    resize(200, 420);

    m_tabs = Register(kIdTabs, new QTabBar(this));
    // Every tab whole: the dialog takes the width the tabs need.
    m_tabs->setUsesScrollButtons(false);
    for (const QString& tab : {QStringLiteral(u"CSV項目"), QStringLiteral(u"ﾌﾟﾛｼﾞｪｸﾄ"), QStringLiteral(u"共通情報")})
        m_tabs->addTab(tab);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    for (int tab = 0; tab < 3; ++tab) {
        for (int row = 0; row < 10; ++row) {
            // The id encodes the place, and Button() finds it by the same sum: tab 2, row 3 is
            // 5000 + 20 + 3 = 5023, <DATEn>.
            auto* button = Register(kFirstButton + 10 * tab + row, new QPushButton(QString::fromLatin1(kKeywords[tab][row]), this));
            button->setFixedHeight(24);
            // The filter sees the button's mouse events before the button does; dragging depends
            // on it.
            button->installEventFilter(this);
            layout->addWidget(button);
            const std::string keyword = kKeywords[tab][row];
            connect(button, &QPushButton::clicked, this, [this, keyword] { OnKeywordClicked(keyword); });
        }
    }
    // The note tells how the keywords go in: dragged into a text body, clicked into HTML.
    auto* note = Register(kIdNote, new QLabel(m_target.bodyKind == 0 ? QStringLiteral(u"ﾄﾞﾗｯｸﾞ&ﾄﾞﾛｯﾌﾟして下さい")
                                                                    : QStringLiteral(u"位置付け後にｸﾘｯｸして下さい"),
                                              this));
    note->setTextFormat(Qt::PlainText);
    layout->addWidget(note);
    auto* preview = Register(kIdPreview, new QPushButton(QStringLiteral(u"ﾌﾟﾚﾋﾞｭｰ(&P)"), this));
    layout->addWidget(preview);
    layout->addStretch();
    connect(preview, &QPushButton::clicked, this, [this] {
        // The preview command is optional; without a postCommand the button does nothing.
        if (m_target.postCommand)
            m_target.postCommand(6159);
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { SelectTab(tab); });
    // Tab 0 became current when the tabs were added, before the connection was made, so the
    // buttons need this first call to be sorted into shown and hidden.
    SelectTab(0);
}

QPushButton* CYoyakuPallet::Button(int tab, int row) const
{
    return ControlAs<QPushButton>(kFirstButton + 10 * tab + row);
}

void CYoyakuPallet::SelectTab(int tab)
{
    // Changing the index emits currentChanged, which calls SelectTab again; the index matches by
    // then, so it goes no deeper.
    if (m_tabs->currentIndex() != tab)
        m_tabs->setCurrentIndex(tab);
    for (int t = 0; t < 3; ++t)
        for (int row = 0; row < 10; ++row)
            Button(t, row)->setVisible(t == tab && kKeywords[t][row][0] != '\0');
}

void CYoyakuPallet::OnKeywordClicked(const std::string& keyword)
{
    // The keyword stands as document text, so that its source is the escaped form the merge
    // recognises in HTML.
    if (m_target.AcceptsHtml())
        brl::InsertHtmlAtCaret(m_target.htmlEditor, brl::EscapeDocumentText(keyword));
}

// Works only for body kind 0 and gives null for the others.
QWidget* CYoyakuPallet::DropKeyword(const std::string& keyword, QPoint globalPos)
{
    if (m_target.bodyKind != 0)
        return nullptr;
    return brl::DropTextAt({m_target.textEditor.data(), m_target.subject.data(), m_target.attachments.data()},
                           globalPos, keyword);
}

bool CYoyakuPallet::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || m_target.bodyKind != 0)
        return brl::IdDialog::eventFilter(watched, event);
    // Every event passes here; only the mouse cases below may read it as a mouse event.
    const auto mouse = [event] { return static_cast<QMouseEvent*>(event); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // From the press on, Qt sends the moves and the release to this button even when the
        // pointer is outside it, so one filter can follow the whole drag.
        if (mouse()->button() == Qt::LeftButton && button->isVisible()) {
            m_dragKeyword = brl::FromQString(button->text());
            m_dragging = true;
        }
        break;
    case QEvent::MouseMove:
        // Override cursors form a stack and moves come many times; setting it only when none is
        // active lets the single restore on release undo it.
        if (m_dragging && !QApplication::overrideCursor())
            QApplication::setOverrideCursor(m_target.dragCursor);
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            // The drag state and the cursor are put back before the drop is handled. A release
            // without a move also comes here, with no cursor set by the drag.
            m_dragging = false;
            if (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
            DropKeyword(m_dragKeyword, mouse()->globalPosition().toPoint());
        }
        break;
    default:
        break;
    }
    // The event is passed on in every case, so the button still presses and clicks normally during
    // a drag.
    return brl::IdDialog::eventFilter(watched, event);
}
