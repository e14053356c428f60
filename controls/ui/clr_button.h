// CClrButton: a push button whose face shows a chosen colour; the folder dialogs use a row
// of them as colour pickers and read the chosen colour back from them.
#pragma once

#include "core/colors.h"

#include <QPushButton>

class CClrButton : public QPushButton {
    Q_OBJECT
public:
    explicit CClrButton(QWidget* parent = nullptr);

    // Text and face colour; a disabled button shows the desktop's button face.
    void SetColors(ColorRef text, ColorRef background);
    void SetColors3(ColorRef text, ColorRef background, ColorRef disabledBackground);
    // Back to the desktop's colours.
    void ResetColors();
    ColorRef GetTextColor() const { return m_text; }
    ColorRef GetBkColor() const { return m_background; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRef m_text = 0;
    ColorRef m_background = 0;
    ColorRef m_disabledBackground = 0;
    ColorRef m_light = 0;
    ColorRef m_highlight = 0;
    ColorRef m_shadow = 0;
    ColorRef m_darkShadow = 0;
};
