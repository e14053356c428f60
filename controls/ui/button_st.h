// The owner-drawn push button of the program: six state colours, icons or masked bitmaps
// beside or above the caption, hover lighting, and check-box, popup-menu and link modes.
#pragma once

#include "core/colors.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>

class CNewMenu;
class QMenu;

// Window style bits of a button, as given to the control factories.
inline constexpr unsigned BS_PUSHBUTTON = 0x0;
inline constexpr unsigned BS_DEFPUSHBUTTON = 0x1;
inline constexpr unsigned BS_CHECKBOX = 0x2;
inline constexpr unsigned BS_AUTOCHECKBOX = 0x3;
inline constexpr unsigned BS_TYPEMASK = 0xF;

class CButtonST : public QPushButton {
    Q_OBJECT
public:
    // Results of the setters.
    enum Result { ST_OK = 0, ST_INVALIDRESOURCE = 1, ST_FAILEDMASK = 2, ST_INVALIDINDEX = 3, ST_INVALIDALIGN = 4 };
    // Colour slots.
    enum ColorIndex {
        BTNST_COLOR_BK_IN = 0,    // background while hovered or pressed
        BTNST_COLOR_FG_IN = 1,    // text while hovered or pressed
        BTNST_COLOR_BK_OUT = 2,   // background
        BTNST_COLOR_FG_OUT = 3,   // text
        BTNST_COLOR_BK_FOCUS = 4, // background while focused
        BTNST_COLOR_FG_FOCUS = 5, // text while focused (kept, not drawn)
        BTNST_MAX_COLORS = 6,
    };
    enum Alignment { ST_ALIGN_HORIZ = 0, ST_ALIGN_VERT = 1, ST_ALIGN_HORIZ_RIGHT = 2 };

    explicit CButtonST(QWidget* parent = nullptr);
    ~CButtonST() override;

    // The caption; an '&' marks the underlined letter but makes no keyboard shortcut,
    // since the window's own key table routes the Alt keys.
    void SetCaption(const QString& caption);

    // The button's window style: a check-box type switches check-box mode on,
    // BS_DEFPUSHBUTTON makes it the default button, BS_PUSHBUTTON clears that.
    void SetButtonStyle(unsigned style);

    int SetIconResourceSized(int id, int size);
    int SetIconResource(int hoverId, int normalId = 0);
    int SetIconResourceSmall(int hoverId, int normalId = 0);
    // Slot 0 is the hover/pressed/checked icon, slot 1 the normal one; a null first icon
    // only releases the images. The size is the largest the icon offers (or `size`).
    int SetIcon(const QIcon& hover, const QIcon& normal = QIcon(), int size = 0);
    // Bitmaps whose `transparent` colour is cut out by a mask. A null bitmap gives 1.
    int SetBitmapImages(const QPixmap& hover, ColorRef hoverTransparent, const QPixmap& normal = QPixmap(),
                        ColorRef normalTransparent = 0);

    int SetColor(int index, ColorRef color, bool repaint = true);
    int GetColor(int index, ColorRef* color) const;
    void ResetColors(bool repaint = true);

    void SetFlatStyle(bool flat, bool repaint = true);
    int SetImageAlignment(int alignment, bool repaint = true);
    int SetCheckState(int state, bool repaint = true);
    int GetCheckState() const;
    bool IsDefaultButton() const { return m_default; }
    // A cursor shape to show over the button; std::nullopt removes it.
    int SetHoverCursor(std::optional<QCursor> cursor, bool repaint = true);
    void SetHoverBorder(bool drawBorder, bool repaint = true);
    void SetFocusRectOnFlat(bool draw, bool repaint = true);
    void SetTrackAlways(bool always) { m_alwaysTrack = always; }
    // The link opened on click (CP932; at most 259 bytes kept); empty clears it.
    void SetLinkUrl(const std::string& url);
    // A menu opened under the button on click, drawn as an owner-drawn menu; the button
    // takes ownership. Its chosen
    // action's data() (an int) goes out through popupCommand. Null removes the menu.
    int SetPopupMenu(QMenu* menu, bool repaint = true);
    // A tool tip given to the button (here or with setToolTip) shows unless switched off.
    void SetToolTipText(const QString& text, bool activate = true);
    void ActivateToolTip(bool activate);
    void EnableTransparentDrawing(bool repaint = true);

    // Options set directly by the program's factories.
    void SetFramed(bool framed) { m_framed = framed; update(); }
    void SetIconAboveCaption(bool on) { m_iconAboveCaption = on; update(); }
    // With the icon above the caption: the icon's size (32 pixels where the caption's line
    // still fits under it, else smaller) and the band the caption is drawn in.
    int IconAboveCaptionSize() const;
    QRect CaptionBandBelowIcon() const;
    void SetTopIconLayout(bool on) { m_topIcon = on; update(); }

    bool IsHovered() const { return m_hover; }
    bool IsCheckBoxMode() const { return m_checkBoxMode; }
    bool IsFramed() const { return m_framed; }
    bool IsIconAboveCaption() const { return m_iconAboveCaption; }
    bool IsTransparent() const { return m_transparent; }
    bool IsMenuOpen() const { return m_menuOpen; }
    const std::string& LinkUrl() const { return m_link; }
    int IconSize() const { return m_iconSize[0]; }
    bool HasIcon(int slot) const { return !m_icon[slot].isNull(); }

signals:
    void popupCommand(int command);

protected:
    virtual void DrawBackground(QPainter& painter, const QRect& rect);
    virtual void DrawBorder(QPainter& painter, const QRect& rect);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

    // Painting state worked out at each paint.
    bool m_pressed = false;
    bool m_focused = false;
    bool m_disabled = false;

private:
    void OnClicked();
    void TrackHover(const QPoint& globalPos, Qt::MouseButtons buttons);
    void EndHover();
    void FreeImages();
    ColorRef FrameColor() const;
    void PlaceImage(const QRect& item, QRect& caption, const QSize& image, bool hasCaption, QPoint& at) const;

    bool m_framed = false;
    bool m_iconAboveCaption = false;
    bool m_topIcon = false;
    bool m_isFlat = true;
    bool m_hover = false;
    bool m_transparent = false;
    bool m_default = false;
    bool m_checkBoxMode = false;
    int m_align = ST_ALIGN_HORIZ;
    bool m_drawBorder = true;
    bool m_focusRectOnFlat = false;
    ColorRef m_colors[BTNST_MAX_COLORS]{};
    QMenu* m_menu = nullptr;
    // The owner-drawn menu object over m_menu.
    std::unique_ptr<CNewMenu> m_newMenu;
    bool m_menuOpen = false;
    bool m_rounded = true;
    std::optional<QCursor> m_cursor;
    bool m_toolTipActive = true;
    bool m_alwaysTrack = false;
    std::string m_link;
    QIcon m_icon[2];
    int m_iconSize[2]{0, 0};
    QPixmap m_bitmap[2];
};

// The button every dialog of the program uses. Its themed drawing path is never switched
// on in the program, so it draws exactly as CButtonST.
class CXPStyleButtonST : public CButtonST {
    Q_OBJECT
public:
    explicit CXPStyleButtonST(QWidget* parent = nullptr) : CButtonST(parent) {}
};

namespace brl {

// The colours of the program's own buttons, those of the main window and of the panes it
// shows (colour slots 0 hover, 2 normal, 4 focus).
void ApplyButtonColors(CButtonST* button);

} // namespace brl
