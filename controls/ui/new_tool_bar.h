// CNewToolBar: a tool bar painted in the style of the owner-drawn menus. Its buttons come in
// three image sets made from one strip picture (normal, dimmed and grey-tinted disabled), the
// strip's top-left pixel standing for transparency; background, separators and the hot,
// pressed and checked buttons follow the menu framework's drawing mode (3 or 11).
#pragma once

#include "core/colors.h"

#include <QImage>
#include <QToolBar>
#include <QToolButton>

#include <vector>

class CNewToolBar : public QToolBar {
    Q_OBJECT
public:
    // Button states as the painter takes them.
    enum State : unsigned { kChecked = 0x1, kDisabled = 0x2, kHot = 0x4, kSelected = 0x8, kMenuOpen = 0x10 };

    explicit CNewToolBar(QWidget* parent = nullptr);

    // Buttons and pictures of tool bar `resourceId` ("toolbars/<id>.txt" in the program folder,
    // with its strip "<id>.png" or the run-time icons); a button reports its command through
    // commandTriggered. False when the tool bar cannot be read.
    bool LoadToolBar(int resourceId);
    // The three image sets from a strip of `buttonSize` cells; with 0xFF000000 the strip's
    // top-left pixel is the transparent colour. False for an empty strip.
    bool LoadImages(const QImage& strip, QSize buttonSize, ColorRef transparent = 0xFF000000);
    ColorRef SetMaskColor(ColorRef color);
    ColorRef GetMaskColor() const { return m_transparent; }

    int ImageCount() const { return static_cast<int>(m_normal.size()); }
    const QImage& NormalImage(int i) const { return m_normal[static_cast<std::size_t>(i)]; }
    const QImage& DimmedImage(int i) const { return m_dimmed[static_cast<std::size_t>(i)]; }
    const QImage& DisabledImage(int i) const { return m_disabled[static_cast<std::size_t>(i)]; }
    // The tool button of a command (null when the bar has none).
    QToolButton* Button(int command) const;

    // One button as the bar paints it, in drawing mode `mode`: its background by state, then
    // its image from the set the state picks.
    void PaintButton(QPainter& painter, const QRect& rect, int imageIndex, unsigned state, int mode) const;
    static void PaintButtonBackground(QPainter& painter, const QRect& rect, unsigned state, int mode);
    // The bar's background over `rect` in drawing mode `mode`.
    static void PaintBarBackground(QPainter& painter, const QRect& rect, int mode);
    // A separator line in the middle of `rect`.
    static void PaintSeparator(QPainter& painter, const QRect& rect, int mode);

signals:
    void commandTriggered(int command);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRef m_transparent = 0xFF000000;
    std::vector<QImage> m_normal;
    std::vector<QImage> m_dimmed;
    std::vector<QImage> m_disabled;
};

// A button of CNewToolBar: painted by its bar.
class CNewToolButton : public QToolButton {
    Q_OBJECT
public:
    CNewToolButton(CNewToolBar* bar, int imageIndex);
    int ImageIndex() const { return m_imageIndex; }
    // The state the bar paints the button with now.
    unsigned PaintState() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CNewToolBar* m_bar;
    int m_imageIndex;
};
