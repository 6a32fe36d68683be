#pragma once

#include "core/ai/ai_text_stream.h"

#include <QDateTime>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

// The feature an AI call is booked to; stored by name.
enum class AIFeature { assistant, compose, summary, chatTools, social, imageGeneration, imageEdit, imageCaption,
                       connectionTest, other };
enum class AIUsageOutcome { success, error, cancelled };

QString toString(AIFeature feature);
// `other` for an unknown name.
AIFeature aiFeatureFromString(const QString& name);
QString toString(AIUsageOutcome outcome);
// `success` for an unknown name.
AIUsageOutcome aiUsageOutcomeFromString(const QString& name);

// One recorded AI HTTP call.
struct AIUsageEvent
{
    QDateTime at;
    QString provider;
    QString model;
    AIFeature feature = AIFeature::other;
    AIUsageOutcome outcome = AIUsageOutcome::success;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    bool estimated = true;
    qint64 durationMs = 0;
    std::optional<int> statusCode;
    std::optional<QString> errorSnippet;

    // Keys "at", "provider", "model", "feature", "outcome", "in", "out", "est", "ms", then "status" and "err"
    // when present.
    nlohmann::ordered_json toJson() const;
    // None unless `value` is an object whose "at" is an integer, or when a field has the wrong type.
    static std::optional<AIUsageEvent> tryParse(const nlohmann::json& value);

    bool operator==(const AIUsageEvent&) const = default;
};

struct AIUsageTotals
{
    qint64 calls = 0;
    qint64 errors = 0;
    qint64 cancelled = 0;
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    bool anyEstimated = false;

    static AIUsageTotals zero() { return {}; }
    AIUsageTotals operator+(const AIUsageEvent& event) const;
    bool operator==(const AIUsageTotals&) const = default;
};

// The usage of the last `days` calendar days, summed by day, provider and feature.
struct AIUsageReport
{
    std::vector<AIUsageEvent> events; // newest first
    AIUsageTotals totals;
    // Each day of the window by its local midnight, first day to today.
    std::vector<std::pair<QDateTime, AIUsageTotals>> byDay;
    // In the order of their first event.
    std::vector<std::pair<QString, AIUsageTotals>> byProvider;
    std::vector<std::pair<AIFeature, AIUsageTotals>> byFeature;

    static AIUsageReport from(const std::vector<AIUsageEvent>& events, int days, const QDateTime& now);
};

// The usage figures of a response body.
struct AIUsageNumbers
{
    qint64 input = 0;
    qint64 output = 0;
};

// The text of a failure: what() of a standard exception, "Unknown error" for anything else.
QString exceptionText(std::exception_ptr failure);

// What rides in HttpRequest::context of an AI request: the feature it is booked to, and the recorder's call.
struct AIRequestContext
{
    AIFeature feature = AIFeature::other;
    quint64 call = 0;
};

// The feature the calls started inside a scope are booked to. The client reads it when a request starts and
// carries it in each HTTP request's context, so work that runs later in the same request still counts.
class AIUsageScope
{
public:
    // Runs `body` with `feature` as the current feature; the previous one is back afterwards.
    template <class Body>
    static decltype(auto) run(AIFeature feature, Body&& body)
    {
        const Restore restore(std::exchange(current_, feature));
        return std::forward<Body>(body)();
    }
    static std::optional<AIFeature> current() { return current_; }
    // A stream that runs `body` with `feature` as the current feature once it is listened to (on the event
    // loop's next turn, after the caller has connected; never when it is cancelled before that) and forwards
    // its pieces, end and failure. Cancelling it cancels the inner stream.
    static AiTextStreamPtr stream(AIFeature feature, std::function<AiTextStreamPtr()> body);

private:
    struct Restore
    {
        explicit Restore(std::optional<AIFeature> previous) : previous(previous) {}
        ~Restore() { current_ = previous; }
        std::optional<AIFeature> previous;
    };
    static thread_local std::optional<AIFeature> current_;
};

} // namespace zv

Q_DECLARE_METATYPE(zv::AIRequestContext)
