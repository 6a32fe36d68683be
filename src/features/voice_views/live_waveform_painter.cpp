#include "features/voice_views/live_waveform_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv {

std::vector<WaveformBar> LiveWaveformPainter::bars(qreal width, qreal height, const std::vector<double>& values,
    bool dimmed, qreal phase)
{
    std::vector<WaveformBar> out;
    const int slotCount = int(std::floor(width / kSlot));
    if (slotCount <= 0)
        return out;
    if (values.empty()) {
        for (int i = 0; i < slotCount; ++i) {
            const qreal h = std::abs(std::sin(i / 4.0 + 2 * std::numbers::pi * phase)) * 5 + 4;
            out.push_back({QRectF(kSlot * i, (height - h) / 2, kBarWidth, h), 0.22});
        }
        return out;
    }
    const size_t kept = std::min(values.size(), size_t(slotCount));
    const auto first = values.end() - std::ptrdiff_t(kept);
    const int m = int(kept);
    for (int i = 0; i < m; ++i) {
        const double value = std::clamp(first[i], 0.04, 1.0);
        const qreal h = std::clamp(value * (height - 6), 4.0, std::max(4.0, height - 4));
        const qreal opacity = dimmed ? 0.25 : std::clamp(0.35 + 0.65 * i / m, 0.2, 1.0);
        out.push_back({QRectF(width - kSlot * m + kSlot * i, (height - h) / 2, kBarWidth, h), opacity});
    }
    return out;
}

void LiveWaveformPainter::paint(QPainter& painter, const QRectF& box, const std::vector<double>& values,
    const QColor& accent, bool dimmed, qreal phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const WaveformBar& bar : bars(box.width(), box.height(), values, dimmed, phase)) {
        QColor color = accent;
        color.setAlphaF(float(accent.alphaF() * bar.opacity));
        painter.setBrush(color);
        painter.drawRoundedRect(bar.box.translated(box.topLeft()), kRadius, kRadius);
    }
    painter.restore();
}

} // namespace zv
