#include "features/chat_room/pinned/pinned_messages_banner.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/chat_room/bubbles/message_preview_text.h"
#include "features/chat_room/chat_room_glyphs.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

constexpr int kBannerHeight = 56;
constexpr int kListButtonSize = 36;
constexpr char16_t kListGlyph = 0xe896; // list

bool isRecalled(const TimelineMessage& message)
{
    return message.isRedacted || message.type == MessageType::redacted;
}

} // namespace

std::vector<TimelineMessage> resolvePinnedMessages(const std::optional<QStringList>& pinnedIds,
    const std::vector<TimelineMessage>& cached, const std::vector<TimelineMessage>& timeline,
    const std::function<std::optional<TimelineMessage>(const QString& eventId)>& lookup)
{
    std::vector<TimelineMessage> resolved;
    if (!pinnedIds || pinnedIds->isEmpty())
        return resolved;
    // The timeline's state has the newer copy of a message both hold.
    QHash<QString, const TimelineMessage*> byId;
    for (const TimelineMessage& message : cached)
        byId.insert(message.eventId, &message);
    for (const TimelineMessage& message : timeline)
        byId.insert(message.eventId, &message);
    for (const QString& eventId : *pinnedIds) {
        std::optional<TimelineMessage> message;
        if (const TimelineMessage* known = byId.value(eventId))
            message = *known;
        else if (lookup)
            message = lookup(eventId);
        if (message && !isRecalled(*message))
            resolved.push_back(std::move(*message));
    }
    return resolved;
}

std::optional<PinnedBannerContent> pinnedBannerContent(const std::vector<TimelineMessage>& resolved)
{
    if (resolved.empty())
        return std::nullopt;
    const TimelineMessage& shown = resolved.back();
    const int count = int(resolved.size());
    PinnedBannerContent content;
    content.eventId = shown.eventId;
    content.count = count;
    content.title = count < 2 ? u"Tin nhắn đã ghim"_s : u"Đã ghim (%1)"_s.arg(count);
    content.sender = DisplayNameSanitizer::isRawOrInvalid(shown.senderName)
        ? DisplayNameSanitizer::cleanMatrixId(shown.senderId, u"Thành viên"_s)
        : shown.senderName;
    content.preview = MessagePreviewText::formatPinnedPreviewText(shown);
    content.listTooltip = u"Xem tất cả tin nhắn ghim (%1)"_s.arg(count);
    return content;
}

PinnedMessagesBanner::PinnedMessagesBanner(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"pinned_messages_banner"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kBannerHeight);
    list_ = new GlyphButton(kListGlyph, QString(), this, 20, kListButtonSize);
    list_->setObjectName(u"pinned_list_button"_s);
    connect(list_, &QAbstractButton::clicked, this, &PinnedMessagesBanner::openListRequested);
    hide();
}

void PinnedMessagesBanner::setContent(const std::optional<PinnedBannerContent>& content)
{
    if (content == content_ && isVisible() == content.has_value())
        return;
    content_ = content;
    list_->setToolTip(content_ ? content_->listTooltip : QString());
    setAccessibleName(content_ ? content_->title : QString());
    setVisible(content_.has_value());
    update();
}

QSize PinnedMessagesBanner::sizeHint() const
{
    return {320, kBannerHeight};
}

void PinnedMessagesBanner::placeButton()
{
    list_->move(width() - kListButtonSize - 8, (height() - kListButtonSize) / 2);
}

void PinnedMessagesBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void PinnedMessagesBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void PinnedMessagesBanner::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && content_ && event->position().x() < list_->x())
        emit jumpRequested(content_->eventId);
    QWidget::mouseReleaseEvent(event);
}

void PinnedMessagesBanner::paintEvent(QPaintEvent*)
{
    if (!content_)
        return;
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = theme.isDark();
    const QColor primary = AppColors::primaryOf(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A slight shadow under the bar, then the surface, the hairline and the left border.
    const QRect bar = rect().adjusted(0, 0, 0, -2);
    painter.fillRect(rect().adjusted(0, height() - 2, 0, 0), QColor(0, 0, 0, dark ? 60 : 18));
    painter.fillRect(bar, dark ? QColor(0x1E, 0x29, 0x3B) : QColor(Qt::white));
    QColor hairline = AppColors::textPrimary(theme);
    hairline.setAlphaF(0.1);
    painter.fillRect(QRectF(0, bar.bottom(), width(), 1), hairline);
    painter.fillRect(QRectF(0, 0, 3.5, bar.height()), primary);

    const QRectF pin(14, (bar.height() - 32) / 2.0, 32, 32);
    QColor tint = primary;
    tint.setAlphaF(dark ? 0.22 : 0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(pin);
    drawIconGlyph(painter, pin, chatglyph::pushPin, primary, 18);

    const int left = int(pin.right()) + 10;
    const int right = list_->x() - 6;
    const int width = std::max(0, right - left);
    const QFont titleFont = WidgetTheme::font(700, 11);
    const QFontMetrics titleMetrics(titleFont);
    const int titleWidth = std::min(width, titleMetrics.horizontalAdvance(content_->title));
    painter.setFont(titleFont);
    painter.setPen(primary);
    painter.drawText(QRect(left, 9, titleWidth + 1, 16), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(content_->title, Qt::ElideRight, width));
    const QFont senderFont = WidgetTheme::font(400, 11);
    const int senderLeft = left + titleWidth + 6;
    const int senderWidth = std::max(0, right - senderLeft);
    painter.setFont(senderFont);
    painter.setPen(AppColors::textSecondary(theme));
    painter.drawText(QRect(senderLeft, 9, senderWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(senderFont).elidedText(u"• "_s + content_->sender, Qt::ElideRight, senderWidth));
    const QFont previewFont = WidgetTheme::font(400, 12.5);
    painter.setFont(previewFont);
    painter.setPen(dark ? QColor(Qt::white) : AppColors::textPrimary(theme));
    painter.drawText(QRect(left, 27, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(previewFont).elidedText(content_->preview, Qt::ElideRight, width));
}

} // namespace zv
