// Tab painting, selection notification and the tab background.
#include "controls/ui/xp_tab_ctrl.h"

#include "controls/control_env.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/ui_support.h"
#include "platform/codec.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionTab>
#include <QStylePainter>

namespace {
// Holds the one handler shared by every tab control of the program. The function-local static is
// built at the first call, and the reference lets SetTabSwitchHandler assign through it while
// OnCurrentChanged reads it.
std::function<void(int)>& TabSwitchHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// These three values carry no alpha byte; QColor built from a QRgb ignores alpha and is opaque, so
// they can be handed to it as they stand.
constexpr QRgb kTabBorder = 0x919B9C;
constexpr QRgb kTabHotLine = 0xFFC83C;
constexpr QRgb kTabSelectedLine = 0xE68B2C;
} // namespace

// The tab row. Themed, it paints theme-like tabs (hot tab under the mouse, the selected
// one larger and drawn last) and keeps their text upright when the tabs are turned.
class XPTabBar : public QTabBar {
public:
    explicit XPTabBar(QWidget* parent) : QTabBar(parent)
    {
        setDrawBase(false);
        setExpanding(false);
        setMouseTracking(true);
        setUsesScrollButtons(true);
        setElideMode(Qt::ElideRight);
    }

    bool themed = true;
    bool textOffset = false;
    QSize fixedSize;
    // Shared with CXPTabCtrl: a tab's data holds its index into this list, which DrawTab looks up
    // when the tab has no icon of its own.
    QList<QIcon> images;

    // Asked anew at each paint and each icon decision, so a change of the theme state counts
    // without being stored here.
    bool ThemedNow() const { return themed && IsXPThemeActive(); }

protected:
    QSize tabSizeHint(int index) const override
    {
        // Fixed sizes are given as for a horizontal tab, so a side bar swaps them: 80 x 22 becomes
        // 22 wide and 80 high.
        if (fixedSize.isValid() && !fixedSize.isEmpty()) {
            bool vertical = shape() == RoundedWest || shape() == RoundedEast;
            return vertical ? fixedSize.transposed() : fixedSize;
        }
        QSize s = QTabBar::tabSizeHint(index);
        // Widens Qt's natural size by 8 pixels, or by 24 for a tab that has an icon set on the
        // bar, and keeps the height at 22 or more.
        return QSize(s.width() + (tabIcon(index).isNull() ? 8 : 24), std::max(s.height(), 22));
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        QTabBar::mouseMoveEvent(event);
        // tabAt gives -1 off the tabs, the same value m_hot has when no tab is hot. Repainting
        // only on a change keeps plain mouse movement from redrawing the whole row.
        int hot = tabAt(event->position().toPoint());
        if (hot != m_hot) {
            m_hot = hot;
            update();
        }
    }

    void leaveEvent(QEvent* event) override
    {
        QTabBar::leaveEvent(event);
        // No move event arrives once the mouse is outside, so the hot tab has to be cleared here
        // or it would stay lit.
        m_hot = -1;
        update();
    }

    void paintEvent(QPaintEvent* event) override
    {
        if (!ThemedNow()) {
            QTabBar::paintEvent(event);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < count(); ++i)
            if (i != currentIndex())
                DrawTab(p, i, false);
        // The selected tab is grown by 2 pixels over its neighbours, so it must be painted after
        // them to lie on top.
        if (currentIndex() >= 0)
            DrawTab(p, currentIndex(), true);
    }

private:
    // Works in two stages: the outline, fill and highlight line are drawn in a turned local frame
    // between save and restore, then icon and text are placed in the bar's own coordinates from
    // the same rectangle `r`.
    void DrawTab(QPainter& p, int index, bool selected)
    {
        QRect r = tabRect(index);
        const bool bottom = shape() == RoundedSouth || shape() == TriangularSouth;
        const bool west = shape() == RoundedWest;
        const bool east = shape() == RoundedEast;
        if (selected) {
            r.adjust(-2, -2, 2, 2);
            if (!bottom && !west && !east)
                r.setBottom(r.bottom() - 1);
        } else if (bottom) {
            // An unselected tab gives up 2 pixels on its outer edge, the bottom here and the top
            // for top tabs, so that it looks lower than the selected one. Side tabs keep their
            // full rectangle.
            r.setBottom(r.bottom() - 2);
        } else if (!west && !east) {
            r.setTop(r.top() + 2);
        }
        // The tab is drawn as a top tab in a local frame, then mirrored or turned.
        p.save();
        // In the local frame y 0 is the outer edge of the tab and y local.height() the edge toward
        // the pane. QTransform applies the last call to a point first, so the tab is mirrored or
        // turned about its corner and then moved into place.
        QTransform t;
        QRectF local(0, 0, r.width(), r.height());
        if (bottom) {
            // With y mirrored, local y 0 falls on bottom + 1 and local y height on the top of `r`,
            // which is where the pane lies for bottom tabs.
            t.translate(r.left(), r.bottom() + 1);
            t.scale(1, -1);
        } else if (west) {
            // Width and height change places because local x runs along the bar. The turn by -90
            // makes local x go upward from the bottom left corner and local y go right toward the
            // pane.
            local = QRectF(0, 0, r.height(), r.width());
            t.translate(r.left(), r.bottom() + 1);
            t.rotate(-90);
        } else if (east) {
            local = QRectF(0, 0, r.height(), r.width());
            // The turn by 90 starts at the top right corner: local x goes down and local y goes
            // left toward the pane.
            t.translate(r.right() + 1, r.top());
            t.rotate(90);
        } else {
            t.translate(r.left(), r.top());
        }
        p.setTransform(t);
        QPainterPath shapePath;
        // The path starts and ends at the foot and is never closed. The fill closes it by itself,
        // but no border line is drawn along the foot, so the tab stays open toward the pane.
        shapePath.moveTo(0, local.height());
        shapePath.lineTo(0, 3);
        shapePath.quadTo(0, 0, 3, 0);
        shapePath.lineTo(local.width() - 4, 0);
        shapePath.quadTo(local.width() - 1, 0, local.width() - 1, 3);
        shapePath.lineTo(local.width() - 1, local.height());
        QLinearGradient g(0, 0, 0, local.height());
        // The selected tab does not count as hot, so it keeps its own fill and line colour under
        // the mouse.
        const bool hot = index == m_hot && !selected;
        if (selected) {
            g.setColorAt(0, QColor(0xFCFCFE));
            g.setColorAt(1, QColor(0xF4F7F7));
        } else if (hot) {
            g.setColorAt(0, QColor(0xFFFFFF));
            g.setColorAt(1, QColor(0xE6EEF4));
        } else {
            g.setColorAt(0, QColor(0xFFFFFF));
            g.setColorAt(1, QColor(0xDCE2E8));
        }
        p.setBrush(g);
        p.setPen(QColor(kTabBorder));
        p.drawPath(shapePath);
        if (selected || hot) {
            p.setPen(QPen(QColor(selected ? kTabSelectedLine : kTabHotLine), 2));
            p.drawLine(QPointF(2, 1), QPointF(local.width() - 3, 1));
        }
        // Drops the turned frame; everything below uses the bar's coordinates again.
        p.restore();

        // Icon and text stay upright.
        QRect textRect = r.adjusted(6, 2, -2, 0);
        if (bottom)
            textRect.translate(-1, 0);
        QIcon icon = tabIcon(index);
        // While painting is themed, InsertItem stores only the image index in the tab data and
        // sets no icon, so the picture is found here. An index outside the list draws no picture.
        if (icon.isNull() && tabData(index).isValid()) {
            int image = tabData(index).toInt();
            if (image >= 0 && image < images.size())
                icon = images[image];
        }
        if (!icon.isNull()) {
            QSize is = iconSize();
            QPixmap pm = icon.pixmap(is);
            int y = r.top() + (r.height() - is.height()) / 2 - (selected ? 0 : 1);
            p.drawPixmap(textRect.left() + 2, y, pm);
            // The text begins 3 pixels right of the picture, which itself stands 2 pixels inside
            // the text rectangle.
            textRect.setLeft(textRect.left() + 2 + is.width() + 3);
        } else {
            textRect.setLeft(textRect.left() - 2);
        }
        // The text of the selected tab shifts 1 pixel toward the pane and that of the others 1
        // pixel away from it at the top; the signs turn round for bottom tabs. The text offset
        // option replaces both by 6 pixels down.
        int dy = textOffset ? 6 : (selected ? 1 : -1);
        if (bottom)
            dy = textOffset ? 6 : (selected ? -1 : 1);
        textRect.translate(0, dy);
        p.setPen(isTabEnabled(index) ? palette().color(QPalette::WindowText)
                                     : palette().color(QPalette::Disabled, QPalette::WindowText));
        p.setFont(font());
        QString text = fontMetrics().elidedText(tabText(index), Qt::ElideRight, textRect.width());
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    int m_hot = -1;
};

CXPTabCtrl::CXPTabCtrl(QWidget* parent, unsigned style) : QWidget(parent), m_bar(new XPTabBar(this))
{
    // The style is applied before the signal is connected, so setting up the bar cannot reach
    // OnCurrentChanged.
    SetTabStyle(style);
    connect(m_bar, &QTabBar::currentChanged, this, &CXPTabCtrl::OnCurrentChanged);
}

QTabBar* CXPTabCtrl::TabBar() const
{
    return m_bar;
}

void CXPTabCtrl::SetTabStyle(unsigned style)
{
    // Has to be stored first, because Orientation works from m_style, both here and in Relayout.
    m_style = style;
    switch (Orientation()) {
    case 1: m_bar->setShape(QTabBar::RoundedSouth); break;
    case 2: m_bar->setShape(QTabBar::RoundedWest); break;
    case 3: m_bar->setShape(QTabBar::RoundedEast); break;
    default: m_bar->setShape(QTabBar::RoundedNorth); break;
    }
    Relayout();
}

int CXPTabCtrl::Orientation() const
{
    // TCS_RIGHT and TCS_BOTTOM are the same bit, 0x0002, so the vertical bit decides its meaning:
    // 0x0082 is right (3), 0x0080 left (2), 0x0002 bottom (1).
    if (m_style & TCS_VERTICAL)
        return (m_style & TCS_RIGHT) ? 3 : 2;
    return (m_style & TCS_BOTTOM) ? 1 : 0;
}

void CXPTabCtrl::SetTabSwitchHandler(std::function<void(int)> handler)
{
    // Replaces the handler for all tab controls at once; an empty function turns the call off.
    TabSwitchHandler() = std::move(handler);
}

int CXPTabCtrl::InsertItem(int index, const std::string& text, int image)
{
    // Qt makes the first inserted tab current and signals it. The flag makes OnCurrentChanged
    // ignore that, as filling the control is no choice of the user.
    m_settingSelection = true;
    // Qt appends the tab when the index is out of range, so the place it reports is used from here
    // on and returned, not `index`.
    int at = m_bar->insertTab(index, brl::ToQString(text));
    if (image >= 0) {
        m_bar->setTabData(at, image);
        if (image < m_bar->images.size() && !IsThemedDrawing())
            m_bar->setTabIcon(at, m_bar->images[image]);
    }
    // An insertion before the selected tab moves its index, so the remembered one is read back
    // from the bar.
    m_previous = m_bar->currentIndex();
    m_settingSelection = false;
    Relayout();
    return at;
}

bool CXPTabCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= m_bar->count())
        return false;
    // Removing the selected tab makes Qt select another one. That change stays silent, and
    // m_previous is taken from the bar afterwards because the indexes may have moved.
    m_settingSelection = true;
    m_bar->removeTab(index);
    m_previous = m_bar->currentIndex();
    m_settingSelection = false;
    return true;
}

void CXPTabCtrl::DeleteAllItems()
{
    m_settingSelection = true;
    while (m_bar->count() > 0)
        m_bar->removeTab(0);
    m_previous = -1;
    m_settingSelection = false;
}

int CXPTabCtrl::GetItemCount() const
{
    return m_bar->count();
}

std::string CXPTabCtrl::GetItemText(int index) const
{
    return brl::FromQString(m_bar->tabText(index));
}

void CXPTabCtrl::SetItemText(int index, const std::string& text)
{
    m_bar->setTabText(index, brl::ToQString(text));
}

int CXPTabCtrl::GetCurSel() const
{
    return m_bar->currentIndex();
}

int CXPTabCtrl::SetCurSel(int index)
{
    // The selection before the call is the return value; an index out of range changes nothing and
    // gives -1.
    int old = m_bar->currentIndex();
    if (index < 0 || index >= m_bar->count())
        return -1;
    m_settingSelection = true;
    m_bar->setCurrentIndex(index);
    m_previous = index;
    m_settingSelection = false;
    return old;
}

void CXPTabCtrl::SetItemSize(const QSize& size)
{
    m_itemSize = size;
    // The bar's tabSizeHint reads this copy, while m_itemSize only answers ItemSize. The copy must
    // be in place before the layout is renewed below.
    m_bar->fixedSize = size;
    // Let the bar recompute its tab sizes.
    m_bar->setIconSize(m_bar->iconSize());
    m_bar->adjustSize();
    Relayout();
}

void CXPTabCtrl::SetImageList(const QList<QIcon>& images)
{
    m_bar->images = images;
    if (!images.isEmpty())
        m_bar->setIconSize(images.first().availableSizes().value(0, QSize(16, 16)));
    for (int i = 0; i < m_bar->count(); ++i) {
        QVariant image = m_bar->tabData(i);
        // Stored indexes that fit the new list become real icons only for unthemed painting, where
        // Qt draws the tabs. Themed painting looks the picture up in the list itself.
        if (image.isValid() && image.toInt() >= 0 && image.toInt() < images.size() && !IsThemedDrawing())
            m_bar->setTabIcon(i, images[image.toInt()]);
    }
    m_bar->update();
    Relayout();
}

int CXPTabCtrl::SetBitmapImages(int bitmapId)
{
    // Works only while there are no images; the list it builds has a single picture, so image
    // index 0 is the only one that fits it.
    if (!m_bar->images.isEmpty())
        return 0;
    SetImageList({brl::LoadIconResource(bitmapId, 16)});
    return 1;
}

QRect CXPTabCtrl::GetItemRect(int index) const
{
    QRect r = m_bar->tabRect(index);
    return r.translated(m_bar->pos());
}

int CXPTabCtrl::HitTest(const QPoint& point) const
{
    return m_bar->tabAt(point - m_bar->pos());
}

QRect CXPTabCtrl::DisplayRect() const
{
    // QRect's right and bottom are the last pixels inside, hence the steps of 1. In a control of
    // 300 x 200 with a top bar 24 high, the pane starts at y 24 and the 4 pixel margin leaves 4,
    // 28 to 295, 195.
    QRect r = rect();
    QRect bar = m_bar->geometry();
    switch (Orientation()) {
    case 1: r.setBottom(bar.top() - 1); break;
    case 2: r.setLeft(bar.right() + 1); break;
    case 3: r.setRight(bar.left() - 1); break;
    default: r.setTop(bar.bottom() + 1); break;
    }
    return r.adjusted(4, 4, -4, -4);
}

void CXPTabCtrl::InvalidateTab(int index)
{
    // The 2 pixels match the growth of the selected tab in DrawTab, whose rim would otherwise stay
    // behind on the neighbours.
    QRect r = GetItemRect(index).adjusted(-2, -2, 2, 2);
    if (parentWidget())
        parentWidget()->update(r.translated(pos()));
    update(r);
}

void CXPTabCtrl::SetTabToolTip(int index, const QString& tip)
{
    m_bar->setTabToolTip(index, tip);
}

void CXPTabCtrl::EnableThemedDrawing(bool on)
{
    m_bar->themed = on;
    // Run again with the same list because icons are set on the tabs only while painting is
    // unthemed; switching themed painting off needs them.
    SetImageList(m_bar->images);
    update();
}

bool CXPTabCtrl::IsThemedDrawing() const
{
    return m_bar->ThemedNow();
}

void CXPTabCtrl::SetTextOffset(bool on)
{
    m_bar->textOffset = on;
    m_bar->update();
}

void CXPTabCtrl::Relayout()
{
    // The bar gets the full length of its side and takes only its thickness from its size hint, so
    // this must run again whenever the style, tab sizes, images or the control's size change.
    QSize hint = m_bar->sizeHint();
    switch (Orientation()) {
    case 1: m_bar->setGeometry(0, height() - hint.height(), width(), hint.height()); break;
    case 2: m_bar->setGeometry(0, 0, hint.width(), height()); break;
    case 3: m_bar->setGeometry(width() - hint.width(), 0, hint.width(), height()); break;
    default: m_bar->setGeometry(0, 0, width(), hint.height()); break;
    }
    update();
}

QSize CXPTabCtrl::minimumSizeHint() const
{
    const QSize tabs = m_bar->sizeHint();
    // Leaves 20 pixels for the pane across from the bar and 4 along it. The base class hint counts
    // only when valid, which it is not without a layout.
    const bool beside = Orientation() == 2 || Orientation() == 3;
    QSize least = beside ? QSize(tabs.width() + 20, tabs.height() + 4) : QSize(tabs.width() + 4, tabs.height() + 20);
    if (const QSize own = QWidget::minimumSizeHint(); own.isValid())
        least = least.expandedTo(own);
    return least;
}

void CXPTabCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void CXPTabCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Takes back the margin of DisplayRect, but only 3 pixels at the right and bottom: drawRect
    // with a thin pen draws one pixel further, so the border lands on the last pixel of the
    // control.
    QRect pane = DisplayRect().adjusted(-4, -4, 3, 3);
    // The pane reaches under the tabs so the selected tab joins it.
    switch (Orientation()) {
    case 1: pane.setBottom(pane.bottom() + 3); break;
    case 2: pane.setLeft(pane.left() - 1); break;
    case 3: pane.setRight(pane.right() + 3); break;
    default: pane.setTop(pane.top() - 2); break;
    }
    if (IsThemedDrawing()) {
        p.setPen(QColor(kTabBorder));
        p.setBrush(QColor(0xFCFCFE));
        p.drawRect(pane);
    } else {
        QStyleOptionTabWidgetFrame option;
        option.initFrom(this);
        option.rect = pane;
        option.shape = m_bar->shape();
        option.tabBarSize = m_bar->size();
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &p, this);
    }
}

void CXPTabCtrl::OnCurrentChanged(int index)
{
    // Set while InsertItem, DeleteItem, DeleteAllItems or SetCurSel work on the bar; they update
    // m_previous themselves.
    if (m_settingSelection)
        return;
    const int previous = m_previous;
    // Stored before anything is emitted, so a receiver that changes the selection again finds the
    // new state.
    m_previous = index;
    const int id = brl::GetControlId(this);
    if (IsThemedDrawing()) {
        if (previous == index)
            return;
        if (previous >= 0)
            InvalidateTab(previous);
    }
    // With a message set, only parentMessage goes out; tabSwitched and the shared handler are both
    // left out.
    if (m_notifyMessage != -1) {
        emit parentMessage(m_notifyMessage, 0, 0);
        return;
    }
    emit tabSwitched(id);
    if (TabSwitchHandler())
        TabSwitchHandler()(id);
}

CTabBack::CTabBack(QWidget* parent) : QWidget(parent)
{
    // Tells Qt not to clear the widget before painting, so paintEvent must fill the whole exposed
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ColorRef CTabBack::BackgroundColor() const
{
    if (m_tabPage)
        return brl::IsMainThemeActive() ? 0xF4F7F7 : brl::GetSysColor(brl::SysColor::ButtonFace);
    return GetThemeFaceColor();
}

void CTabBack::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), brl::ToQColor(BackgroundColor()));
}
