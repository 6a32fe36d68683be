#include "features/voice_views/voice_player_face.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/icon_glyph.h"
#include "features/voice_views/voice_glyphs.h"
#include "features/voice_views/voice_view_format.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr qreal kGap = 6;
constexpr qreal kCaptionHeight = 18;
constexpr qreal kLinkHeight = 22;
constexpr qreal kSpeedWidth = 44;
const QColor kAmber(0xF59E0B);

QFont transcriptFont(bool italic)
{
    QFont font = WidgetTheme::font(400, 13);
    font.setItalic(italic);
    return font;
}

// The text the transcript box holds, and whether it is the italic waiting line.
std::pair<QString, bool> boxText(const VoicePlayerFaceState& state)
{
    if (state.transcribing && !state.transcript)
        return {u"AI đang nghe và chép văn bản..."_s, true};
    return {state.transcript.value_or(QString()), false};
}

bool showsBox(const VoicePlayerFaceState& state)
{
    return state.transcriptShown && (state.transcript || state.transcribing);
}

} // namespace

VoicePlayerFace::Geometry VoicePlayerFace::layout(const VoicePlayerFaceState& state, qreal width)
{
    Geometry g;
    g.playButton = QRectF(0, 0, kButton, kButton);
    g.speed = QRectF(width - kSpeedWidth, (kButton - 24) / 2.0, kSpeedWidth, 24);
    g.waveform = QRectF(kButton + 10, (kButton - kWaveformHeight) / 2.0,
        std::max<qreal>(0, g.speed.left() - 8 - (kButton + 10)), kWaveformHeight);
    g.caption = QRectF(g.waveform.left(), kButton + 2, width - g.waveform.left(), kCaptionHeight);
    g.link = QRectF(0, g.caption.bottom() + kGap, width, kLinkHeight);
    qreal bottom = g.link.bottom();
    if (showsBox(state)) {
        const auto [text, italic] = boxText(state);
        const qreal textWidth = width - 2 * kTranscriptPadding - (italic ? 22 : 0);
        const QFontMetricsF metrics(transcriptFont(italic));
        const qreal textHeight = metrics.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, text).height();
        g.transcriptBox = QRectF(0, bottom + kGap, width, std::max<qreal>(20, textHeight) + 2 * kTranscriptPadding);
        bottom = g.transcriptBox.bottom();
    }
    g.bounds = QRectF(0, 0, width, bottom);
    return g;
}

double VoicePlayerFace::progress(qint64 positionMs, qint64 durationMs)
{
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

QString VoicePlayerFace::speedLabel(double speed)
{
    if (speed == 1.0)
        return u"1x"_s;
    return QString::number(speed, 'f', 1) + u"x"_s;
}

QString VoicePlayerFace::timeText(const VoicePlayerFaceState& state)
{
    if (state.playing || state.positionMs > 0)
        return formatVoiceClock(state.positionMs);
    return state.durationMs > 0 ? formatVoiceClock(state.durationMs) : u"00:00"_s;
}

QString VoicePlayerFace::linkText(const VoicePlayerFaceState& state)
{
    if (state.transcribing)
        return u"Đang chép văn bản..."_s;
    if (!state.transcript)
        return u"Chuyển thành chữ"_s;
    return state.transcriptShown ? u"Ẩn văn bản"_s : u"Hiện văn bản"_s;
}

std::vector<VoicePlayerFace::Bar> VoicePlayerFace::waveformBars(const std::vector<double>& values, qreal width,
    double progress)
{
    std::vector<Bar> bars;
    const int n = int(values.size());
    if (n == 0 || width <= 0)
        return bars;
    const qreal b = std::clamp((width - (n - 1) * 2.0) / n, 1.8, 5.5);
    const qreal gap = n == 1 ? 2.0 : (width - b * n) / (n - 1);
    const qreal maxHeight = kWaveformHeight - 4;
    for (int i = 0; i < n; ++i) {
        const qreal x = i * (b + gap);
        const qreal h = std::clamp(std::clamp(values[size_t(i)], 0.05, 1.0) * maxHeight, 4.0, maxHeight);
        bars.push_back({QRectF(x, (kWaveformHeight - h) / 2, b, h), (x + b / 2) / width <= progress});
    }
    return bars;
}

QColor VoicePlayerFace::accent(const AppThemeData& theme, bool isMe)
{
    if (!theme.isDark())
        return AppColors::primaryOf(theme);
    return isMe ? QColor(0x60A5FA) : QColor(0x38BDF8);
}

QColor VoicePlayerFace::unplayed(const AppThemeData& theme)
{
    return theme.isDark() ? QColor(255, 255, 255, 61) : QColor(0xCBD5E1);
}

void VoicePlayerFace::paint(QPainter& painter, const QPointF& origin, qreal width, const VoicePlayerFaceState& state,
    const AppThemeData& theme)
{
    const Geometry g = layout(state, width);
    const QColor accentColor = accent(theme, state.isMe);
    const QColor muted = theme.mutedText;
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);

    // The play button.
    painter.setPen(Qt::NoPen);
    painter.setBrush(state.error ? kAmber : accentColor);
    painter.drawEllipse(g.playButton);
    if (state.loading) {
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(g.playButton.adjusted(13, 13, -13, -13), 90 * 16, -270 * 16);
    } else {
        const char16_t icon = state.error ? voiceglyph::replay : state.playing ? voiceglyph::pause : voiceglyph::play;
        drawIconGlyph(painter, g.playButton, icon, Qt::white, 24);
    }

    // The bars.
    painter.setPen(Qt::NoPen);
    const double played = progress(state.positionMs, state.durationMs);
    for (const Bar& bar : waveformBars(state.waveform, g.waveform.width(), played)) {
        painter.setBrush(bar.played ? accentColor : unplayed(theme));
        const qreal radius = bar.box.width() / 2;
        painter.drawRoundedRect(bar.box.translated(g.waveform.topLeft()), radius, radius);
    }

    // The speed label in its small frame.
    painter.setPen(QPen(theme.isDark() ? QColor(255, 255, 255, 50) : QColor(0, 0, 0, 30), 1));
    painter.setBrush(theme.isDark() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 8));
    painter.drawRoundedRect(g.speed.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(theme.text);
    painter.setFont(WidgetTheme::font(600, 11.5));
    painter.drawText(g.speed, Qt::AlignCenter, speedLabel(state.speed));

    // The caption row.
    painter.setFont(WidgetTheme::font(400, 11.5));
    if (state.error) {
        drawIconGlyph(painter, QRectF(g.caption.left(), g.caption.top(), 16, g.caption.height()),
            voiceglyph::errorOutline, kAmber, 14);
        const QString retry = u"Thử lại"_s;
        const QFontMetricsF metrics(painter.font());
        const qreal retryWidth = metrics.horizontalAdvance(retry) + 2;
        const QRectF text(g.caption.left() + 20, g.caption.top(), g.caption.width() - 26 - retryWidth,
            g.caption.height());
        painter.setPen(kAmber);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
            metrics.elidedText(*state.error, Qt::ElideRight, text.width()));
        painter.setPen(accentColor);
        painter.drawText(g.caption, Qt::AlignVCenter | Qt::AlignRight, retry);
    } else {
        drawIconGlyph(painter, QRectF(g.caption.left(), g.caption.top(), 16, g.caption.height()), voiceglyph::mic,
            muted, 14);
        painter.setPen(muted);
        painter.drawText(g.caption.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, u"Tin nhắn thoại"_s);
        painter.drawText(g.caption.adjusted(0, 0, -(width - g.speed.right()), 0), Qt::AlignVCenter | Qt::AlignRight,
            timeText(state));
    }

    // The transcription link.
    const QRectF linkIcon(g.link.left(), g.link.top(), 18, g.link.height());
    if (state.transcribing) {
        painter.setPen(QPen(accentColor, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(linkIcon.adjusted(3, 5, -3, -5), 90 * 16, -270 * 16);
    } else {
        drawIconGlyph(painter, linkIcon, voiceglyph::subtitles, accentColor, 16);
    }
    painter.setPen(accentColor);
    painter.setFont(WidgetTheme::font(600, 12));
    painter.drawText(g.link.adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, linkText(state));

    // The transcript box.
    if (showsBox(state)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.isDark() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 9));
        painter.drawRoundedRect(g.transcriptBox, 10, 10);
        const auto [text, italic] = boxText(state);
        const qreal pad = kTranscriptPadding;
        QRectF inner = g.transcriptBox.adjusted(pad, pad, -pad, -pad);
        if (italic) {
            painter.setPen(QPen(accentColor, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(QRectF(inner.left(), inner.top() + 3, 14, 14), 90 * 16, -270 * 16);
            inner.adjust(22, 0, 0, 0);
        }
        if (italic || state.paintsTranscriptText) {
            painter.setPen(italic ? muted : theme.text);
            painter.setFont(transcriptFont(italic));
            painter.drawText(inner, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    painter.restore();
}

} // namespace zv
