#include "core/ai/ai_usage.h"

#include "platform/json/qt_json.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

thread_local std::optional<AIFeature> AIUsageScope::current_;

namespace {

using platform::json::toQString;
using platform::json::toStdString;

constexpr const char* kFeatureNames[] = {"assistant", "compose", "summary", "chatTools", "social", "imageGeneration",
                                         "imageEdit", "imageCaption", "connectionTest", "other"};
constexpr const char* kOutcomeNames[] = {"success", "error", "cancelled"};

// Any JSON value as text, as a stored event's "provider", "model" and "err" are read.
QString asText(const nlohmann::json& value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : toQString(value.dump());
}

std::optional<qint64> truncated(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    if (found->is_number_float())
        return static_cast<qint64>(std::trunc(found->get<double>()));
    return found->get<qint64>();
}

template <class Key>
AIUsageTotals& entry(std::vector<std::pair<Key, AIUsageTotals>>& list, const Key& key)
{
    for (auto& [existing, totals] : list)
        if (existing == key)
            return totals;
    list.emplace_back(key, AIUsageTotals::zero());
    return list.back().second;
}

} // namespace

AiTextStreamPtr AIUsageScope::stream(AIFeature feature, std::function<AiTextStreamPtr()> body)
{
    auto outer = std::make_shared<AiTextStream>();
    std::weak_ptr<AiTextStream> weakOuter = outer;
    QTimer::singleShot(0, outer.get(), [weakOuter, feature, body = std::move(body)] {
        const AiTextStreamPtr out = weakOuter.lock();
        if (!out || out->isOver())
            return;
        AiTextStreamPtr inner = run(feature, body);
        if (!inner) {
            out->fail(std::make_exception_ptr(std::logic_error("the scoped body gave no stream")));
            return;
        }
        AiTextStream* source = inner.get();
        QObject::connect(source, &AiTextStream::chunk, out.get(), &AiTextStream::push);
        QObject::connect(source, &AiTextStream::completed, out.get(), &AiTextStream::finish);
        QObject::connect(source, &AiTextStream::failed, out.get(), &AiTextStream::fail);
        QObject::connect(out.get(), &AiTextStream::canceled, source, [source] { source->cancel(); });
        // The inner stream lives as long as the outer one.
        out->keep(std::move(inner));
    });
    return outer;
}

QString exceptionText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

QString toString(AIFeature feature)
{
    return QString::fromLatin1(kFeatureNames[static_cast<int>(feature)]);
}

AIFeature aiFeatureFromString(const QString& name)
{
    for (int i = 0; i < int(std::size(kFeatureNames)); ++i)
        if (name == QLatin1String(kFeatureNames[i]))
            return static_cast<AIFeature>(i);
    return AIFeature::other;
}

QString toString(AIUsageOutcome outcome)
{
    return QString::fromLatin1(kOutcomeNames[static_cast<int>(outcome)]);
}

AIUsageOutcome aiUsageOutcomeFromString(const QString& name)
{
    for (int i = 0; i < int(std::size(kOutcomeNames)); ++i)
        if (name == QLatin1String(kOutcomeNames[i]))
            return static_cast<AIUsageOutcome>(i);
    return AIUsageOutcome::success;
}

nlohmann::ordered_json AIUsageEvent::toJson() const
{
    nlohmann::ordered_json json;
    json["at"] = at.toMSecsSinceEpoch();
    json["provider"] = toStdString(provider);
    json["model"] = toStdString(model);
    json["feature"] = toStdString(toString(feature));
    json["outcome"] = toStdString(toString(outcome));
    json["in"] = inputTokens;
    json["out"] = outputTokens;
    json["est"] = estimated;
    json["ms"] = durationMs;
    if (statusCode)
        json["status"] = *statusCode;
    if (errorSnippet)
        json["err"] = toStdString(*errorSnippet);
    return json;
}

std::optional<AIUsageEvent> AIUsageEvent::tryParse(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto at = value.find("at");
    if (at == value.end() || !at->is_number_integer())
        return std::nullopt;
    AIUsageEvent event;
    event.at = QDateTime::fromMSecsSinceEpoch(at->get<qint64>()).toLocalTime();
    const auto provider = value.find("provider");
    event.provider = provider != value.end() && !provider->is_null() ? asText(*provider) : u"custom"_s;
    const auto model = value.find("model");
    event.model = model != value.end() && !model->is_null() ? asText(*model) : QString();
    const auto feature = value.find("feature");
    event.feature = feature != value.end() && feature->is_string() ? aiFeatureFromString(asText(*feature))
                                                                   : AIFeature::other;
    const auto outcome = value.find("outcome");
    event.outcome = outcome != value.end() && outcome->is_string() ? aiUsageOutcomeFromString(asText(*outcome))
                                                                   : AIUsageOutcome::success;
    event.inputTokens = truncated(value, "in").value_or(0);
    event.outputTokens = truncated(value, "out").value_or(0);
    const auto estimated = value.find("est");
    event.estimated = estimated != value.end() && estimated->is_boolean() ? estimated->get<bool>() : true;
    event.durationMs = truncated(value, "ms").value_or(0);
    if (const std::optional<qint64> status = truncated(value, "status"))
        event.statusCode = int(*status);
    const auto error = value.find("err");
    if (error != value.end() && !error->is_null())
        event.errorSnippet = asText(*error);
    return event;
}

AIUsageTotals AIUsageTotals::operator+(const AIUsageEvent& event) const
{
    AIUsageTotals sum = *this;
    sum.calls += 1;
    if (event.outcome == AIUsageOutcome::error)
        sum.errors += 1;
    if (event.outcome == AIUsageOutcome::cancelled)
        sum.cancelled += 1;
    sum.inputTokens += event.inputTokens;
    sum.outputTokens += event.outputTokens;
    sum.anyEstimated = sum.anyEstimated || event.estimated;
    return sum;
}

AIUsageReport AIUsageReport::from(const std::vector<AIUsageEvent>& events, int days, const QDateTime& now)
{
    AIUsageReport report;
    const int window = std::max(days, 1);
    const QDate today = now.toLocalTime().date();
    const QDate first = today.addDays(-(window - 1));
    report.byDay.reserve(std::size_t(window));
    for (QDate day = first; day <= today; day = day.addDays(1))
        report.byDay.emplace_back(QDateTime(day, QTime(0, 0)), AIUsageTotals::zero());
    // Binned by the calendar date of the local time the event holds: its instant in milliseconds would cost a
    // time-zone conversion per event, more than the rest of the report.
    std::vector<std::size_t> inWindow;
    inWindow.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const AIUsageEvent& event = events[i];
        const QDate day = event.at.timeSpec() == Qt::LocalTime ? event.at.date() : event.at.toLocalTime().date();
        if (day < first || day > today)
            continue;
        inWindow.push_back(i);
        report.totals = report.totals + event;
        auto& dayTotals = report.byDay[std::size_t(first.daysTo(day))].second;
        dayTotals = dayTotals + event;
        auto& providerTotals = entry(report.byProvider, event.provider);
        providerTotals = providerTotals + event;
        auto& featureTotals = entry(report.byFeature, event.feature);
        featureTotals = featureTotals + event;
    }
    // Newest first, events of the same instant in their given order. The log holds them oldest first, so that
    // order is turned round rather than sorted.
    const auto older = [&events](std::size_t a, std::size_t b) { return events[a].at < events[b].at; };
    if (std::is_sorted(inWindow.begin(), inWindow.end(), older)) {
        std::reverse(inWindow.begin(), inWindow.end());
        for (auto run = inWindow.begin(); run != inWindow.end();) {
            const auto end = std::find_if(run, inWindow.end(),
                                          [&](std::size_t i) { return events[*run].at != events[i].at; });
            std::reverse(run, end);
            run = end;
        }
    } else {
        std::stable_sort(inWindow.begin(), inWindow.end(),
                         [&events](std::size_t a, std::size_t b) { return events[a].at > events[b].at; });
    }
    report.events.reserve(inWindow.size());
    for (const std::size_t index : inWindow)
        report.events.push_back(events[index]);
    return report;
}

} // namespace zv
