// CNewToolBar: image sets, buttons and painting by the menu drawing mode.
#include "controls/ui/new_tool_bar.h"

#include "controls/menu_colors.h"
#include "controls/menu_themes.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/menu_icons.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <QAction>
#include <QPainter>
#include <QStyleOptionToolBar>

namespace {



QColor Qc(ColorRef c)
{
    return QColor(brl::RedOf(c), brl::GreenOf(c), brl::BlueOf(c));
}

// Drops the alpha, so comparisons against a key colour look at red, green and blue alone.
ColorRef Pixel(QRgb p)
{
    return brl::MakeRgb(qRed(p), qGreen(p), qBlue(p));
}

// Runs `rule` over the colour of each pixel and puts the pixel's old alpha back. Transparent
// pixels therefore stay transparent whatever colour the rule returns, which lets a masked picture
// be recoloured.
template <typename Rule>
QImage MapImage(const QImage& source, Rule rule)
{
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const ColorRef c = rule(Pixel(line[x]));
            line[x] = qRgba(brl::RedOf(c), brl::GreenOf(c), brl::BlueOf(c), qAlpha(line[x]));
        }
    }
    return out;
}

// Pixels of the key colour become transparent, as a bitmap mask would make them.
QImage Masked(const QImage& source, ColorRef key)
{
    // The result needs an alpha channel even when the source has none. The match is exact: a pixel
    // one step away from the key stays visible.
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (Pixel(line[x]) == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return out;
}

void VerticalGradient(QPainter& p, const QRect& r, ColorRef top, ColorRef bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Qc(top));
    g.setColorAt(1, Qc(bottom));
    p.fillRect(r, g);
}

// A one-pixel frame inside the rectangle, its bottom edge one pixel higher.
void InsideFrame(QPainter& p, const QRect& r, ColorRef color)
{
    p.save();
    p.setPen(Qc(color));
    p.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the given width and height. A 24x22
    // rectangle at 0,0 becomes 23x20 here and draws columns 0 to 23 and rows 0 to 20, leaving row
    // 21 free.
    p.drawRect(r.adjusted(0, 0, -1, -2));
    p.restore();
}

// Frame colour of hot, pressed and checked buttons in modes 8 to 11.
constexpr ColorRef kFrame2003 = 0x840204;

} // namespace

CNewToolBar::CNewToolBar(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
}

// Works in two stages: read the list and build the image sets, then replace the buttons. Each
// failure returns before clear(), so a bar that was already loaded keeps its buttons and pictures.
bool CNewToolBar::LoadToolBar(int resourceId)
{
    QSize cell;
    std::vector<std::pair<unsigned, int>> buttons;
    if (!ReadToolBarFile(resourceId, cell, buttons))
        return false;
    // Entries with command 0 are separators and have no cell in the strip, so they are left out of
    // the count.
    int count = 0;
    for (const auto& button : buttons)
        count += button.first != 0;
    if (count == 0)
        return false;

    // The strip as the resource bitmap: the pictures side by side on a key colour that its
    // top-left pixel carries, or the program folder's strip picture.
    const QString picture = QString::fromUtf8(
        brl::ToSystemPath(brl::JoinPath(brl::JoinPath(brl::ProgramFolder(), "toolbars"), std::to_string(resourceId) + ".png")));
    QImage strip(picture);
    if (strip.isNull()) {
        // Without a strip picture one is drawn from the run-time icons. Areas no icon covers keep
        // the fill colour, which LoadImages turns transparent.
        strip = QImage(cell.width() * count, cell.height(), QImage::Format_ARGB32);
        strip.fill(QColor(255, 0, 255));
        QPainter p(&strip);
        int i = 0;
        // Icons are square and centred in the cell. With 24x22 cells the side is 22, so the third
        // picture (i = 2) is drawn at x = 48 + 1 = 49, y = 0.
        const int side = std::min(cell.width(), cell.height());
        for (const auto& [command, icon] : buttons) {
            if (command == 0)
                continue;
            if (icon >= 0)
                p.drawPixmap(i * cell.width() + (cell.width() - side) / 2, (cell.height() - side) / 2,
                             brl::LoadIconPixmap(icon, side));
            // Advances for a command without an icon too; its cell stays blank and the later
            // pictures still line up with their buttons.
            ++i;
        }
    }
    if (!LoadImages(strip, cell, 0xFF000000))
        return false;

    clear();
    setIconSize(cell);
    // Counts commands and skips separators, in the same order as the strip. Entries 101, 0, 102
    // give images 0 and 1.
    int image = 0;
    for (const auto& [command, icon] : buttons) {
        if (command == 0) {
            addSeparator();
            continue;
        }
        auto* button = new CNewToolButton(this, image++);
        auto* action = new QAction(this);
        action->setData(static_cast<int>(command));
        button->setDefaultAction(action);
        // Button() finds the button by this name, so both must write the command the same way.
        button->setObjectName(QString::number(command));
        // The init-capture copies the command, since a structured binding cannot portably be
        // captured directly, and converts it to the signal's int.
        connect(action, &QAction::triggered, this, [this, command = static_cast<int>(command)] {
            emit commandTriggered(command);
        });
        addWidget(button);
    }
    return true;
}

bool CNewToolBar::LoadImages(const QImage& strip, QSize buttonSize, ColorRef transparent)
{
    // Checked before the old sets are cleared, so a refused strip changes nothing. The empty-size
    // test also protects the cutting loop, which would never advance with a width of 0.
    if (strip.isNull() || buttonSize.isEmpty() || strip.width() < buttonSize.width())
        return false;
    const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    const ColorRef key = transparent == 0xFF000000 ? Pixel(source.pixel(0, 0)) : transparent;
    const ColorRef tint = brl::DisabledIconTint();
    const QImage disabledStrip = MapImage(source, [tint](ColorRef c) { return brl::DisabledIconPixel(c, tint); });
    // The mapping may recolour the background as well, so the disabled strip's key is read again
    // after it instead of reusing `key`.
    const ColorRef disabledKey = Pixel(disabledStrip.pixel(0, 0));
    m_normal.clear();
    m_dimmed.clear();
    m_disabled.clear();
    // Cuts whole cells and ignores a narrower rest: a 100-pixel strip with 24-pixel cells gives
    // four images, at 0, 24, 48 and 72. The three sets grow together, so one index fits them all.
    for (int x = 0; x + buttonSize.width() <= source.width(); x += buttonSize.width()) {
        const QImage normal = Masked(source.copy(x, 0, buttonSize.width(), buttonSize.height()), key);
        m_normal.push_back(normal);
        // Made from the masked picture, whose transparent pixels MapImage preserves; no second
        // masking is needed.
        m_dimmed.push_back(MapImage(normal, brl::ShadedIconPixel));
        m_disabled.push_back(Masked(disabledStrip.copy(x, 0, buttonSize.width(), buttonSize.height()), disabledKey));
    }
    return true;
}

ColorRef CNewToolBar::SetMaskColor(ColorRef color)
{
    const ColorRef previous = m_transparent;
    m_transparent = color;
    return previous;
}

QToolButton* CNewToolBar::Button(int command) const
{
    return findChild<QToolButton*>(QString::number(command), Qt::FindDirectChildrenOnly);
}

// The order of the tests is the priority: disabled paints nothing, an open menu beats hot, and in
// modes 8 to 11 hot beats checked, so a checked button under the mouse looks hot.
void CNewToolBar::PaintButtonBackground(QPainter& painter, const QRect& rect, unsigned state, int mode)
{
    using namespace brl;
    if (state & kDisabled)
        return;
    const bool hot = state & kHot;
    const bool pressed = state & kSelected;
    if (mode >= 8 && mode <= 11) {
        if (state & kMenuOpen) {
            VerticalGradient(painter, rect,
                             MixColors86(Darken(10, GetMenuSysColor(MenuSysColor::Window)),
                                         GetMenuSysColor(MenuSysColor::MenuBar)),
                             Get2003BaseColor());
            InsideFrame(painter, rect, Darken(128, GetMenuColor()));
        } else if (hot && pressed) {
            // The fill stops one row early to end on the same row as the bottom edge of
            // InsideFrame; a full-height fill would show below the frame.
            VerticalGradient(painter, rect.adjusted(0, 0, 0, -1), 0x6B97F2, 0xA3CAF9);
            InsideFrame(painter, rect, kFrame2003);
        } else if (hot) {
            VerticalGradient(painter, rect.adjusted(0, 0, 0, -1), 0xDBEFFA, 0x97D4FF);
            InsideFrame(painter, rect, kFrame2003);
        } else if (state & kChecked) {
            painter.fillRect(rect.adjusted(0, 0, 0, -1), Qc(0xC2EEFF));
            InsideFrame(painter, rect, kFrame2003);
        }
        return;
    }
    // Modes 2 and 3 (and the rest, which never occur here, as they).
    if (state & kMenuOpen) {
        painter.fillRect(rect, Qc(MixColors86(GetMenuColor(), GetMenuSysColor(MenuSysColor::Window))));
        InsideFrame(painter, rect, Darken(128, GetMenuColor()));
    } else if (hot || (state & kChecked)) {
        // Hot, pressed and checked share this background. A pressed button differs through
        // PaintButton, which then leaves out the raised picture.
        painter.fillRect(rect, Qc(GetSelectionColor()));
        painter.save();
        painter.setPen(Qc(GetMenuSysColor(MenuSysColor::Highlight)));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void CNewToolBar::PaintButton(QPainter& painter, const QRect& rect, int imageIndex, unsigned state, int mode) const
{
    PaintButtonBackground(painter, rect, state, mode);
    // An index outside the sets leaves a button with its background alone.
    if (imageIndex < 0 || imageIndex >= ImageCount())
        return;
    const bool hot = state & kHot;
    // Disabled wins over hot. A button that is not hot shows the dimmed picture, even when
    // checked.
    const QImage& image = (state & kDisabled) ? m_disabled[static_cast<std::size_t>(imageIndex)]
                          : hot ? m_normal[static_cast<std::size_t>(imageIndex)]
                                : m_dimmed[static_cast<std::size_t>(imageIndex)];
    QPoint at(rect.x() + (rect.width() - image.width()) / 2, rect.y() + (rect.height() - image.height()) / 2);
    if ((mode == 2 || mode == 3) && hot && !(state & kSelected) && !(state & kDisabled)) {
        // The raised look: a shadow of the picture, the picture one pixel up and left.
        QImage shadow = image;
        const QColor dim = Qc(brl::Dim70(brl::GetSelectionColor()));
        // scanLine detaches the shared copy, so the stored image is not changed. Each pixel with
        // some alpha becomes fully opaque, giving a flat silhouette.
        for (int y = 0; y < shadow.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
            for (int x = 0; x < shadow.width(); ++x)
                if (qAlpha(line[x]))
                    line[x] = qRgba(dim.red(), dim.green(), dim.blue(), 255);
        }
        // The shadow goes first so that the picture covers it. A 24x22 image in a 30x28 button at
        // 0,0 centres at 3,3; its shadow lands at 4,4 and the picture at 2,2.
        painter.drawImage(at + QPoint(1, 1), shadow);
        at -= QPoint(1, 1);
    }
    painter.drawImage(at, image);
}

void CNewToolBar::PaintBarBackground(QPainter& painter, const QRect& rect, int mode)
{
    using namespace brl;
    if (mode >= 8 && mode <= 11) {
        const ToolBarColors colors = GetToolBarColors();
        // The lower part takes the remainder, so an odd height leaves no gap: 23 rows split into
        // 11 and 12. Both gradients meet in c[1], which hides the seam.
        const int half = rect.height() / 2;
        VerticalGradient(painter, QRect(rect.x(), rect.y(), rect.width(), half), colors.c[0], colors.c[1]);
        VerticalGradient(painter, QRect(rect.x(), rect.y() + half, rect.width(), rect.height() - half), colors.c[1],
                         colors.c[2]);
        // The value -1 means that the colours have no bottom line.
        if (colors.c[3] != ColorRef(-1)) {
            painter.setPen(Qc(colors.c[3]));
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        }
        return;
    }
    if (mode == 2 || mode == 3) {
        painter.fillRect(rect, Qc(MixColors86(GetFaceColor(), GetMenuSysColor(MenuSysColor::Window))));
        return;
    }
    painter.fillRect(rect, Qc(GetMenuColor()));
}

void CNewToolBar::PaintSeparator(QPainter& painter, const QRect& rect, int mode)
{
    using namespace brl;
    ColorRef light, dark;
    if (mode == 2 || mode == 3) {
        // Equal colours ask for a single line; the comparison further down then skips the second
        // one.
        light = dark = Darken(40, GetMenuColor());
    } else if (mode == 6 || mode == 7) {
        light = dark = Lighten(150, GetMenuSysColor(MenuSysColor::BtnShadow));
    } else {
        light = Lighten(140, Get2003BaseColor());
        dark = Darken(40, Get2003BaseColor());
    }
    // For a rectangle at x = 40 and 6 wide the dark line is at 43 and the light one at 44. Both
    // stop three pixels short of the top and bottom.
    const int x = rect.x() + rect.width() / 2;
    painter.setPen(Qc(dark));
    painter.drawLine(x, rect.top() + 3, x, rect.bottom() - 3);
    if (light != dark) {
        painter.setPen(Qc(light));
        painter.drawLine(x + 1, rect.top() + 3, x + 1, rect.bottom() - 3);
    }
}

// Replaces the tool bar's own painting without calling the base class. The mode is read once per
// paint, so background and separators agree; the buttons are child widgets and paint themselves.
void CNewToolBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int mode = brl::CurrentMenuThemeId();
    PaintBarBackground(painter, rect(), mode);
    for (QAction* action : actions()) {
        if (!action->isSeparator() || !action->isVisible())
            continue;
        PaintSeparator(painter, actionGeometry(action), mode);
    }
}

// The bar is also the Qt parent and deletes the button, so m_bar must not be null and the button
// must not outlive it.
CNewToolButton::CNewToolButton(CNewToolBar* bar, int imageIndex) : QToolButton(bar), m_bar(bar), m_imageIndex(imageIndex)
{
    setAutoRaise(true);
    // Makes Qt repaint the button when the mouse enters or leaves, which PaintState needs for the
    // hot look to follow the mouse.
    setAttribute(Qt::WA_Hover);
}

unsigned CNewToolButton::PaintState() const
{
    unsigned state = 0;
    if (isChecked())
        state |= CNewToolBar::kChecked;
    // A disabled button keeps at most its checked bit; mouse and press are not looked at.
    if (!isEnabled())
        return state | CNewToolBar::kDisabled;
    const bool inside = underMouse();
    // A checked button pressed under the mouse gives 0x1 | 0x4 | 0x8 = 0xD. One that is down
    // without the mouse over it, for example held by the space key, counts as hot but not pressed.
    if (inside)
        state |= isDown() ? CNewToolBar::kHot | CNewToolBar::kSelected : CNewToolBar::kHot;
    else if (isDown())
        state |= CNewToolBar::kHot;
    return state;
}

void CNewToolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The theme is asked for at each paint, so a changed drawing mode appears with the next
    // repaint.
    m_bar->PaintButton(painter, rect(), m_imageIndex, PaintState(), brl::CurrentMenuThemeId());
}
