#include "features/video_view/video_bubble_renderer.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/video_view/video_view_rules.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <vector>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace glyph {
constexpr char16_t movie = 0xe02c;
constexpr char16_t play = 0xe037;
constexpr char16_t pause = 0xe034;
constexpr char16_t volumeUp = 0xe050;
constexpr char16_t volumeOff = 0xe04f;
constexpr char16_t fullscreen = 0xe5d0;
constexpr char16_t share = 0xe80d;
constexpr char16_t download = 0xf090;
constexpr char16_t warning = 0xe002;
} // namespace glyph

constexpr qreal kCornerGap = 6;
constexpr qreal kCornerMargin = 8;
constexpr qreal kSeekHeight = 16;

QFont pixelFont(qreal size, int weight = 400, bool underline = false)
{
    QFont font;
    font.setPixelSize(int(size));
    font.setWeight(QFont::Weight(weight));
    font.setUnderline(underline);
    return font;
}

struct CornerButton
{
    VideoControl control;
    char16_t icon;
    QString toolTip;
    QRectF box;
};

// The corner buttons, right to left from the top-right corner of the frame.
std::vector<CornerButton> cornerButtons(const QRectF& frame, const VideoViewSnapshot& s)
{
    std::vector<CornerButton> buttons;
    if (s.initialized) {
        buttons.push_back({VideoControl::mute, s.muted ? glyph::volumeOff : glyph::volumeUp,
                           s.muted ? u"Bật âm thanh"_s : u"Tắt tiếng"_s, {}});
        buttons.push_back({VideoControl::fullscreen, glyph::fullscreen, u"Xem toàn màn hình"_s, {}});
    }
    buttons.push_back({VideoControl::share, glyph::share, u"Chia sẻ video"_s, {}});
    buttons.push_back({VideoControl::download, glyph::download, u"Tải video về máy"_s, {}});
    qreal right = frame.right() - kCornerMargin;
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        it->box = QRectF(right - VideoBubbleRenderer::kCornerButton, frame.top() + kCornerMargin,
                         VideoBubbleRenderer::kCornerButton, VideoBubbleRenderer::kCornerButton);
        right -= VideoBubbleRenderer::kCornerButton + kCornerGap;
    }
    return buttons;
}

QRectF playButtonRect(const QRectF& frame)
{
    const qreal d = VideoBubbleRenderer::kPlayButton;
    return QRectF(frame.center().x() - d / 2, frame.center().y() - d / 2, d, d);
}

// The error panel's pieces.
struct FailurePanel
{
    QRectF icon;
    QRectF headline;
    QRectF details;
    QRectF button;
};

FailurePanel failurePanel(const QRectF& frame, const VideoViewSnapshot& s)
{
    FailurePanel p;
    const qreal details = s.failureText ? 18 : 0;
    const qreal total = 28 + 6 + 20 + details + 10 + 32;
    qreal y = frame.center().y() - total / 2;
    p.icon = QRectF(frame.center().x() - 14, y, 28, 28);
    y += 28 + 6;
    p.headline = QRectF(frame.left() + 8, y, frame.width() - 16, 20);
    y += 20;
    if (s.failureText) {
        const qreal w = QFontMetricsF(pixelFont(11, 400, true)).horizontalAdvance(u"Chi tiết lỗi"_s) + 4;
        p.details = QRectF(frame.center().x() - w / 2, y, w, 18);
        y += 18;
    }
    y += 10;
    const qreal bw = QFontMetricsF(pixelFont(12.5, 600)).horizontalAdvance(u"Tải về máy để xem"_s) + 28 + 22;
    p.button = QRectF(frame.center().x() - bw / 2, y, bw, 32);
    return p;
}

struct ControlsBar
{
    QRectF seek;
    QRectF playPause;
    QRectF time;
    QRectF fullscreen;
};

ControlsBar controlsBar(const QRectF& frame)
{
    ControlsBar b;
    const qreal top = frame.bottom();
    b.seek = QRectF(frame.left() + 6, top + 2, frame.width() - 12, kSeekHeight);
    const qreal row = top + 2 + kSeekHeight;
    b.playPause = QRectF(frame.left() + 2, row, 26, 26);
    b.fullscreen = QRectF(frame.right() - 28, row, 26, 26);
    b.time = QRectF(b.playPause.right() + 6, row, b.fullscreen.left() - b.playPause.right() - 12, 26);
    return b;
}

void drawSpinner(QPainter& painter, const QPointF& centre, qreal radius, double phase)
{
    QPen pen(Qt::white, 3);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter.drawArc(box, int(-phase * 360 * 16), 270 * 16);
}

} // namespace

QSizeF VideoBubbleRenderer::sizeFor(const VideoViewSnapshot& snapshot, qreal available)
{
    const qreal width = VideoViewRules::frameWidth(int(available));
    const qreal height = std::round(width / snapshot.aspectRatio);
    const bool bar = snapshot.initialized && snapshot.controlsShown;
    return QSizeF(width, height + (bar ? kControlsBarHeight : 0));
}

QRectF VideoBubbleRenderer::frameRect(const VideoViewSnapshot& snapshot, const QSizeF& size)
{
    const bool bar = snapshot.initialized && snapshot.controlsShown;
    return QRectF(0, 0, size.width(), std::max<qreal>(0, size.height() - (bar ? kControlsBarHeight : 0)));
}

void VideoBubbleRenderer::paint(QPainter& painter, const QRectF& rect, const VideoViewSnapshot& s,
                                const AppThemeData& theme)
{
    const bool dark = theme.isDark();
    const QRectF frame = frameRect(s, rect.size()).translated(rect.topLeft());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath clip;
    clip.addRoundedRect(frame, kRadius, kRadius);
    painter.save();
    painter.setClipPath(clip);

    // 1. The frames, or the placeholder.
    if (s.initialized) {
        painter.fillRect(frame, Qt::black);
        if (!s.frame.isNull()) {
            QSizeF fitted = QSizeF(s.frame.size()).scaled(frame.size(), Qt::KeepAspectRatio);
            const QRectF target(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            painter.drawImage(target, s.frame);
        }
    } else {
        painter.fillRect(frame, dark ? QColor(0x1E293B) : QColor(0xE2E8F0));
        const QColor ink = dark ? QColor(0xCBD5E1) : QColor(0x475569);
        drawIconGlyph(painter, QRectF(frame.left() + 10, frame.top() + 8, 26, 26), glyph::movie, ink, 22);
        const QFont titleFont = pixelFont(13, 600);
        const QFont sizeFont = pixelFont(11);
        const qreal textWidth = frame.width() - 20;
        qreal y = frame.bottom() - 10;
        if (!s.sizeText.isEmpty()) {
            y -= QFontMetricsF(sizeFont).height();
            painter.setFont(sizeFont);
            painter.setPen(dark ? QColor(0x94A3B8) : QColor(0x64748B));
            painter.drawText(QRectF(frame.left() + 10, y, textWidth, QFontMetricsF(sizeFont).height()),
                             Qt::AlignLeft | Qt::AlignVCenter, s.sizeText);
            y -= 2;
        }
        y -= QFontMetricsF(titleFont).height();
        painter.setFont(titleFont);
        painter.setPen(dark ? QColor(0xF1F5F9) : QColor(0x0F172A));
        painter.drawText(QRectF(frame.left() + 10, y, textWidth, QFontMetricsF(titleFont).height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(titleFont).elidedText(s.title, Qt::ElideRight, textWidth));
    }

    // 2. Loading.
    if (s.loading) {
        painter.fillRect(frame, QColor(0, 0, 0, 150));
        drawSpinner(painter, QPointF(frame.center().x(), frame.center().y() - 12), 14, s.spinnerPhase);
        painter.setFont(pixelFont(12, 500));
        painter.setPen(Qt::white);
        painter.drawText(QRectF(frame.left() + 8, frame.center().y() + 10, frame.width() - 16, 20), Qt::AlignCenter,
                         QString::fromUtf8(VideoPlayback::kLoadingText));
    }

    // 3. The play button.
    if (!s.loading && !s.failed && (!s.initialized || !s.playing)) {
        const QRectF button = playButtonRect(frame);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 130));
        painter.drawEllipse(button);
        drawIconGlyph(painter, button, glyph::play, Qt::white, 34);
    }

    // 4. The error panel.
    if (s.failed) {
        painter.fillRect(frame, dark ? QColor(0x111827) : QColor(0x1F2937));
        const FailurePanel p = failurePanel(frame, s);
        drawIconGlyph(painter, p.icon, glyph::warning, QColor(0xFBBF24), 26);
        painter.setFont(pixelFont(13, 600));
        painter.setPen(Qt::white);
        painter.drawText(p.headline, Qt::AlignCenter, u"Không thể phát trực tiếp"_s);
        if (s.failureText) {
            painter.setFont(pixelFont(11, 400, true));
            painter.setPen(QColor(255, 255, 255, 190));
            painter.drawText(p.details, Qt::AlignCenter, u"Chi tiết lỗi"_s);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primaryOf(theme));
        painter.drawRoundedRect(p.button, 16, 16);
        drawIconGlyph(painter, QRectF(p.button.left() + 10, p.button.top() + 7, 18, 18), glyph::download, Qt::white, 16);
        painter.setFont(pixelFont(12.5, 600));
        painter.setPen(Qt::white);
        painter.drawText(p.button.adjusted(32, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, u"Tải về máy để xem"_s);
    }
    painter.restore();

    // 5. The corner buttons, above everything.
    for (const CornerButton& b : cornerButtons(frame, s)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 115));
        painter.drawEllipse(b.box);
        drawIconGlyph(painter, b.box, b.icon, Qt::white, 16);
    }

    // The controls bar under the frame.
    if (s.initialized && s.controlsShown) {
        const ControlsBar bar = controlsBar(frame);
        const QColor ink = AppColors::textPrimary(theme);
        const QColor accent = AppColors::primaryOf(theme);
        const double value = VideoViewRules::seekValue(s.positionMs, s.durationMs);
        const qreal mid = bar.seek.center().y();
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(255, 255, 255, 50) : QColor(0, 0, 0, 35));
        painter.drawRoundedRect(QRectF(bar.seek.left(), mid - 2, bar.seek.width(), 4), 2, 2);
        painter.setBrush(accent);
        painter.drawRoundedRect(QRectF(bar.seek.left(), mid - 2, bar.seek.width() * value, 4), 2, 2);
        painter.drawEllipse(QPointF(bar.seek.left() + bar.seek.width() * value, mid), 6, 6);
        drawIconGlyph(painter, bar.playPause, s.playing ? glyph::pause : glyph::play, ink, 22);
        painter.setFont(pixelFont(11.5));
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(bar.time, Qt::AlignLeft | Qt::AlignVCenter, VideoViewRules::timeText(s.positionMs, s.durationMs));
        drawIconGlyph(painter, bar.fullscreen, glyph::fullscreen, ink, 20);
    }
    painter.restore();
}

VideoHit VideoBubbleRenderer::hitTest(const QRectF& rect, const VideoViewSnapshot& s, const QPointF& point)
{
    const QRectF frame = frameRect(s, rect.size()).translated(rect.topLeft());
    for (const CornerButton& b : cornerButtons(frame, s))
        if (b.box.contains(point))
            return {b.control, b.box, b.toolTip};
    if (frame.contains(point)) {
        if (s.failed) {
            const FailurePanel p = failurePanel(frame, s);
            if (p.button.contains(point))
                return {VideoControl::failureDownload, p.button, {}};
            if (s.failureText && p.details.contains(point))
                return {VideoControl::failureDetails, p.details, *s.failureText};
            return {};
        }
        if (s.loading)
            return {};
        const QRectF play = playButtonRect(frame);
        if ((!s.initialized || !s.playing) && play.contains(point))
            return {VideoControl::play, play, {}};
        if (s.initialized)
            return {VideoControl::frame, frame, {}};
        return {};
    }
    if (s.initialized && s.controlsShown) {
        const ControlsBar bar = controlsBar(frame);
        if (bar.playPause.contains(point))
            return {VideoControl::barPlayPause, bar.playPause, {}};
        if (bar.fullscreen.contains(point))
            return {VideoControl::barFullscreen, bar.fullscreen, u"Xem toàn màn hình"_s};
        if (bar.seek.contains(point)) {
            VideoHit hit{VideoControl::seek, bar.seek, {}};
            hit.seekValue = std::clamp((point.x() - bar.seek.left()) / std::max<qreal>(1, bar.seek.width()), 0.0, 1.0);
            return hit;
        }
    }
    return {};
}

} // namespace zv
