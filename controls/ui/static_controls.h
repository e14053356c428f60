// Self-painting statics: the etched separator with an optional caption, the caption bar
// with a colour gradient, and the static whose text shows its parent's background.
#pragma once

#include "core/colors.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <optional>
#include <string>

// Static control style bits, as given to the control factories.
inline constexpr unsigned SS_LEFT = 0x0;
inline constexpr unsigned SS_CENTER = 0x1;
inline constexpr unsigned SS_RIGHT = 0x2;
inline constexpr unsigned SS_ICON = 0x3;
inline constexpr unsigned SS_LEFTNOWORDWRAP = 0xC;
inline constexpr unsigned SS_TYPEMASK = 0x1F;
inline constexpr unsigned SS_NOPREFIX = 0x80;
inline constexpr unsigned SS_NOTIFY = 0x100;
inline constexpr unsigned SS_CENTERIMAGE = 0x200;
inline constexpr unsigned SS_SUNKEN = 0x1000;

// An etched line, vertical when the control is taller than wide; a horizontal one may
// carry a caption over the line.
class CSeparator : public QWidget {
    Q_OBJECT
public:
    explicit CSeparator(QWidget* parent = nullptr, unsigned style = 0);
    void SetText(const std::string& text);
    std::string GetText() const;
    void SetStaticStyle(unsigned style) { m_style = style; update(); }
    void SetRedCaption(bool red) { m_redCaption = red; update(); }
    bool IsVertical() const { return height() > width(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    unsigned m_style = 0;
    bool m_redCaption = false;
};

// A caption bar: a horizontal gradient from the start to the end colour with the text
// right-aligned (or centred) over it.
class CGradientStatic : public QWidget {
    Q_OBJECT
public:
    explicit CGradientStatic(QWidget* parent = nullptr);
    void SetText(const std::string& text);
    std::string GetText() const;
    void SetColors(ColorRef start, ColorRef end, ColorRef text);
    ColorRef StartColor() const { return m_start; }
    ColorRef EndColor() const { return m_end; }
    ColorRef TextColor() const { return m_textColor; }
    void SetCaptionFont(const std::optional<QFont>& font) { m_font = font; update(); }
    void SetCentered(bool centered) { m_centered = centered; update(); }
    void SetLeftMargin(int margin) { m_leftMargin = margin; update(); }
    // Without the gradient the text stands on the parent's background in the button-text colour.
    void SetGradientAvailable(bool available) { m_gradient = available; update(); }
    bool GradientAvailable() const { return m_gradient; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_leftMargin = 10;
    std::optional<QFont> m_font;
    ColorRef m_start;
    ColorRef m_end;
    ColorRef m_textColor;
    bool m_centered = false;
    bool m_gradient = true;
};

// A static whose background is its parent's.
class CTransparentStatic : public QLabel {
    Q_OBJECT
public:
    explicit CTransparentStatic(QWidget* parent = nullptr);
};
