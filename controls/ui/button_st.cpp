// Painting, hover tracking and click modes of the owner-drawn button.
#include "controls/ui/button_st.h"

#include "controls/control_env.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/new_menu.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace {
// Draws a push button itself from a set of state flags, two image slots and a colour table.
// Setters change these and usually request a repaint. Mouse, focus and activation events maintain
// the hover flag through TrackHover and EndHover, while paintEvent derives the pressed, focused
// and disabled flags before its helpers read them. A click ends in OnClicked, which acts as a
// check box, opens the attached menu or opens the link, in that order of preference.
constexpr ColorRef kHoverOutline = 0xC56A2E;
constexpr size_t kMaxLink = 259;
} // namespace

CButtonST::CButtonST(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    // Without mouse tracking, Qt sends move events only while a button is held, and TrackHover
    // would miss plain movement.
    setMouseTracking(true);
    ResetColors(false);
    connect(this, &QAbstractButton::clicked, this, &CButtonST::OnClicked);
}

CButtonST::~CButtonST()
{
    // The wrapper was loaded from m_menu, so it goes first. Deleting the menu also takes it out of
    // this widget's children, so Qt does not delete it again.
    m_newMenu.reset();
    delete m_menu;
}

void CButtonST::SetCaption(const QString& caption)
{
    setText(caption);
    // setText derives a shortcut from an ampersand in the caption, so the shortcut has to be
    // cleared after it, not before.
    setShortcut(QKeySequence());
}

// Check box mode can be switched on here but not off. The default flag changes for the two push
// button types and is otherwise kept.
void CButtonST::SetButtonStyle(unsigned style)
{
    unsigned type = style & BS_TYPEMASK;
    if (type & BS_CHECKBOX) {
        m_checkBoxMode = true;
        setCheckable(true);
    }
    if (type == BS_DEFPUSHBUTTON)
        m_default = true;
    else if (type == BS_PUSHBUTTON)
        m_default = false;
    update();
}

// Empties both slots of both kinds, so a button never mixes icons with bitmaps. Slot 0 is the
// hover image, slot 1 the normal one.
void CButtonST::FreeImages()
{
    for (int i = 0; i < 2; ++i) {
        m_icon[i] = QIcon();
        m_iconSize[i] = 0;
        m_bitmap[i] = QPixmap();
    }
}

// A null hover icon removes the images and still counts as success. Without a normal icon slot 1
// stays empty, and painting falls back to slot 0.
int CButtonST::SetIcon(const QIcon& hover, const QIcon& normal, int size)
{
    FreeImages();
    if (hover.isNull()) {
        update();
        return ST_OK;
    }
    auto sizeOf = [size](const QIcon& icon) {
        if (size > 0)
            return size;
        // With no size given, the widest available one is taken: 16 and 48 give 48. An icon that
        // lists no sizes is drawn at 16.
        int best = 0;
        for (const QSize& s : icon.availableSizes())
            best = std::max(best, s.width());
        return best > 0 ? best : 16;
    };
    m_icon[0] = hover;
    m_iconSize[0] = sizeOf(hover);
    if (!normal.isNull()) {
        m_icon[1] = normal;
        m_iconSize[1] = sizeOf(normal);
    }
    update();
    return ST_OK;
}

int CButtonST::SetIconResourceSized(int id, int size)
{
    QIcon icon = brl::LoadIconResource(id, size);
    // Checked before SetIcon, so a failed load leaves the present image in place.
    if (icon.isNull())
        return ST_INVALIDRESOURCE;
    return SetIcon(icon, icon, size);
}

int CButtonST::SetIconResource(int hoverId, int normalId)
{
    QIcon hover = brl::LoadIconResource(hoverId, 32);
    // An id of 0 means no separate normal icon; the hover icon then serves both states.
    QIcon normal = normalId ? brl::LoadIconResource(normalId, 32) : QIcon();
    return SetIcon(hover, normal, 32);
}

int CButtonST::SetIconResourceSmall(int hoverId, int normalId)
{
    QIcon hover = brl::LoadIconResource(hoverId, 16);
    QIcon normal = normalId ? brl::LoadIconResource(normalId, 16) : QIcon();
    return SetIcon(hover, normal, 16);
}

// The old images are dropped before the check, so a null hover bitmap leaves the button without an
// image as well as returning an error.
int CButtonST::SetBitmapImages(const QPixmap& hover, ColorRef hoverTransparent, const QPixmap& normal,
                               ColorRef normalTransparent)
{
    FreeImages();
    if (hover.isNull()) {
        update();
        return ST_INVALIDRESOURCE;
    }
    auto masked = [](QPixmap pm, ColorRef transparent) {
        // Pixels of exactly this colour become transparent. The pixmap is taken by value, so the
        // caller's copy keeps its own mask.
        pm.setMask(pm.createMaskFromColor(brl::ToQColor(transparent), Qt::MaskInColor));
        return pm;
    };
    m_bitmap[0] = masked(hover, hoverTransparent);
    if (!normal.isNull())
        m_bitmap[1] = masked(normal, normalTransparent);
    update();
    return ST_OK;
}

int CButtonST::SetColor(int index, ColorRef color, bool repaint)
{
    if (index < 0 || index >= BTNST_MAX_COLORS)
        return ST_INVALIDINDEX;
    m_colors[index] = color;
    if (repaint)
        update();
    return ST_OK;
}

int CButtonST::GetColor(int index, ColorRef* color) const
{
    if (index < 0 || index >= BTNST_MAX_COLORS)
        return ST_INVALIDINDEX;
    // The pointer may be null, which leaves a plain check of the index.
    if (color)
        *color = m_colors[index];
    return ST_OK;
}

void CButtonST::ResetColors(bool repaint)
{
    ColorRef face = brl::GetSysColor(brl::SysColor::ButtonFace);
    ColorRef text = brl::GetSysColor(brl::SysColor::ButtonText);
    // Relies on the colour indices alternating: even ones are backgrounds, odd ones are text.
    for (int i = 0; i < BTNST_MAX_COLORS; ++i)
        m_colors[i] = (i % 2 == 0) ? face : text;
    if (repaint)
        update();
}

void CButtonST::SetFlatStyle(bool flat, bool repaint)
{
    m_isFlat = flat;
    if (repaint)
        update();
}

int CButtonST::SetImageAlignment(int alignment, bool repaint)
{
    if (alignment < 0 || alignment > ST_ALIGN_HORIZ_RIGHT)
        return ST_INVALIDALIGN;
    m_align = alignment;
    if (repaint)
        update();
    return ST_OK;
}

int CButtonST::SetCheckState(int state, bool repaint)
{
    // Outside check box mode the call is ignored but still returns ST_OK. setChecked does not emit
    // clicked, so OnClicked does not run.
    if (m_checkBoxMode) {
        setChecked(state != 0);
        if (repaint)
            update();
    }
    return ST_OK;
}

int CButtonST::GetCheckState() const
{
    return m_checkBoxMode && isChecked() ? 1 : 0;
}

int CButtonST::SetHoverCursor(std::optional<QCursor> cursor, bool repaint)
{
    m_cursor = std::move(cursor);
    if (m_cursor)
        setCursor(*m_cursor);
    else
        unsetCursor();
    if (repaint)
        update();
    return ST_OK;
}

void CButtonST::SetHoverBorder(bool drawBorder, bool repaint)
{
    m_drawBorder = drawBorder;
    if (repaint)
        update();
}

void CButtonST::SetFocusRectOnFlat(bool draw, bool repaint)
{
    m_focusRectOnFlat = draw;
    if (repaint)
        update();
}

void CButtonST::SetLinkUrl(const std::string& url)
{
    // Cuts by bytes: of a 300-byte link the last 41 are dropped.
    m_link = url.substr(0, std::min(url.size(), kMaxLink));
}

// Takes ownership of the menu and deletes the one held before, so the menu already attached must
// not be passed again. Null just removes the menu.
int CButtonST::SetPopupMenu(QMenu* menu, bool repaint)
{
    m_newMenu.reset();
    delete m_menu;
    m_menu = nullptr;
    m_menuOpen = false;
    if (menu) {
        // The one-argument setParent would reset the window flags and turn the popup into an
        // embedded child, so they are passed on.
        menu->setParent(this, menu->windowFlags());
        m_menu = menu;
        m_newMenu = std::make_unique<CNewMenu>();
        m_newMenu->LoadMenu(menu);
    }
    if (repaint)
        update();
    return ST_OK;
}

void CButtonST::SetToolTipText(const QString& text, bool activate)
{
    // A null string is ignored, but an empty one that is not null replaces the present text.
    if (text.isNull())
        return;
    setToolTip(text);
    m_toolTipActive = activate;
}

void CButtonST::ActivateToolTip(bool activate)
{
    if (toolTip().isNull())
        return;
    m_toolTipActive = activate;
}

void CButtonST::EnableTransparentDrawing(bool repaint)
{
    // Qt composes the parent's background under a child that paints no face, which is
    // what the cached copy of the parent gave.
    m_transparent = true;
    if (repaint)
        update();
}

void CButtonST::OnClicked()
{
    // Qt has already toggled the checked state when clicked arrives, so a repaint is enough.
    if (m_checkBoxMode) {
        update();
        return;
    }
    if (m_menu) {
        // Keeps the button painted as pressed while the menu is up. repaint draws at once, where
        // update would wait for the event loop.
        m_menuOpen = true;
        repaint();
        const int command = m_newMenu->TrackPopupMenu(brl::TPM_LEFTALIGN | brl::TPM_RETURNCMD,
                                                      mapToGlobal(QPoint(0, height())));
        m_menuOpen = false;
        update();
        // A result of 0 means nothing was chosen. The signal comes last, when the button is
        // already released, and no member is touched after it.
        if (command)
            emit popupCommand(command);
        return;
    }
    if (!m_link.empty())
        brl::OpenUrlWithDesktop(QUrl::fromUserInput(brl::ToQString(m_link)));
}

void CButtonST::TrackHover(const QPoint& globalPos, Qt::MouseButtons buttons)
{
    // A drag begun elsewhere does not light the button. If the pointer leaves with the left button
    // held, hover ends and does not return until a later event arrives with that button up.
    if ((buttons & Qt::LeftButton) && !m_hover)
        return;
    if (!m_isFlat)
        return;
    bool under = rect().contains(mapFromGlobal(globalPos));
    // Without an active window of this program there is no hover, unless m_alwaysTrack is set.
    bool active = m_alwaysTrack || QApplication::activeWindow() != nullptr;
    if (under && active) {
        if (!m_hover) {
            m_hover = true;
            update();
        }
    } else {
        EndHover();
    }
}

void CButtonST::EndHover()
{
    // Repaints on a real change only, so the several events that call this cost nothing when hover
    // is already off.
    if (m_isFlat && m_hover) {
        m_hover = false;
        update();
    }
}

void CButtonST::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    // While a mouse button is held Qt keeps sending moves from outside the widget, so TrackHover
    // has to test the position itself.
    TrackHover(event->globalPosition().toPoint(), event->buttons());
}

void CButtonST::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    TrackHover(event->globalPosition().toPoint(), QApplication::mouseButtons());
}

void CButtonST::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    EndHover();
}

void CButtonST::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    EndHover();
}

// Ends hover on disabling or on loss of the active window without waiting for the pointer to move.
void CButtonST::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        EndHover();
    else if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        EndHover();
    else if (event->type() == QEvent::PaletteChange)
        update();
}

bool CButtonST::event(QEvent* event)
{
    // Reporting the event as handled keeps Qt from showing the tip, while the text stays stored
    // for ActivateToolTip.
    if (event->type() == QEvent::ToolTip && !m_toolTipActive)
        return true;
    return QPushButton::event(event);
}

ColorRef CButtonST::FrameColor() const
{
    return brl::IsMainThemeActive() ? 0xBEBEBE : 0x969696;
}

void CButtonST::DrawBackground(QPainter& p, const QRect& rect)
{
    // Hover or press wins over focus, and focus over the resting colour.
    ColorRef fill = (m_hover || m_pressed) ? m_colors[BTNST_COLOR_BK_IN]
                    : m_focused            ? m_colors[BTNST_COLOR_BK_FOCUS]
                                           : m_colors[BTNST_COLOR_BK_OUT];
    if (m_rounded && m_framed && !m_iconAboveCaption) {
        p.setPen(brl::ToQColor(m_hover ? kHoverOutline : FrameColor()));
        p.setBrush(brl::ToQColor(fill));
        p.drawRoundedRect(rect.adjusted(0, 0, -1, -1), 2.5, 2.5);
        return;
    }
    p.fillRect(rect, brl::ToQColor(fill));
    if (m_iconAboveCaption && m_hover) {
        p.setPen(brl::ToQColor(kHoverOutline));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(0, 0, -1, -1), 2.5, 2.5);
    }
}

void CButtonST::DrawBorder(QPainter& p, const QRect& rect)
{
    QColor light = brl::ToQColor(brl::GetSysColor(brl::SysColor::ButtonHighlight));
    QColor shadow = brl::ToQColor(brl::GetSysColor(brl::SysColor::ButtonShadow));
    // Exchanging the two edge colours turns the raised look into a sunken one.
    if (m_pressed)
        std::swap(light, shadow);
    brl::DrawEdgeLines(p, rect.adjusted(0, 0, -1, -1), light, shadow);
}

// Sets the top left corner of the image and cuts its space out of caption, which the caller then
// uses for the text. Without a caption the image is centred horizontally.
void CButtonST::PlaceImage(const QRect& item, QRect& caption, const QSize& image, bool hasCaption, QPoint& at) const
{
    int w = image.width();
    int h = image.height();
    switch (m_align) {
    case ST_ALIGN_VERT:
        at.setX(item.left() + (item.width() - w) / 2);
        if (hasCaption) {
            at.setY(3);
            caption.setTop(caption.top() + h);
        } else {
            at.setY(item.top() + (item.height() - h) / 2);
        }
        break;
    case ST_ALIGN_HORIZ_RIGHT:
        if (hasCaption) {
            // The right edge must be set while caption still has its old left. In a button 100
            // wide with a 16-pixel image, the right edge goes from 99 to 80 and the image starts
            // at 81.
            caption.setRight(caption.right() - (caption.left() + w + 3));
            caption.setLeft(3);
            at.setX(width() - w - 3);
            at.setY(item.top() + (item.height() - h) / 2);
        } else {
            at.setX(item.left() + (item.width() - w) / 2);
            at.setY(item.top());
        }
        break;
    default:
        if (hasCaption) {
            at.setX(item.left() + 3);
            // For a 16-pixel image the caption starts at 19, just after the image columns 3 to 18.
            caption.setLeft(caption.left() + w + 3);
        } else {
            at.setX(item.left() + (item.width() - w) / 2);
        }
        at.setY(item.top() + (item.height() - h) / 2);
        break;
    }
    // A pressed button moves its image by one pixel. Check boxes are left out because a checked
    // one counts as pressed permanently.
    if (m_pressed && !m_checkBoxMode)
        at += QPoint(1, 1);
}

int CButtonST::IconAboveCaptionSize() const
{
    if (text().isEmpty())
        return 32;
    // The icon gets what the text line leaves over, within 16 to 32. A height of 40 with a
    // 15-pixel font gives 22; a height of 25 would give 7 and is raised to 16.
    return std::clamp(height() - 3 - fontMetrics().height(), 16, 32);
}

QRect CButtonST::CaptionBandBelowIcon() const
{
    // The 2 matches the top at which paintEvent places this icon. With height 40 and icon 22 the
    // band starts at 24 and is 16 high.
    const int top = 2 + IconAboveCaptionSize();
    return QRect(0, top, width() - 1, std::max(height() - top, 0));
}

void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect item = rect();
    // These flags are set first because the drawing helpers read them. A checked check box looks
    // pressed, and a push button stays pressed while its menu is open.
    m_pressed = m_checkBoxMode ? (isDown() || isChecked()) : (isDown() || m_menuOpen);
    m_focused = hasFocus();
    m_disabled = !isEnabled();

    QRect r = item;
    if (m_framed && !m_rounded) {
        p.setPen(brl::ToQColor(FrameColor()));
        p.setBrush(Qt::NoBrush);
        // Qt draws an outline one pixel past the rectangle's size, so it is reduced by one: a
        // width of 100 is drawn as 99 and covers columns 0 to 99.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // Shrinking r keeps the background from painting over the frame.
        r.adjust(1, 1, -1, -1);
    }
    if (!m_isFlat && (m_focused || m_default)) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (!m_rounded)
            r.adjust(1, 1, -1, -1);
    }
    if (!m_transparent)
        DrawBackground(p, r);
    if (!m_rounded) {
        if (m_pressed) {
            if (m_isFlat) {
                if (m_drawBorder)
                    DrawBorder(p, r);
            } else {
                p.setPen(brl::ToQColor(brl::GetSysColor(brl::SysColor::ButtonShadow)));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(0, 0, -1, -1));
            }
        } else if (m_hover && m_drawBorder) {
            DrawBorder(p, r);
        }
    }

    const bool hasCaption = !text().isEmpty();
    // Starts from the full widget, not from r, so the caption does not shift when a frame or
    // default outline appears.
    QRect caption = item;
    // The hover image also serves the pressed state. In check box mode hovering alone does not
    // change the image.
    const bool useNormal = !(m_pressed || (!m_checkBoxMode && m_hover));
    const bool hasImage = !m_icon[0].isNull() || !m_bitmap[0].isNull();
    if (!m_icon[0].isNull()) {
        int slot = (useNormal && !m_icon[1].isNull()) ? 1 : 0;
        int size = m_iconSize[slot];
        QPoint at;
        // The centring counts on a 32-pixel icon: a button 80 wide places it at x 24.
        if (m_topIcon)
            at = QPoint((item.width() - 32) / 2, 0);
        else if (m_iconAboveCaption) {
            size = IconAboveCaptionSize();
            at = QPoint((item.width() - size) / 2, 2);
        } else
            PlaceImage(item, caption, QSize(size, size), hasCaption, at);
        // The pixmap is requested for the screen's pixel ratio and drawn into a logical rectangle,
        // which keeps it sharp on scaled displays and stretches an icon that comes back smaller.
        QPixmap pm = m_icon[slot].pixmap(QSize(size, size), devicePixelRatioF(),
                                         m_disabled ? QIcon::Disabled : QIcon::Normal);
        p.drawPixmap(QRect(at, QSize(size, size)), pm);
    } else if (!m_bitmap[0].isNull()) {
        int slot = (useNormal && !m_bitmap[1].isNull()) ? 1 : 0;
        QPoint at;
        PlaceImage(item, caption, m_bitmap[slot].size(), hasCaption, at);
        p.drawPixmap(at, m_bitmap[slot]);
    }

    if (hasCaption) {
        if (m_pressed && !m_checkBoxMode)
            caption.translate(1, 1);
        // The disabled colour wins over hover and press.
        QColor textColor = m_disabled ? brl::ToQColor(brl::GetSysColor(brl::SysColor::ButtonShadow))
                           : (m_hover || m_pressed) ? brl::ToQColor(m_colors[BTNST_COLOR_FG_IN])
                                                    : brl::ToQColor(m_colors[BTNST_COLOR_FG_OUT]);
        p.setPen(textColor);
        p.setFont(font());
        const int shift = (m_pressed && !m_checkBoxMode) ? 1 : 0;
        if (m_iconAboveCaption) {
            p.drawText(CaptionBandBelowIcon().translated(shift, shift),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, text());
        } else if (m_topIcon) {
            QRect band(0, 14, item.width(), item.height() - 14);
            // The band ends up starting at x 2, y 30.
            band.translate(2, 16);
            p.drawText(band, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic, text());
        } else {
            QRect measured = p.fontMetrics().boundingRect(caption, Qt::AlignHCenter | Qt::TextShowMnemonic, text());
            // Centres the measured text vertically: 16 pixels of text in a caption 30 high start 7
            // below its top.
            int top = caption.top() + (caption.height() - measured.height()) / 2;
            int x0 = hasImage ? 18 : 0;
            // A pressed caption was already moved down by translate, so shift is added to x alone.
            QRect band(x0 + shift, top, item.right() - x0, measured.height());
            p.drawText(band, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, text());
        }
    }

    // Drawn last so that nothing covers it. The insets leave three pixels free on each side of r.
    // A flat button shows it only on request.
    if (m_focused && (!m_isFlat || m_focusRectOnFlat)) {
        QPen dotted(Qt::black, 1, Qt::DotLine);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
}

namespace brl {

// Replaces the three background colours and leaves the text colours as they are. The button stores
// the values, so a changed theme or tone shows only after another call.
void ApplyButtonColors(CButtonST* button)
{
    if (!button)
        return;
    ColorRef face = GetThemeFaceColor();
    button->SetColor(CButtonST::BTNST_COLOR_BK_IN, GetColorTone() != 0 ? MakeRgb(255, 238, 194) : MakeRgb(194, 210, 238));
    button->SetColor(CButtonST::BTNST_COLOR_BK_OUT, face);
    button->SetColor(CButtonST::BTNST_COLOR_BK_FOCUS, AdjustColor15(face));
}

} // namespace brl
