// CSXButton: a push button with an icon or a bitmap and a caption, laid out automatically
// (image at the margin, caption after it at the gap) or at given positions.
#pragma once

#include "core/colors.h"

#include <QPixmap>
#include <QPointer>
#include <QPushButton>

class CSXButton : public QPushButton {
    Q_OBJECT
public:
    explicit CSXButton(QWidget* parent = nullptr);

    // The program's icon of that number at width x height; 0 when it cannot be had.
    int SetIcon(int iconId, int width, int height);
    int SetIcon(const QIcon& icon, int width, int height);
    // A bitmap scaled to width x height; 0 for a null one.
    int SetBitmap(const QPixmap& bitmap, int width, int height);

    // Each switches the automatic layout on and returns the previous value.
    int SetImageGap(int gap);
    int SetMargin(int margin);
    // Each switches the automatic layout off and returns the previous position; -1 in a
    // coordinate centres that axis in the button.
    QPoint SetImagePos(QPoint pos);
    QPoint SetTextPos(QPoint pos);
    bool IsAutoLayout() const { return m_autoLayout; }

    // Caption colours: enabled and disabled.
    void SetTextColors(ColorRef normal, ColorRef disabled);
    // A window the button belongs to; its owner hears the button's id first (ownerMessage
    // with the private code WM_USER+1). The face is then inset by one pixel.
    void SetLinkedWindow(QWidget* window);

    // Where the image and the caption are drawn now.
    QRect ImageRect() const;
    QRect TextRect() const;

signals:
    void ownerMessage(int code, int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Sets a layout value, switches the automatic layout on or off, returns the old value.
    template <typename T>
    T ReplaceLayoutValue(T& field, T value, bool automatic);
    // A given position with -1 centring that axis.
    QPoint GivenPlace(QPoint pos, QSize size) const;

    QPixmap m_image;
    bool m_autoLayout = true;
    QPoint m_imagePos;
    QPoint m_textPos;
    int m_gap = 4;
    int m_margin = 8;
    QSize m_imageSize;
    ColorRef m_textColor;
    ColorRef m_disabledTextColor;
    QPointer<QWidget> m_linked;
};
