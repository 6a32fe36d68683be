#include "features/ai_hub/ai_usage_format.h"

#include "core/ai/ai_config.h"

using namespace Qt::StringLiterals;

namespace zv::aiusage {

QString formatCount(qint64 value)
{
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u'.');
    return negative ? u"-"_s + digits : digits;
}

QString tokenFigure(const AIUsageTotals& totals)
{
    return (totals.anyEstimated ? u"≈"_s : QString()) + formatCount(totals.inputTokens + totals.outputTokens);
}

QString errorFigure(const AIUsageTotals& totals)
{
    const double percent = totals.calls > 0 ? double(totals.errors) * 100.0 / double(totals.calls) : 0.0;
    const int decimals = percent > 0 && percent < 10 ? 1 : 0;
    return formatCount(totals.errors) + u" ("_s + QString::number(percent, 'f', decimals) + u"%)"_s;
}

QString providerLabel(const QString& providerId)
{
    if (providerId == u"pollinations"_s)
        return u"Pollinations (tạo ảnh miễn phí)"_s;
    if (const auto provider = aiProviderFromString(providerId))
        return AIProviderExtension::displayName(*provider);
    return providerId;
}

QString featureLabel(AIFeature feature)
{
    switch (feature) {
    case AIFeature::assistant:
        return u"Trợ lý AI"_s;
    case AIFeature::compose:
        return u"Soạn thảo thông minh"_s;
    case AIFeature::summary:
        return u"Tóm tắt phòng chat"_s;
    case AIFeature::chatTools:
        return u"Công cụ AI trong chat"_s;
    case AIFeature::social:
        return u"Mạng xã hội"_s;
    case AIFeature::imageGeneration:
        return u"Tạo ảnh"_s;
    case AIFeature::imageEdit:
        return u"Sửa ảnh bằng AI"_s;
    case AIFeature::imageCaption:
        return u"Chú thích ảnh"_s;
    case AIFeature::connectionTest:
        return u"Kiểm tra kết nối"_s;
    case AIFeature::other:
        break;
    }
    return u"Khác (chưa phân loại)"_s;
}

std::optional<QString> dayLabel(const QDate& day, int index, int windowDays)
{
    if (windowDays <= 7) {
        static const std::array<QString, 7> weekdays{u"T2"_s, u"T3"_s, u"T4"_s, u"T5"_s, u"T6"_s, u"T7"_s,
            u"CN"_s};
        return weekdays[std::size_t(day.dayOfWeek() - 1)];
    }
    const int step = (windowDays + 5) / 6;
    if (index % step != 0)
        return std::nullopt;
    return day.toString(u"dd/MM"_s);
}

QString dayTooltip(const QDate& day, const AIUsageTotals& totals)
{
    return day.toString(u"dd/MM"_s) + u": "_s + formatCount(totals.calls) + u" lượt, "_s
        + formatCount(totals.errors) + u" lỗi"_s;
}

QString breakdownFigures(const AIUsageTotals& totals)
{
    QString text = formatCount(totals.calls) + u" lượt · "_s + tokenFigure(totals) + u" token"_s;
    if (totals.errors > 0)
        text += u" · "_s + formatCount(totals.errors) + u" lỗi"_s;
    return text;
}

QString errorTitle(const AIUsageEvent& event)
{
    QString title = providerLabel(event.provider);
    if (!event.model.isEmpty())
        title += u" · "_s + event.model;
    if (event.statusCode)
        title += u" · HTTP "_s + QString::number(*event.statusCode);
    return title;
}

QString errorSubtitle(const AIUsageEvent& event)
{
    QString text = event.at.toLocalTime().toString(u"dd/MM HH:mm"_s) + u" · "_s + featureLabel(event.feature);
    if (event.errorSnippet && !event.errorSnippet->isEmpty())
        text += u'\n' + *event.errorSnippet;
    return text;
}

} // namespace zv::aiusage
