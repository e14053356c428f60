// CListBoxEBX: a pop-up choice list whose lines carry their own background, text colour and
// alignment, and which reports keys and clicks to its owner as (code, value) pairs.
#pragma once

#include "core/colors.h"

#include <QListWidget>

#include <string>
#include <vector>

namespace brl {
// The colour value that stands for the desktop's own colour (window or window text).
inline constexpr ColorRef kSystemDefaultColor = 17000000;
// Text format bits of a line (the DrawText values the lines were given in).
inline constexpr int kDtLeft = 0x0;
inline constexpr int kDtCenter = 0x1;
inline constexpr int kDtRight = 0x2;
inline constexpr int kDtVCenter = 0x4;
inline constexpr int kDtBottom = 0x8;
// Codes of the owner message.
inline constexpr int kListBoxEnter = 1;      // value: the selected index; the list hides
inline constexpr int kListBoxEscape = 2;     // also when the list is destroyed
inline constexpr int kListBoxChar = 3;       // value: the character; the list hides
inline constexpr int kListBoxPress = 4;
inline constexpr int kListBoxRelease = 5;

// What each line carries besides its text: colours, format and three values the owner
// keeps there.
struct ListBoxLineRecord {
    ColorRef background = kSystemDefaultColor;
    ColorRef text = kSystemDefaultColor;
    int format = kDtLeft;
    int value4 = 0;
    int value5 = 0;
    int value6 = 0;
};
} // namespace brl

class CListBoxEBX : public QListWidget {
    Q_OBJECT
public:
    using LineRecord = brl::ListBoxLineRecord;

    explicit CListBoxEBX(QWidget* parent = nullptr);
    ~CListBoxEBX() override;

    // Index of the new line; -1 for a negative position or one beyond the count (the count
    // itself appends). Texts are CP932.
    int InsertItem(const std::string& text, int position, const LineRecord& record = {});
    int AddItem(const std::string& text, const LineRecord& record = {});
    // Deletes a line (-1: the selected one); 1 when a line went, 0 when none was named.
    int DeleteItem(int index);
    void DeleteAllItems();

    // Setters by index (-1: the selected line), each repainting at once; 0 when the index
    // names no line.
    int SetItemBkColor(int index, ColorRef color);
    int SetItemTextColor(int index, ColorRef color);
    int SetItemFormat(int index, int format);
    int SetItemValue5(int index, int value);
    int SetItemValue6(int index, int value);
    bool IsItem(int index) const;
    // The record of a line, or null.
    const LineRecord* GetRecord(int index) const;
    std::string GetItemText(int index) const;

    // A fixed line height (0: measured from the font); lines are 6 pixels higher.
    void SetLineHeight(int height);
    int LineHeight() const;

signals:
    // Codes brl::kListBoxEnter ... brl::kListBoxRelease with their value.
    void ownerMessage(int code, int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int Resolve(int index) const;
    int Update(int index, void (*apply)(LineRecord&, int), int value);
    void Post(int code, int value);

    std::vector<LineRecord> m_records;
    int m_fixedHeight = 0;
};
