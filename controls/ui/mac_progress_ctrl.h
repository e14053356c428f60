// A progress bar painted as a shaded, bevelled bar derived from one base colour, with a
// moving-stripes mode for work without a measurable end.
#pragma once

#include "controls/progress_logic.h"

#include <QTimer>
#include <QWidget>

class CMacProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CMacProgressCtrl(QWidget* parent = nullptr);

    // Range, position and step, as the progress-control messages.
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const { lower = m_lower; upper = m_upper; }
    int SetPos(int pos);          // returns the previous position
    int GetPos() const { return m_pos; }
    int OffsetPos(int delta);     // returns the previous position
    int SetStep(int step);        // returns the previous step
    int StepIt();                 // returns the previous position
    void SetVertical(bool vertical) { m_vertical = vertical; update(); }
    void SetSmooth(bool smooth) { m_smooth = smooth; }

    // The base colour; the seven shades follow it.
    void SetColor(ColorRef color);
    ColorRef GetColor() const { return m_shades.base; }
    // The colour behind the bar.
    void SetBkColor(ColorRef color) { m_background = color; update(); }
    ColorRef GetBkColor() const { return m_background; }
    const brl::MacProgressShades& Shades() const { return m_shades; }

    void SetIndeterminate(bool on);
    bool IsIndeterminate() const { return m_indeterminate; }
    int StripeOffset() const { return m_stripeOffset; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Advance();

    ColorRef m_background;
    int m_stripeOffset = 0;
    bool m_indeterminate = false;
    bool m_vertical = false;
    bool m_smooth = false;
    brl::MacProgressShades m_shades;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    int m_step = 10;
    QTimer m_timer;
};
