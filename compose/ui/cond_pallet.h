// CCondPallet "条件文入力パレット": builds "#IF field operator value", "#ELSE" and "#END" lines
// and inserts them at the caret of the body, as a line of a text body or as a level-3 heading
// of an HTML body, where the condition engine looks for them.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "compose/ui/palette_support.h"

#include <string>

namespace brl {

// The directive line of the palette's fields; an empty value stands as two double quotes.
std::string BuildIfDirective(const std::string& field, const std::string& op, const std::string& value);
// The text a directive is inserted as: the line and CR LF for a text body, a heading for HTML.
std::string DirectiveInsertText(const std::string& line, bool html);

} // namespace brl

class CCondPallet : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdField = 1001;
    static constexpr int kIdOperator = 1002;
    static constexpr int kIdValue = 1020;
    static constexpr int kIdIf = 1394;
    static constexpr int kIdElse = 1395;
    static constexpr int kIdEnd = 1070;
    static constexpr int kIdAnalyse = 1396;
    static constexpr int kIdNote = 1018;

    CCondPallet(brl::PaletteTarget target, QWidget* parent = nullptr);

    // The three insert buttons; nothing happens unless the body takes the text.
    void OnInsertIf();
    void OnInsertElse();
    void OnInsertEnd();

private:
    void InsertDirective(const std::string& line);

    brl::PaletteTarget m_target;
};
