#pragma once

#include <QColor>
#include <QRectF>

#include <vector>

class QPainter;

namespace zv {

// One bar of a waveform: its box and the opacity of its colour.
struct WaveformBar {
    QRectF box;
    qreal opacity = 1;
};

// The level bars of the recorder sheet, in a box of width x height: one slot every 6 px, the newest value at the
// right and older ones fading to the left; faint and uniform when `dimmed`; without values a low idle ripple that
// moves with `phase` (0..1).
class LiveWaveformPainter
{
public:
    static constexpr qreal kSlot = 6;
    static constexpr qreal kBarWidth = 3.5;
    static constexpr qreal kRadius = 1.75;

    static std::vector<WaveformBar> bars(qreal width, qreal height, const std::vector<double>& values, bool dimmed,
        qreal phase);
    static void paint(QPainter& painter, const QRectF& box, const std::vector<double>& values, const QColor& accent,
        bool dimmed, qreal phase);
};

} // namespace zv
