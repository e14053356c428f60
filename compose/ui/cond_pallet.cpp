// The condition palette.
#include "compose/ui/cond_pallet.h"

#include "mail/html_mime_builder.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace brl {

// Builds condition directives from the palette's controls and puts them at the caret of the body.
// A click on the #IF button reads field, operator and value by control id and has BuildIfDirective
// join them; #ELSE and #END are fixed lines. All three end in InsertDirective, which picks the
// editor from m_target and has DirectiveInsertText shape the line for it. The analyse button
// inserts nothing and only posts a command through the target.
std::string BuildIfDirective(const std::string& field, const std::string& op, const std::string& value)
{
    // An empty value would leave the line without its third part, so <NAME>, == and no value give
    // #IF <NAME> == "". Any other value goes in as typed, with no quotes added.
    return Format("#IF %s %s %s", field.c_str(), op.c_str(), value.empty() ? "\"\"" : value.c_str());
}

std::string DirectiveInsertText(const std::string& line, bool html)
{
    // The line goes through TextToHtml first, because a field such as <NAME> put raw into a page
    // would be read as a tag.
    return html ? "<H3>" + TextToHtml(line) + "</H3>\r\n" : line + "\r\n";
}

} // namespace brl

// The parameter is moved into m_target, so the body must read m_target and not target.
CCondPallet::CCondPallet(brl::PaletteTarget target, QWidget* parent)
    : brl::IdDialog(parent), m_target(std::move(target))
{
    using brl::ToQString;
    setWindowTitle(QStringLiteral(u"条件文入力パレット"));
    // Closing deletes the palette, so a pointer kept to it dangles after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(m_target.font);
    ApplyFaceColor();

    auto* fields = Register(kIdField, new QComboBox(this));
    fields->addItem(QStringLiteral("<NAME>"));
    fields->addItem(QStringLiteral("<MAIL>"));
    // Adds <COMMENT1> to <COMMENT5>, numbered from 1.
    for (int i = 1; i <= 5; ++i)
        fields->addItem(ToQString(brl::Format("<COMMENT%d>", i)));
    fields->setCurrentIndex(0);
    auto* ops = Register(kIdOperator, new QComboBox(this));
    for (const char* op : {"==", "!=", ">", "<", ">=", "<="})
        ops->addItem(QString::fromLatin1(op));
    ops->setCurrentIndex(0);
    auto* value = Register(kIdValue, new QLineEdit(this));
    auto* ifButton = Register(kIdIf, new QPushButton(QStringLiteral("#IF >>>"), this));
    auto* elseButton = Register(kIdElse, new QPushButton(QStringLiteral("#ELSE >>>"), this));
    auto* endButton = Register(kIdEnd, new QPushButton(QStringLiteral("#END >>>"), this));
    auto* analyse = Register(kIdAnalyse, new QPushButton(QStringLiteral(u"解析(&A)"), this));
    auto* note = Register(kIdNote, new QLabel(QStringLiteral(u"行頭に位置付け後にｸﾘｯｸして下さい"), this));

    auto* grid = new QGridLayout(this);
    grid->addWidget(fields, 0, 0);
    grid->addWidget(ops, 0, 1);
    grid->addWidget(value, 0, 2);
    grid->addWidget(ifButton, 0, 3);
    grid->addWidget(note, 1, 0, 1, 3);
    grid->addWidget(elseButton, 1, 3);
    grid->addWidget(analyse, 2, 0);
    grid->addWidget(endButton, 2, 3);

    connect(ifButton, &QPushButton::clicked, this, [this] { OnInsertIf(); });
    connect(elseButton, &QPushButton::clicked, this, [this] { OnInsertElse(); });
    connect(endButton, &QPushButton::clicked, this, [this] { OnInsertEnd(); });
    connect(analyse, &QPushButton::clicked, this, [this] {
        // The callback is optional; without it the button does nothing.
        if (m_target.postCommand)
            m_target.postCommand(6526);
    });
}

void CCondPallet::OnInsertIf()
{
    // The lookup goes by the id given to Register in the constructor, and the type named here must
    // match the control registered there.
    const std::string field = brl::FromQString(ControlAs<QComboBox>(kIdField)->currentText());
    const std::string op = brl::FromQString(ControlAs<QComboBox>(kIdOperator)->currentText());
    const std::string value = brl::FromQString(ControlAs<QLineEdit>(kIdValue)->text());
    InsertDirective(brl::BuildIfDirective(field, op, value));
}

void CCondPallet::OnInsertElse()
{
    InsertDirective("#ELSE");
}

void CCondPallet::OnInsertEnd()
{
    InsertDirective("#END");
}

void CCondPallet::InsertDirective(const std::string& line)
{
    // A text body is tried first, then an HTML body. When the target accepts neither, the
    // directive is dropped without a message.
    if (m_target.AcceptsText())
        brl::InsertTextAtCaret(m_target.textEditor, brl::DirectiveInsertText(line, false));
    else if (m_target.AcceptsHtml())
        brl::InsertHtmlAtCaret(m_target.htmlEditor, brl::DirectiveInsertText(line, true));
}
