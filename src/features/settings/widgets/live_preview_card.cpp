#include "features/settings/widgets/live_preview_card.h"

#include "core/theme/app_typography.h"
#include "features/settings/widgets/appearance_cards.h"
#include "shared/widgets/chat_wallpaper_painter.h"
#include "features/settings/widgets/settings_components.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv::settings {

namespace {

const QString kSender = u"Vanu Assistant"_s;
const QString kIncoming =
    u"Chào bạn! Đây là bản xem trước trực tiếp khi áp dụng font chữ, cỡ chữ và màu sắc bạn đã chọn."_s;
const QString kOutgoing = u"Tuyệt vời! Font chữ rất rõ nét và đẹp mắt."_s;
const QString kBadge = u"XEM TRƯỚC TRỰC TIẾP"_s;

constexpr double kPadding = 16;
constexpr double kShadow = 6; // room under the card for its shadow
constexpr double kSide = 1;
constexpr double kBubblePadH = 14;
constexpr double kBubblePadV = 10;

// A text laid out at a line height of 1.4 in the given font.
std::unique_ptr<QTextDocument> bubbleText(const QString& text, const QFont& font, double width)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    document->setPlainText(text);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(format);
    }
    document->setTextWidth(width);
    return document;
}

QFont messageFont(const AppearanceView& view, int weight)
{
    return view.settings.currentFontOption()
        .styleBuilder(TextStyle{.weight = weight, .size = 14.0, .height = 1.4})
        .toFont(view.scaler);
}

QFont senderFont(const AppearanceView& view)
{
    return AppTypography::style(700, 12, 1.3, 0.05).toFont(view.scaler);
}

QFont badgeFont(const AppearanceView& view)
{
    QFont font = AppTypography::style(800, 10, 1.2, 0.6).toFont(view.scaler);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

QFont captionFont(const AppearanceView& view)
{
    return AppTypography::style(600, 11, 1.3, 0.05).toFont(view.scaler);
}

} // namespace

LivePreviewCard::LivePreviewCard(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(kBadge);
}

void LivePreviewCard::refresh(const AppearanceView& view)
{
    view_ = view;
    updateGeometry();
    update();
}

QString LivePreviewCard::caption() const
{
    return view_.settings.currentFontOption().label + u" • "_s + textSizeLabel(view_.settings.fontSizeScale);
}

QColor LivePreviewCard::outgoingFill() const
{
    if (view_.dark)
        return withAlpha(view_.primary, 0.28);
    if (view_.settings.accentColorIndex != 0)
        return withAlpha(view_.primary, 0.2);
    return QColor::fromRgba(0xFFC7DEFF);
}

QColor LivePreviewCard::outgoingText() const
{
    if (view_.dark)
        return Qt::white;
    if (view_.settings.accentColorIndex != 0)
        return view_.primary;
    return QColor::fromRgba(0xFF081C36);
}

LivePreviewCard::Layout LivePreviewCard::layoutFor(double width) const
{
    Layout layout;
    layout.card = QRectF(kSide, 1, std::max(0.0, width - 2 * kSide), 0);
    const double inner = layout.card.width() - 2 * kPadding;
    const double headerHeight = std::max(QFontMetricsF(badgeFont(view_)).height() + 10,
                                         QFontMetricsF(captionFont(view_)).height() + 4);
    layout.header = QRectF(layout.card.left() + kPadding, layout.card.top() + kPadding, inner, headerHeight);

    const double incomingMax = std::min(280.0, inner);
    const auto incomingDoc = bubbleText(kIncoming, messageFont(view_, 400), incomingMax - 2 * kBubblePadH);
    const double senderHeight = QFontMetricsF(senderFont(view_)).height();
    const double incomingWidth = std::min(incomingMax, incomingDoc->idealWidth() + 2 * kBubblePadH);
    layout.incoming = QRectF(layout.header.left(), layout.header.bottom() + 14, incomingWidth,
                             kBubblePadV * 2 + senderHeight + 4 + incomingDoc->size().height());

    const double outgoingMax = std::min(260.0, inner);
    const auto outgoingDoc = bubbleText(kOutgoing, messageFont(view_, 500), outgoingMax - 2 * kBubblePadH);
    const double outgoingWidth = std::min(outgoingMax, outgoingDoc->idealWidth() + 2 * kBubblePadH);
    layout.outgoing = QRectF(layout.header.right() - outgoingWidth, layout.incoming.bottom() + 10, outgoingWidth,
                             kBubblePadV * 2 + outgoingDoc->size().height());
    layout.card.setHeight(layout.outgoing.bottom() + kPadding - layout.card.top());
    layout.height = layout.card.bottom() + kShadow;
    return layout;
}

int LivePreviewCard::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(layoutFor(width).height));
}

QSize LivePreviewCard::sizeHint() const
{
    return {600, heightForWidth(600)};
}

const QImage& LivePreviewCard::customPicture()
{
    const QString key = view_.settings.customWallpaperBase64.value_or(QString());
    if (key != pictureKey_) {
        pictureKey_ = key;
        picture_ = QImage();
        if (const std::optional<QByteArray> bytes = view_.settings.customWallpaperBytes())
            picture_ = QImage::fromData(*bytes);
    }
    return picture_;
}

void LivePreviewCard::paintEvent(QPaintEvent*)
{
    const Layout layout = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintSoftShadow(painter, layout.card, 18, QColor(15, 23, 42, view_.dark ? 90 : 40), 5);

    QPainterPath shape;
    shape.addRoundedRect(layout.card, 18, 18);
    painter.save();
    painter.setClipPath(shape);
    // The background layers, rendered once per size and setting and kept while nothing they use changes.
    const QSize size = layout.card.size().toSize();
    const AppearanceSettings& s = view_.settings;
    const QString key = u"%1x%2@%3|%4|%5|%6|%7|%8|%9"_s.arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatioF())
                            .arg(view_.dark)
                            .arg(s.chatWallpaperId)
                            .arg(qHash(s.customWallpaperBase64.value_or(QString())))
                            .arg(s.customWallpaperOpacity)
                            .arg(s.customWallpaperBlur)
                            .arg(s.hasCustomWallpaper());
    if (key != backgroundKey_) {
        backgroundKey_ = key;
        background_ = ChatWallpaperPainter::renderBackground(size, devicePixelRatioF(), s, view_.dark, customPicture());
    }
    painter.drawImage(layout.card.topLeft(), background_);

    // Header: the badge and the caption.
    const QFont badge = badgeFont(view_);
    const QFontMetricsF badgeMetrics(badge);
    const double badgeWidth = 10 + 16 + 6 + badgeMetrics.horizontalAdvance(kBadge) + 12;
    const QRectF badgeRect(layout.header.left(), layout.header.center().y() - (badgeMetrics.height() + 10) / 2,
                           badgeWidth, badgeMetrics.height() + 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 89));
    painter.drawRoundedRect(badgeRect, badgeRect.height() / 2, badgeRect.height() / 2);
    drawIcon(painter, QRectF(badgeRect.left() + 10, badgeRect.top(), 16, badgeRect.height()), glyph::visibility,
             Qt::white, 14);
    painter.setFont(badge);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(badgeRect.left() + 32, badgeRect.top(), badgeRect.width() - 36, badgeRect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, kBadge);
    const QFont captionStyle = captionFont(view_);
    painter.setFont(captionStyle);
    const QRectF captionRect(badgeRect.right() + 12, layout.header.top(), layout.header.right() - badgeRect.right() - 12,
                             layout.header.height());
    // The caption sits on a soft pill so it reads on every background.
    const QString captionText = QFontMetricsF(captionStyle).elidedText(caption(), Qt::ElideLeft, captionRect.width() - 16);
    const double captionWidth = QFontMetricsF(captionStyle).horizontalAdvance(captionText) + 16;
    const QRectF captionPill(captionRect.right() - captionWidth, badgeRect.top(), captionWidth, badgeRect.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(view_.dark ? QColor(15, 23, 42, 150) : QColor(255, 255, 255, 190));
    painter.drawRoundedRect(captionPill, captionPill.height() / 2, captionPill.height() / 2);
    painter.setPen(view_.dark ? QColor::fromRgba(0xFFE2E8F0) : QColor::fromRgba(0xFF334155));
    painter.drawText(captionPill, Qt::AlignCenter, captionText);

    const double radius = std::max(0.0, s.bubbleRadius);
    // Incoming bubble.
    painter.setPen(Qt::NoPen);
    painter.setBrush(view_.dark ? QColor::fromRgba(0xFF1E293B) : QColor(Qt::white));
    painter.drawRoundedRect(layout.incoming, std::min(radius, layout.incoming.height() / 2),
                            std::min(radius, layout.incoming.height() / 2));
    const QFont sender = senderFont(view_);
    painter.setFont(sender);
    painter.setPen(view_.primary);
    const double senderHeight = QFontMetricsF(sender).height();
    painter.drawText(QRectF(layout.incoming.left() + kBubblePadH, layout.incoming.top() + kBubblePadV,
                            layout.incoming.width() - 2 * kBubblePadH, senderHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, kSender);
    auto incoming = bubbleText(kIncoming, messageFont(view_, 400), layout.incoming.width() - 2 * kBubblePadH);
    QAbstractTextDocumentLayout::PaintContext incomingContext;
    incomingContext.palette.setColor(QPalette::Text, view_.dark ? QColor(Qt::white) : QColor::fromRgba(0xFF0F172A));
    painter.save();
    painter.translate(layout.incoming.left() + kBubblePadH, layout.incoming.top() + kBubblePadV + senderHeight + 4);
    incoming->documentLayout()->draw(&painter, incomingContext);
    painter.restore();

    // Outgoing bubble.
    painter.setPen(Qt::NoPen);
    painter.setBrush(outgoingFill());
    painter.drawRoundedRect(layout.outgoing, std::min(radius, layout.outgoing.height() / 2),
                            std::min(radius, layout.outgoing.height() / 2));
    auto outgoing = bubbleText(kOutgoing, messageFont(view_, 500), layout.outgoing.width() - 2 * kBubblePadH);
    QAbstractTextDocumentLayout::PaintContext outgoingContext;
    outgoingContext.palette.setColor(QPalette::Text, outgoingText());
    painter.save();
    painter.translate(layout.outgoing.left() + kBubblePadH, layout.outgoing.top() + kBubblePadV);
    outgoing->documentLayout()->draw(&painter, outgoingContext);
    painter.restore();
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(view_.dark ? QColor::fromRgba(0xFF334155) : QColor::fromRgba(0xFFCBD5E1), 1.2));
    painter.drawPath(shape);
}

} // namespace zv::settings
