#pragma once

#include "core/ai/ai_usage.h"

#include <QDate>
#include <QString>

#include <optional>

namespace zv::aiusage {

// A whole number with its thousands grouped by "." (1234567 → "1.234.567").
QString formatCount(qint64 value);
// The tokens of an aggregate: "≈" in front when any count in it was estimated, then input plus output.
QString tokenFigure(const AIUsageTotals& totals);
// "<errors> (<percent>%)": one decimal strictly between 0 and 10 %, none otherwise ("3 (7.5%)", "1 (33%)").
QString errorFigure(const AIUsageTotals& totals);
// The name a provider id is listed under: the built-in vendors' display names, the free image service's own
// label, any other id unchanged.
QString providerLabel(const QString& providerId);
QString featureLabel(AIFeature feature);

// The label under a day's bar: every day of a window of at most 7 days by its weekday ("T2" … "T7", "CN"); in a
// longer window every k-th day from the oldest (k = days / 6 rounded up) as "dd/MM"; none for the others.
std::optional<QString> dayLabel(const QDate& day, int index, int windowDays);
// "dd/MM: <calls> lượt, <errors> lỗi".
QString dayTooltip(const QDate& day, const AIUsageTotals& totals);
// The row of a breakdown, right of its label: "<calls> lượt · <tokens> token" and " · <errors> lỗi" with errors.
QString breakdownFigures(const AIUsageTotals& totals);
// The error row of a failed call: its title ("<provider> · <model> · HTTP <status>", the parts it has) and its
// subtitle ("dd/MM HH:mm · <feature>", then a line with the error text when one was kept).
QString errorTitle(const AIUsageEvent& event);
QString errorSubtitle(const AIUsageEvent& event);

} // namespace zv::aiusage
