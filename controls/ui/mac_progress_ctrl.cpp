// Painting of the shaded progress bar.
#include "controls/ui/mac_progress_ctrl.h"

#include "controls/ui/ui_support.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Paints a bevelled bar whose filled length follows the position within the range, or moving
// diagonal stripes when no end is known. The setters store state and ask for a repaint, and
// paintEvent draws from that state alone. The stripes run on a single-shot timer: SetIndeterminate
// starts it, and Advance moves the offset, repaints and arms it again while the mode is on.
constexpr int kStripeTimerMs = 25;
constexpr int kStripePeriod = 20;

// Lines are drawn from the first point up to, not including, the second.
void Line(QPainter& p, int x1, int y1, int x2, int y2)
{
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    // The longer axis gives the number of pixels n, and scaling by (n - 1) / n drops the last one,
    // since drawLine paints its end point too. From x = 2 to x = 10, n is 8 and the line ends at
    // 9.
    const int n = std::max(std::abs(dx), std::abs(dy));
    if (n == 0)
        return;
    const double f = static_cast<double>(n - 1) / n;
    p.drawLine(x1, y1, x1 + static_cast<int>(std::lround(dx * f)), y1 + static_cast<int>(std::lround(dy * f)));
}

void Polyline(QPainter& p, std::initializer_list<QPoint> points)
{
    const QPoint* prev = nullptr;
    for (const QPoint& pt : points) {
        if (prev) {
            // Inner corners are painted by the next segment; only the last point stays empty.
            int dx = (pt.x() > prev->x()) - (pt.x() < prev->x());
            int dy = (pt.y() > prev->y()) - (pt.y() < prev->y());
            QPoint end(pt.x() - dx, pt.y() - dy);
            // A one-pixel segment shrinks to its own start and is drawn as a point. The pull-back
            // by one pixel per axis fits the horizontal and vertical segments used here.
            if (end != *prev || (dx == 0 && dy == 0))
                p.drawLine(*prev, end);
            else
                p.drawPoint(*prev);
        }
        prev = &pt;
    }
}

void Pixel(QPainter& p, int x, int y)
{
    p.drawPoint(x, y);
}

} // namespace

CMacProgressCtrl::CMacProgressCtrl(QWidget* parent) : QWidget(parent)
{
    m_background = brl::GetSysColor(brl::SysColor::ButtonFace);
    SetColor(brl::GetSysColor(brl::SysColor::Highlight));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CMacProgressCtrl::Advance);
    // Qt no longer clears the widget before painting, so paintEvent must fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMacProgressCtrl::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    update();
}

int CMacProgressCtrl::SetPos(int pos)
{
    int old = m_pos;
    // std::clamp needs its bounds in order, so a range given upside down is sorted first.
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    if (old != m_pos)
        update();
    return old;
}

int CMacProgressCtrl::OffsetPos(int delta)
{
    return SetPos(m_pos + delta);
}

int CMacProgressCtrl::SetStep(int step)
{
    int old = m_step;
    m_step = step;
    return old;
}

int CMacProgressCtrl::StepIt()
{
    int old = m_pos;
    // With range 0 to 100 and step 10, position 95 gives 105 and wraps to 5, while 90 gives
    // exactly 100 and stays there.
    int next = m_pos + m_step;
    // The progress control wraps round at the end of its range.
    if (next > m_upper)
        next = m_lower + (next - m_upper);
    // SetPos clamps what the single wrap leaves outside, such as a step longer than the range or a
    // negative step below the lower end.
    SetPos(next);
    return old;
}

void CMacProgressCtrl::SetColor(ColorRef color)
{
    m_shades = brl::MakeMacProgressShades(color, brl::GetSysColor(brl::SysColor::DarkShadow),
                                          brl::GetSysColor(brl::SysColor::ButtonShadow));
    update();
}

void CMacProgressCtrl::SetIndeterminate(bool on)
{
    m_indeterminate = on;
    if (on) {
        m_stripeOffset = 0;
        update();
        m_timer.start(kStripeTimerMs);
    } else {
        m_timer.stop();
        update();
    }
}

void CMacProgressCtrl::Advance()
{
    // The offset runs from 0 to 19; after 20 ticks the pattern has moved one full period and joins
    // up without a jump.
    m_stripeOffset = (m_stripeOffset + 1) % kStripePeriod;
    repaint();
    if (m_indeterminate)
        m_timer.start(kStripeTimerMs);
}

void CMacProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), brl::ToQColor(m_background));

    // A vertical bar is the horizontal one drawn along the other axis, growing upwards.
    const int length = m_vertical ? h : w;
    const int across = m_vertical ? w : h;
    // Maps (x, y) to (y, h - x), so x = 0 lies at the bottom edge and the drawing below needs no
    // vertical case of its own.
    if (m_vertical)
        p.setTransform(QTransform(0, -1, 1, 0, 0, h));

    int extent = m_indeterminate ? length : brl::ProgressBarExtent(m_pos, m_lower, m_upper, length);
    const int L = 0, T = 0, R = extent, B = across;
    if (R <= L)
        return;
    p.fillRect(QRect(L, T, R - L, B - T), brl::ToQColor(m_shades.light3));
    auto pen = [&p](ColorRef c) { p.setPen(brl::ToQColor(c)); };

    // The bevel uses rows up to B - 5, which a bar this thin lacks, so it gets a plain outline.
    if (m_vertical && across < 4) {
        p.setBrush(brl::ToQColor(m_shades.base));
        pen(m_shades.dark1);
        p.drawRect(QRect(L, T, R - L - 1, B - T - 1));
        return;
    }

    if (m_indeterminate) {
        const int H = B - T + 1;
        // A 200-pixel bar gets 12 stripes: ten periods plus two, as the first starts left of the
        // bar.
        const int stripes = (R - L) / kStripePeriod + 2;
        int x = L + m_stripeOffset + H - kStripePeriod;
        p.setClipRect(QRect(L, T, R - L, B - T));
        for (int i = 0; i < stripes; ++i, x += kStripePeriod) {
            // Shades mirror around column 5, which keeps the light3 fill, as does the rest of the
            // 20-pixel period.
            const std::pair<int, ColorRef> lines[] = {
                {0, m_shades.dark2}, {1, m_shades.dark1}, {9, m_shades.dark1}, {2, m_shades.base},
                {8, m_shades.base},  {3, m_shades.light1}, {7, m_shades.light1}, {4, m_shades.light2},
                {6, m_shades.light2},
            };
            for (const auto& [k, colour] : lines) {
                pen(colour);
                Line(p, x + k + 1 - H, T, x + k, B);
            }
        }
        // The closing edge lines lie at R and R + 1, outside the stripe clip.
        p.setClipping(false);
    }

    // The bevel goes from light to dark, so on a low bar the darker outer lines cover the inner
    // ones.
    pen(m_shades.light1);
    Line(p, L + 2, B - 4, R - 2, B - 4);
    Line(p, L + 2, T + 2, R - 2, T + 2);
    Pixel(p, L + 1, B - 3);
    Pixel(p, L + 1, T + 1);

    pen(m_shades.light2);
    Polyline(p, {QPoint(L + 2, B - 5), QPoint(R - 3, B - 5), QPoint(R - 3, T + 3), QPoint(L + 1, T + 3)});
    Pixel(p, L + 1, B - 4);
    Pixel(p, L + 1, T + 2);

    pen(m_shades.base);
    Polyline(p, {QPoint(L, B - 1), QPoint(L, T), QPoint(L + 2, T)});
    Pixel(p, L + 1, B - 2);
    Line(p, L + 2, B - 3, R - 2, B - 3);
    Line(p, L + 2, T + 1, R - 1, T + 1);

    pen(m_shades.dark1);
    Polyline(p, {QPoint(L + 2, B - 2), QPoint(R - 2, B - 2), QPoint(R - 2, T + 1)});
    Line(p, L + 2, T, R, T);
    Pixel(p, L + 1, B - 1);

    pen(m_shades.dark2);
    Polyline(p, {QPoint(L + 2, B - 1), QPoint(R - 1, B - 1), QPoint(R - 1, T)});

    pen(m_shades.edgeMiddle);
    Line(p, R, T, R, B);
    pen(m_shades.edgeLight);
    Line(p, R + 1, T, R + 1, B);
}
