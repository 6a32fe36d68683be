#include "features/calls/call_history_card.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/calls/call_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr qreal kPadding = 12;
constexpr qreal kIconBox = 40;
constexpr qreal kButtonBox = 36;

QColor errorColor(const AppThemeData& theme)
{
    return theme.isDark() ? QColor(0xF8, 0x71, 0x71) : QColor(0xDC, 0x26, 0x26);
}

} // namespace

std::optional<bool> CallHistoryCard::isVideo(const ProjectedCallHistory& call)
{
    return call.isVideo;
}

QString CallHistoryCard::outcomeLabel(CallHistoryOutcome outcome)
{
    switch (outcome) {
    case CallHistoryOutcome::ended:
        return u"Đã kết thúc"_s;
    case CallHistoryOutcome::missed:
        return u"Cuộc gọi nhỡ"_s;
    case CallHistoryOutcome::rejected:
        return u"Đã từ chối"_s;
    case CallHistoryOutcome::canceled:
        return u"Đã hủy"_s;
    case CallHistoryOutcome::interrupted:
        return u"Bị gián đoạn"_s;
    case CallHistoryOutcome::unanswered:
        return u"Không được trả lời"_s;
    case CallHistoryOutcome::unknown:
        break;
    }
    return u"Chưa rõ kết quả"_s;
}

QString CallHistoryCard::durationSuffix(qint64 durationMs)
{
    const qint64 seconds = std::max<qint64>(0, durationMs / 1000);
    return u" · "_s + QString::number(seconds / 60) + u':' + QString::number(seconds % 60).rightJustified(2, u'0');
}

QString CallHistoryCard::kindLine(const ProjectedCallHistory& call)
{
    const std::optional<bool> video = isVideo(call);
    QString kind = u"Cuộc gọi"_s;
    if (video)
        kind = *video ? u"Gọi video"_s : u"Gọi thoại"_s;
    QString direction = u"Chưa rõ chiều gọi"_s;
    if (call.direction == CallHistoryDirection::incoming)
        direction = u"Gọi đến"_s;
    else if (call.direction == CallHistoryDirection::outgoing)
        direction = u"Gọi đi"_s;
    return kind + u" · "_s + direction;
}

QString CallHistoryCard::outcomeLine(const ProjectedCallHistory& call)
{
    QString line = outcomeLabel(call.outcome);
    if (call.duration)
        line += durationSuffix(call.duration->count());
    return line;
}

QString CallHistoryCard::timeLine(const ProjectedCallHistory& call)
{
    if (!call.startedAt.isValid())
        return {};
    return call.startedAt.toLocalTime().toString(u"dd/MM HH:mm"_s);
}

QString CallHistoryCard::accessibleText(const ProjectedCallHistory& call)
{
    QStringList parts{kindLine(call), outcomeLine(call)};
    if (const QString time = timeLine(call); !time.isEmpty())
        parts.append(time);
    return parts.join(u", "_s);
}

char16_t CallHistoryCard::iconGlyph(const ProjectedCallHistory& call)
{
    return isVideo(call).value_or(false) ? callglyph::videocam : callglyph::call;
}

QColor CallHistoryCard::iconColor(const ProjectedCallHistory& call, const AppThemeData& theme)
{
    return call.outcome == CallHistoryOutcome::missed ? errorColor(theme) : AppColors::primaryOf(theme);
}

bool CallHistoryCard::showsCallBack(const ProjectedCallHistory& call, bool callBackOffered)
{
    return callBackOffered && isVideo(call).has_value();
}

char16_t CallHistoryCard::callBackGlyph(const ProjectedCallHistory& call)
{
    return isVideo(call).value_or(false) ? callglyph::videocam : callglyph::phone;
}

QSizeF CallHistoryCard::sizeFor(qreal available)
{
    return {std::min(kMaxWidth, std::max<qreal>(160, available)), kHeight};
}

QRectF CallHistoryCard::cardRect(const ProjectedCallHistory& call, const QRectF& box)
{
    const QSizeF size = sizeFor(box.width());
    const qreal width = std::min(size.width(), box.width());
    const qreal left = call.direction == CallHistoryDirection::outgoing ? box.right() - width : box.left();
    return {left, box.top() + (box.height() - size.height()) / 2, width, size.height()};
}

QRectF CallHistoryCard::callBackRect(const ProjectedCallHistory& call, const QRectF& box)
{
    const QRectF card = cardRect(call, box);
    return {card.right() - kPadding - kButtonBox, card.center().y() - kButtonBox / 2, kButtonBox, kButtonBox};
}

void CallHistoryCard::paint(QPainter& painter, const QRectF& box, const ProjectedCallHistory& call,
                            const AppThemeData& theme, bool callBackOffered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect(call, box);
    const QColor primary = AppColors::primaryOf(theme);
    QPainterPath outline;
    outline.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(outline, AppColors::surface(theme));
    painter.setPen(QPen(AppColors::border(theme), 1));
    painter.drawPath(outline);

    const QColor iconTint = iconColor(call, theme);
    const QRectF iconBox(card.left() + kPadding, card.center().y() - kIconBox / 2, kIconBox, kIconBox);
    QColor circle = iconTint;
    circle.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circle);
    painter.drawEllipse(iconBox);
    drawIconGlyph(painter, iconBox, iconGlyph(call), iconTint, 22);

    const bool callBack = showsCallBack(call, callBackOffered);
    const qreal textLeft = iconBox.right() + 10;
    const qreal textRight = (callBack ? callBackRect(call, box).left() - 6 : card.right() - kPadding);
    const qreal textWidth = std::max<qreal>(10, textRight - textLeft);
    const QFont title = WidgetTheme::font(QFont::DemiBold, 14);
    const QFont body = WidgetTheme::font(QFont::Normal, 13);
    const QFont small = WidgetTheme::font(QFont::Normal, 12);
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF bodyMetrics(body);
    const QFontMetricsF smallMetrics(small);
    const qreal textHeight = titleMetrics.height() + bodyMetrics.height() + smallMetrics.height() + 4;
    qreal y = card.center().y() - textHeight / 2;
    const auto line = [&](const QString& text, const QFont& font, const QFontMetricsF& metrics, const QColor& color) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(textLeft, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, textWidth));
        y += metrics.height() + 2;
    };
    line(kindLine(call), title, titleMetrics, AppColors::textPrimary(theme));
    line(outcomeLine(call), body, bodyMetrics,
         call.outcome == CallHistoryOutcome::missed ? errorColor(theme) : AppColors::textPrimary(theme));
    line(timeLine(call), small, smallMetrics, AppColors::textSecondary(theme));

    if (callBack) {
        const QRectF button = callBackRect(call, box);
        painter.setPen(QPen(primary, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(button.adjusted(2, 2, -2, -2));
        drawIconGlyph(painter, button, callBackGlyph(call), primary, 20);
    }
    painter.restore();
}

} // namespace zv
