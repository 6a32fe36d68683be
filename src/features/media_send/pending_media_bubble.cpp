#include "features/media_send/pending_media_bubble.h"

#include "features/media_send/media_send_glyphs.h"
#include "features/media_send/media_send_pictures.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kFailedRed(0xEF, 0x44, 0x44);
const QColor kFrameFill(0x47, 0x55, 0x69);
constexpr int kStatusLines = 2;

// The text within `lines` lines of `width`, the last line cut with an ellipsis when more would follow.
QString elideLines(const QString& text, const QFont& font, int width, int lines)
{
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList kept;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            const QFontMetrics metrics(font);
            kept << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        kept << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return kept.join(u'\n');
}

char16_t kindGlyph(MediaUploadKind kind)
{
    switch (kind) {
    case MediaUploadKind::image:
        return media_send_glyph::image;
    case MediaUploadKind::video:
        return media_send_glyph::videocam;
    case MediaUploadKind::audio:
        return media_send_glyph::musicNote;
    case MediaUploadKind::file:
        break;
    }
    return media_send_glyph::description;
}

QPushButton* compactButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(QFont::DemiBold, 12));
    button->setMinimumHeight(32);
    return button;
}

} // namespace

// -- frame --

PendingMediaFrame::PendingMediaFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"pending_media_frame"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PendingMediaFrame::setRatio(double ratio)
{
    ratio_ = ratio > 0 ? ratio : 1.33;
    updateGeometry();
    update();
}

void PendingMediaFrame::setPicture(QImage picture)
{
    picture_ = std::move(picture);
    update();
}

void PendingMediaFrame::setKind(MediaUploadKind kind)
{
    kind_ = kind;
    update();
}

void PendingMediaFrame::setVeiled(bool veiled)
{
    if (veiled_ == veiled)
        return;
    veiled_ = veiled;
    update();
}

int PendingMediaFrame::heightForWidth(int width) const
{
    return qBound(1, int(std::lround(width / ratio_)), kMaxHeight);
}

QSize PendingMediaFrame::sizeHint() const
{
    return QSize(PendingMediaBubble::kMaxWidth, heightForWidth(PendingMediaBubble::kMaxWidth));
}

void PendingMediaFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    const qreal radius = PendingMediaBubble::kRadius - 1;
    // Top corners rounded, bottom corners square.
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    QPainterPath bottom;
    bottom.addRect(QRectF(box.left(), box.center().y(), box.width(), box.height() / 2));
    path = path.united(bottom);
    painter.setClipPath(path);
    if (!picture_.isNull()) {
        drawPictureCropped(painter, box, picture_);
    } else {
        painter.fillRect(box, kFrameFill);
        QColor icon(Qt::white);
        icon.setAlphaF(0.85);
        drawIconGlyph(painter, box, kindGlyph(kind_), icon, 40);
    }
    if (veiled_)
        painter.fillRect(box, QColor(0, 0, 0, 64));
}

// -- bubble --

PendingMediaBubble::PendingMediaBubble(PendingMediaMessage message, std::function<void()> onRetry,
    std::function<void()> onCancel, std::optional<QByteArray> previewBytes, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), onRetry_(std::move(onRetry)), onCancel_(std::move(onCancel))
{
    setObjectName(u"pending_media_bubble_"_s + message_.job.id);
    setMaximumWidth(kMaxWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 4);
    column->setSpacing(0);
    buildFrame(previewBytes);
    buildStatusRow();
    buildActions();
    applyStatus();
    applyColors();
}

QSize PendingMediaBubble::sizeHint() const
{
    return QSize(kMaxWidth, heightForWidth(kMaxWidth));
}

void PendingMediaBubble::buildFrame(const std::optional<QByteArray>& previewBytes)
{
    frame_ = new PendingMediaFrame(this);
    frame_->setRatio(message_.safeAspectRatio());
    if (message_.job.kind == MediaUploadKind::image && previewBytes && !previewBytes->isEmpty())
        preview_ = decodePicture(*previewBytes, QSize(2 * kMaxWidth, 20 * kMaxWidth)).image;
    // A preview that does not decode leaves the kind icon.
    if (!preview_.isNull())
        frame_->setPicture(preview_);
    else
        buildKindIcon();
    layout()->addWidget(frame_);
}

void PendingMediaBubble::buildKindIcon()
{
    frame_->setKind(message_.job.kind);
}

void PendingMediaBubble::buildStatusRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 8, 10, 4);
    row->setSpacing(6);
    statusIcon_ = new GlyphWidget(media_send_glyph::schedule, 14, QColor(), this);
    row->addWidget(statusIcon_, 0, Qt::AlignTop);
    status_ = new QLabel(this);
    status_->setObjectName(u"pending_media_status"_s);
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(WidgetTheme::font(QFont::Normal, 12));
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(status_, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);

    progressRow_ = new QWidget(this);
    auto* bar = new QHBoxLayout(progressRow_);
    bar->setContentsMargins(10, 4, 10, 4);
    progress_ = new QProgressBar(progressRow_);
    progress_->setObjectName(u"pending_media_progress"_s);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    bar->addWidget(progress_);
    layout()->addWidget(progressRow_);
}

void PendingMediaBubble::buildActions()
{
    actions_ = new QWidget(this);
    actions_->setObjectName(u"pending_media_actions"_s);
    auto* row = new QHBoxLayout(actions_);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    row->addStretch(1);
    retry_ = compactButton(u"Thử lại"_s, u"pending_media_retry"_s, actions_);
    cancel_ = compactButton(u"Huỷ"_s, u"pending_media_cancel"_s, actions_);
    row->addWidget(retry_);
    row->addWidget(cancel_);
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (onRetry_)
            onRetry_();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_)
            onCancel_();
    });
    layout()->addWidget(actions_);
}

void PendingMediaBubble::setMessage(const PendingMediaMessage& message)
{
    if (message == message_)
        return;
    message_ = message;
    frame_->setRatio(message_.safeAspectRatio());
    if (preview_.isNull())
        frame_->setKind(message_.job.kind);
    applyStatus();
    applyColors();
}

void PendingMediaBubble::applyStatus()
{
    const bool failed = message_.hasFailed();
    const bool moving = message_.isInFlight();
    frame_->setVeiled(moving);
    statusFull_ = message_.statusText();
    status_->setText(elideLines(statusFull_, status_->font(), status_->width(), kStatusLines));
    status_->setToolTip(statusFull_);

    progressRow_->setVisible(moving);
    if (const std::optional<double> fraction = message_.progressFraction()) {
        progress_->setRange(0, 1000);
        progress_->setValue(int(std::lround(*fraction * 1000)));
    } else {
        // Total unknown: the bar runs without a value.
        progress_->setRange(0, 0);
    }

    const bool canRetry = message_.canRetry();
    const bool canCancel = message_.canCancel();
    retry_->setVisible(canRetry);
    cancel_->setVisible(canCancel);
    cancel_->setText(failed ? u"Xoá"_s : u"Huỷ"_s);
    actions_->setVisible(canRetry || canCancel);
    update();
}

void PendingMediaBubble::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const bool failed = message_.hasFailed();
    const QColor text = failed ? kFailedRed : theme.mutedText;
    static_cast<GlyphWidget*>(statusIcon_)
        ->setGlyph(failed ? media_send_glyph::errorOutline : media_send_glyph::schedule, text);
    QPalette statusPalette = status_->palette();
    statusPalette.setColor(QPalette::WindowText, text);
    status_->setPalette(statusPalette);

    const QColor primary = AppColors::primaryOf(theme);
    retry_->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 0 10px; }"_s.arg(primary.name()));
    cancel_->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 0 10px; }"_s.arg(kFailedRed.name()));
    progress_->setStyleSheet(u"QProgressBar { border: none; background: %1; border-radius: 1px; }"
                             u"QProgressBar::chunk { background: %2; border-radius: 1px; }"_s
                                 .arg(theme.border.name(), primary.name()));
}

void PendingMediaBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(path, theme.surface);
    painter.setPen(QPen(message_.hasFailed() ? kFailedRed : theme.border, 1));
    painter.drawPath(path);
}

void PendingMediaBubble::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    status_->setText(elideLines(statusFull_, status_->font(), status_->width(), kStatusLines));
}

void PendingMediaBubble::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

} // namespace zv
