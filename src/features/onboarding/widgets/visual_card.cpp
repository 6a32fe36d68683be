#include "features/onboarding/widgets/visual_card.h"

#include "features/onboarding/onboarding_style.h"
#include "features/onboarding/widgets/logo_tile.h"
#include "features/onboarding/widgets/onboarding_painting.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv::onboarding {

namespace {

const QString kChatTitle = u"Điều phối vận đơn #QVR-889"_s;
// A sample plate number: the chat card shows a made-up lorry on its way.
const QString kChatLine = u"Đã cập nhật lộ trình xe "_s + u"51C-889.27"_s;
const QString kChatReply = u"Đã tiếp nhận & chuyển kho QVR"_s;
const QString kChatBadge = u"Đồng bộ Matrix Realtime"_s;
const QString kSecurityBadge = u"Olm/Megolm End-to-End Encryption"_s;
const QString kAiBadge = u"🤖 Trợ lý AI & Bảng tin Công ty"_s;

// The font of `weight` at `size`, made smaller step by step (down to `minSize`) until `text` fits `width`; a
// text that still does not fit is elided by the caller.
QFont fittedFont(int weight, double size, double minSize, const QString& text, qreal width)
{
    for (double step = size; step > minSize; step -= 0.5) {
        QFont font = textFont(weight, step);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            return font;
    }
    return textFont(weight, minSize);
}

// A pill badge with an optional leading glyph, centred on `centerX` with its top at `top`.
QRectF paintBadge(QPainter& painter, qreal centerX, qreal top, char16_t icon, const QString& text, const QColor& accent,
                  qreal maxWidth)
{
    const qreal iconWidth = icon ? 18 : 0;
    const QFont font = fittedFont(600, 11.5, 9.5, text, maxWidth - iconWidth - 24);
    const QFontMetricsF metrics(font);
    const qreal textWidth = std::min(metrics.horizontalAdvance(text), maxWidth - iconWidth - 24);
    const QRectF box(centerX - (textWidth + iconWidth + 24) / 2, top, textWidth + iconWidth + 24, 28);
    painter.save();
    painter.setPen(QPen(withAlpha(accent, 0.55), 1));
    painter.setBrush(withAlpha(accent, 0.16));
    painter.drawRoundedRect(box, 14, 14);
    if (icon)
        drawGlyph(painter, QRectF(box.left() + 10, box.top(), 16, box.height()), icon, accent, 15);
    painter.setFont(font);
    painter.setPen(palette::text);
    painter.drawText(QRectF(box.left() + 12 + iconWidth, box.top(), textWidth, box.height()), Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, textWidth));
    painter.restore();
    return box;
}

// An icon on a circle filled with a gradient of the accent colour.
void paintIconCircle(QPainter& painter, const QPointF& center, qreal radius, char16_t icon, const QColor& accent)
{
    painter.save();
    paintGlow(painter, QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius), radius,
              withAlpha(accent, 0.35), 14);
    QLinearGradient gradient(center - QPointF(radius, radius), center + QPointF(radius, radius));
    gradient.setColorAt(0, accent.lighter(125));
    gradient.setColorAt(1, accent.darker(135));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(center, radius, radius);
    drawGlyph(painter, QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius), icon, Qt::white,
              int(radius * 1.05));
    painter.restore();
}

} // namespace

LinkBadge::LinkBadge(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void LinkBadge::setHost(const QString& host)
{
    setText(host);
    setToolTip(host);
    updateGeometry();
    update();
}

QSize LinkBadge::sizeHint() const
{
    const QFontMetricsF metrics(textFont(600, 12));
    return QSize(int(std::ceil(std::min<qreal>(metrics.horizontalAdvance(text()), 170))) + 64, 30);
}

void LinkBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(palette::green, underMouse() ? 0.9 : 0.6), 1));
    painter.setBrush(withAlpha(palette::green, isDown() ? 0.3 : 0.18));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    drawGlyph(painter, QRectF(box.left() + 8, box.top(), 18, box.height()), glyph::globe, palette::green, 16);
    drawGlyph(painter, QRectF(box.right() - 26, box.top(), 18, box.height()), glyph::openInNew, palette::textMuted, 14);
    const QFont font = textFont(600, 12);
    const QRectF textBox(box.left() + 30, box.top(), box.width() - 60, box.height());
    painter.setFont(font);
    painter.setPen(palette::text);
    painter.drawText(textBox, Qt::AlignCenter, QFontMetricsF(font).elidedText(text(), Qt::ElideMiddle, textBox.width()));
}

VisualCard::VisualCard(QWidget* parent)
    : QWidget(parent)
    , appIcon_(LogoTile::loadAppIcon())
{
    setFixedSize(sizeHint());
    linkBadge_ = new LinkBadge(this);
    linkBadge_->hide();
    connect(linkBadge_, &LinkBadge::clicked, this, &VisualCard::linkActivated);
}

void VisualCard::setSlide(const SlideData& slide, const QString& websiteHost)
{
    slide_ = slide;
    linkBadge_->setHost(websiteHost);
    linkBadge_->setVisible(slide.illustration == IllustrationType::company && !websiteHost.isEmpty());
    placeLinkBadge();
    update();
}

QStringList VisualCard::texts() const
{
    switch (slide_.illustration) {
    case IllustrationType::chat:
        return {kChatTitle, kChatLine, kChatReply, kChatBadge};
    case IllustrationType::security:
        return {kSecurityBadge};
    case IllustrationType::ai:
        return {kAiBadge};
    case IllustrationType::company:
        return linkBadge_->host().isEmpty() ? QStringList{} : QStringList{linkBadge_->host()};
    }
    return {};
}

QRectF VisualCard::cardRect() const
{
    return QRectF(kGlow, kGlow, kWidth, kHeight);
}

void VisualCard::resizeEvent(QResizeEvent* event)
{
    placeLinkBadge();
    QWidget::resizeEvent(event);
}

void VisualCard::placeLinkBadge()
{
    const QSize size = linkBadge_->sizeHint();
    const QRectF card = cardRect();
    linkBadge_->setGeometry(int(card.center().x() - size.width() / 2.0), int(card.top() + 172), size.width(), size.height());
}

void VisualCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const QColor accent = slide_.accentColor.isValid() ? slide_.accentColor : palette::blue;
    paintGlow(painter, card, 24, withAlpha(accent, 0.28), kGlow);

    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, palette::cardRaised);
    fill.setColorAt(1, palette::card);
    painter.setPen(QPen(withAlpha(accent, 0.55), 1.2));
    painter.setBrush(fill);
    painter.drawRoundedRect(card, 24, 24);

    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(card, 24, 24);
    painter.setClipPath(clip);
    drawGlyph(painter, QRectF(card.right() - 118, card.top() - 14, 132, 132), slide_.icon, withAlpha(accent, 0.09), 120);
    painter.restore();

    switch (slide_.illustration) {
    case IllustrationType::chat:
        paintChat(painter, card);
        break;
    case IllustrationType::security:
        paintSecurity(painter, card);
        break;
    case IllustrationType::ai:
        paintAi(painter, card);
        break;
    case IllustrationType::company:
        paintCompany(painter, card);
        break;
    }
}

void VisualCard::paintChat(QPainter& painter, const QRectF& card) const
{
    painter.save();
    // The incoming message card.
    const QRectF incoming(card.left() + 16, card.top() + 26, card.width() - 32, 62);
    painter.setPen(QPen(palette::hairline, 1));
    painter.setBrush(withAlpha(Qt::white, 0.07));
    painter.drawRoundedRect(incoming, 14, 14);
    const QRectF avatar(incoming.left() + 10, incoming.top() + 13, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(palette::blue, 0.25));
    painter.drawEllipse(avatar);
    drawGlyph(painter, avatar, glyph::person, palette::blue, 22);
    const QRectF lines(avatar.right() + 10, incoming.top() + 10, incoming.right() - avatar.right() - 20, 42);
    const QFont bold = fittedFont(700, 12, 10, kChatTitle, lines.width());
    const QFont regular = fittedFont(400, 11, 9.5, kChatLine, lines.width());
    painter.setFont(bold);
    painter.setPen(palette::text);
    painter.drawText(QRectF(lines.left(), lines.top(), lines.width(), 20), Qt::AlignVCenter,
                     QFontMetricsF(bold).elidedText(kChatTitle, Qt::ElideRight, lines.width()));
    painter.setFont(regular);
    painter.setPen(palette::textMuted);
    painter.drawText(QRectF(lines.left(), lines.top() + 21, lines.width(), 18), Qt::AlignVCenter,
                     QFontMetricsF(regular).elidedText(kChatLine, Qt::ElideRight, lines.width()));

    // The outgoing blue bubble.
    const QFont replyFont = fittedFont(600, 11.5, 9.5, kChatReply, card.width() - 32 - 46);
    const QFontMetricsF replyMetrics(replyFont);
    const qreal replyWidth = std::min(replyMetrics.horizontalAdvance(kChatReply) + 46, card.width() - 32);
    const QRectF outgoing(card.right() - 16 - replyWidth, incoming.bottom() + 14, replyWidth, 36);
    QPainterPath bubble;
    bubble.addRoundedRect(outgoing, 16, 16);
    painter.fillPath(bubble, palette::blue);
    painter.setFont(replyFont);
    painter.setPen(Qt::white);
    painter.drawText(outgoing.adjusted(14, 0, -30, 0), Qt::AlignVCenter,
                     replyMetrics.elidedText(kChatReply, Qt::ElideRight, outgoing.width() - 44));
    drawGlyph(painter, QRectF(outgoing.right() - 28, outgoing.top(), 18, outgoing.height()), glyph::check, Qt::white, 16);
    painter.restore();

    paintBadge(painter, card.center().x(), outgoing.bottom() + 22, glyph::bolt, kChatBadge, palette::green,
               card.width() - 40);
}

void VisualCard::paintSecurity(QPainter& painter, const QRectF& card) const
{
    paintIconCircle(painter, QPointF(card.center().x(), card.top() + 96), 46, glyph::lock, palette::green);
    paintBadge(painter, card.center().x(), card.top() + 172, glyph::key, kSecurityBadge, palette::green, card.width() - 32);
}

void VisualCard::paintAi(QPainter& painter, const QRectF& card) const
{
    paintIconCircle(painter, QPointF(card.center().x(), card.top() + 96), 46, glyph::sparkles, palette::violet);
    paintBadge(painter, card.center().x(), card.top() + 172, 0, kAiBadge, palette::violet, card.width() - 32);
}

void VisualCard::paintCompany(QPainter& painter, const QRectF& card) const
{
    const QRectF tile(card.center().x() - 44, card.top() + 44, 88, 88);
    paintGlow(painter, tile, 22, withAlpha(palette::green, 0.3), 14);
    LogoTile::paintTile(painter, tile, appIcon_);
}

} // namespace zv::onboarding
