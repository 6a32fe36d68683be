#include "features/thread_widgets/thread_summary_bar.h"

#include "features/thread_widgets/thread_glyphs.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr qreal kPadding = 10;
constexpr qreal kGlyphSize = 16;
constexpr qreal kSenderAvatar = 16;
constexpr qreal kDot = 6;
const QString kSeparator = u" : "_s;

QFont countFont() { return WidgetTheme::font(700, 12); }
QFont nameFont() { return WidgetTheme::font(700, 11); }
QFont previewFont() { return WidgetTheme::font(400, 11); }
QFont newFont() { return WidgetTheme::font(700, 10); }

// Left to right: glyph, count, avatar or a small gap, the line, and the unread marker.
struct BarGeometry
{
    QRectF glyph;
    QRectF count;
    QRectF avatar;
    QRectF line;
    QRectF dot;
    QRectF fresh;
};

qreal markerWidth()
{
    return 8 + kDot + 4 + QFontMetricsF(newFont()).horizontalAdvance(u"Mới"_s);
}

BarGeometry geometryOf(const ThreadSummaryBar::Face& face, const QRectF& box)
{
    BarGeometry g;
    qreal x = box.left() + kPadding;
    g.glyph = QRectF(x, box.top(), kGlyphSize, box.height());
    x += kGlyphSize + 4;
    const qreal countWidth = QFontMetricsF(countFont()).horizontalAdvance(face.count);
    g.count = QRectF(x, box.top(), countWidth, box.height());
    x += countWidth;
    if (face.showAvatar) {
        x += 8;
        g.avatar = QRectF(x, box.center().y() - kSenderAvatar / 2, kSenderAvatar, kSenderAvatar);
        x += kSenderAvatar;
    } else {
        x += 4;
    }
    const qreal right = box.right() - kPadding - (face.unread ? markerWidth() : 0);
    if (!face.name.isEmpty() || !face.preview.isEmpty()) {
        x += 6;
        g.line = QRectF(x, box.top(), qMax<qreal>(0, right - x), box.height());
    }
    if (face.unread) {
        const qreal start = g.line.isNull() ? x : g.line.right();
        g.dot = QRectF(start + 8, box.center().y() - kDot / 2, kDot, kDot);
        g.fresh = QRectF(g.dot.right() + 4, box.top(), QFontMetricsF(newFont()).horizontalAdvance(u"Mới"_s),
            box.height());
    }
    return g;
}

} // namespace

const QString ThreadSummaryBar::kToolTip = u"Mở cuộc thảo luận trong luồng"_s;

ThreadSummaryBar::Face ThreadSummaryBar::faceOf(const ThreadSummary& summary)
{
    Face face;
    face.count = QString::number(summary.replyCount) + u" phản hồi"_s;
    face.name = summary.latestReplySenderName.value_or(QString()).trimmed();
    face.preview = summary.latestReplyPreview.trimmed();
    face.showAvatar = summary.latestReplySenderAvatarUrl && !summary.latestReplySenderAvatarUrl->isEmpty();
    face.unread = summary.readState == ThreadReadState::unread;
    return face;
}

ThreadSummary ThreadSummaryBar::summaryOfRoot(const TimelineMessage& root)
{
    ThreadSummary summary;
    summary.rootEventId = root.eventId;
    summary.replyCount = root.threadReplyCount;
    summary.latestReplyAt = root.threadLatestReplyAt;
    summary.latestReplyIsMine = root.threadLatestReplyIsMine;
    const QString latest = root.threadLatestReply.value_or(QString()).trimmed();
    const qsizetype colon = latest.indexOf(u": "_s);
    if (colon > 0) {
        summary.latestReplySenderName = latest.left(colon);
        summary.latestReplyPreview = latest.mid(colon + 2);
    } else {
        summary.latestReplyPreview = latest;
    }
    summary.readState = summary.replyCount <= 0   ? ThreadReadState::empty
                        : root.threadLatestReplyIsMine ? ThreadReadState::ownLatestReply
                                                      : ThreadReadState::read;
    return summary;
}

QString ThreadSummaryBar::accessibleLabel(const ThreadSummary& summary)
{
    return u"Mở luồng thảo luận: "_s + QString::number(summary.replyCount) + u" phản hồi"_s;
}

qreal ThreadSummaryBar::naturalWidth(const ThreadSummary& summary)
{
    const Face face = faceOf(summary);
    qreal width = kPadding * 2 + kGlyphSize + 4 + QFontMetricsF(countFont()).horizontalAdvance(face.count);
    width += face.showAvatar ? 8 + kSenderAvatar : 4;
    if (!face.name.isEmpty() || !face.preview.isEmpty()) {
        width += 6 + QFontMetricsF(nameFont()).horizontalAdvance(face.name);
        if (!face.name.isEmpty() && !face.preview.isEmpty())
            width += QFontMetricsF(previewFont()).horizontalAdvance(kSeparator);
        width += QFontMetricsF(previewFont()).horizontalAdvance(face.preview);
    }
    if (face.unread)
        width += markerWidth();
    return std::ceil(width);
}

void ThreadSummaryBar::paint(QPainter& painter, const QRectF& box, const ThreadSummary& summary,
    const AppThemeData& theme, ListAvatarPainter* avatars, qreal devicePixelRatio)
{
    const Face face = faceOf(summary);
    const bool dark = theme.isDark();
    const QColor primary = AppColors::primaryOf(theme);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = box.adjusted(0.6, 0.6, -0.6, -0.6);
    if (face.unread) {
        QColor fill = primary;
        fill.setAlphaF(dark ? 0.22 : 0.12);
        painter.setBrush(fill);
        painter.setPen(QPen(primary, 1.2));
    } else {
        painter.setBrush(dark ? QColor(255, 255, 255, 10) : QColor(0xF8FAFC));
        painter.setPen(QPen(dark ? QColor(255, 255, 255, 28) : QColor(0xE2E8F0), 1));
    }
    painter.drawRoundedRect(frame, 10, 10);

    const BarGeometry g = geometryOf(face, box);
    drawIconGlyph(painter, g.glyph, threadglyph::forum, primary, int(kGlyphSize));
    painter.setFont(countFont());
    painter.setPen(primary);
    painter.drawText(g.count, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, face.count);
    if (!g.avatar.isNull()) {
        if (avatars)
            avatars->paint(painter, g.avatar, summary.latestReplySenderAvatarUrl,
                summary.latestReplySenderName.value_or(QString()), theme, devicePixelRatio);
    }
    if (!g.line.isNull() && g.line.width() > 0) {
        const QColor nameColor = dark ? QColor(0xE2E8F0) : QColor(0x334155);
        const QColor previewColor = dark ? QColor(0x94A3B8) : QColor(0x64748B);
        const QFontMetricsF nameMetrics(nameFont());
        const QFontMetricsF previewMetrics(previewFont());
        qreal x = g.line.left();
        qreal room = g.line.width();
        if (!face.name.isEmpty()) {
            const QString name = nameMetrics.elidedText(face.name, Qt::ElideRight, room);
            painter.setFont(nameFont());
            painter.setPen(nameColor);
            painter.drawText(QRectF(x, g.line.top(), room, g.line.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
            const qreal used = nameMetrics.horizontalAdvance(name);
            x += used;
            room -= used;
        }
        if (!face.preview.isEmpty() && room > 0) {
            const QString rest = (face.name.isEmpty() ? QString() : kSeparator) + face.preview;
            painter.setFont(previewFont());
            painter.setPen(previewColor);
            painter.drawText(QRectF(x, g.line.top(), room, g.line.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                previewMetrics.elidedText(rest, Qt::ElideRight, room));
        }
    }
    if (face.unread) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary);
        painter.drawEllipse(g.dot);
        painter.setFont(newFont());
        painter.setPen(primary);
        painter.drawText(g.fresh, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, u"Mới"_s);
    }
    painter.restore();
}

ThreadSummaryBar::ThreadSummaryBar(QWidget* parent) : QWidget(parent), avatars_(new ListAvatarPainter(this))
{
    setObjectName(u"thread_summary_bar"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(kToolTip);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(int(kHeight));
    connect(avatars_, &ListAvatarPainter::pictureArrived, this, qOverload<>(&QWidget::update));
    setSummary({});
}

ThreadSummaryBar::~ThreadSummaryBar() = default;

void ThreadSummaryBar::setSummary(const ThreadSummary& summary)
{
    summary_ = summary;
    setAccessibleName(accessibleLabel(summary));
    updateGeometry();
    update();
}

void ThreadSummaryBar::setDark(bool isDark)
{
    dark_ = isDark;
    update();
}

QSize ThreadSummaryBar::sizeHint() const
{
    return QSize(int(naturalWidth(summary_)), int(kHeight));
}

void ThreadSummaryBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    AppThemeData theme = WidgetTheme::of(this);
    if (dark_ && *dark_ != theme.isDark())
        theme = *dark_ ? AppTheme::dark() : AppTheme::light();
    paint(painter, QRectF(rect()), summary_, theme, avatars_, devicePixelRatioF());
}

void ThreadSummaryBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void ThreadSummaryBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zv
