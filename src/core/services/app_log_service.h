#pragma once

#include "core/time/micro_date_time.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zv {

// In this order; the order is the level's index.
enum class LogLevel { debug, info, warn, error, matrix, http };

// "DEBUG", "INFO", "WARN", "ERROR", "MATRIX", "HTTP".
QString logLevelLabel(LogLevel level);

// One log record.
struct LogEntry {
    MicroDateTime timestamp; // local time
    LogLevel level = LogLevel::info;
    QString tag;
    QString message;
    std::optional<QString> details; // the request, the error, the stack trace

    // "HH:mm:ss.mmm" of the timestamp.
    QString formattedTime() const;
    // "[<time>] [<LABEL>] [<tag>] <message>", then "\nDetails: <details>" when there are details.
    QString toString() const;
};

// "<s> giây" below a minute, else "<m> phút" or "<m> phút <s> giây"; whole units, truncated.
QString formatOutageDuration(std::chrono::microseconds duration);

// The named arguments of AppLogService::warn and AppLogService::error:
//     AppLogService::error(u"Không mở được phòng"_s, {.error = QString::fromUtf8(e.what()), .tag = u"MATRIX"_s});
struct LogWarnOptions {
    std::optional<QString> details;
    QString tag = QStringLiteral("APP");
};
struct LogErrorOptions {
    std::optional<QString> error;      // the error's text
    std::optional<QString> stackTrace; // its stack trace, as text
    QString tag = QStringLiteral("APP");
};

// The process-wide diagnostic log: the most recent entries in memory only, each mirrored as one line on the
// debug console. Every URL written into a message, details or request passes through redactUrl before it is
// kept or printed. While the server cannot be reached, one cause is logged once and further failures with the
// same cause are only counted, until a closing line gives the outage's length and the number of attempts.
// Main thread only; every call returns at once.
class AppLogService
{
public:
    static constexpr int kMaxEntries = 800;

    using WarnOptions = LogWarnOptions;
    using ErrorOptions = LogErrorOptions;

    AppLogService() = delete;

    static void log(LogLevel level, const QString& tag, const QString& message,
        const std::optional<QString>& details = std::nullopt);
    static void debug(const QString& message, const QString& tag);
    static void info(const QString& message, const QString& tag);
    static void warn(const QString& message, const WarnOptions& options = {});
    // Details: "Error: <error>" and "StackTrace:\n<trace>" on their own lines, trimmed; none when neither is given.
    static void error(const QString& message, const ErrorOptions& options = {});
    static void matrix(const QString& message);
    static void http(const QString& message);

    // A transient network failure (`error` is its text). Opens an outage episode and logs it at warn under
    // `tag` when none is open for the same cause: true. Counts it silently when one is: false. An episode of
    // another cause is closed first. `request` is "<method> <host><path>".
    static bool reportNetworkFailure(const QString& error, const QString& tag,
        const std::optional<QString>& request = std::nullopt);
    // A request or sync went through: closes the open episode with its length and attempt count, if any.
    static void reportNetworkRecovered();
    // The Vietnamese cause of a network error's text, "Lỗi mạng không xác định" when none is recognised.
    static QString networkOutageSignature(const QString& error);

    // A copy of the entries, oldest first.
    static QList<LogEntry> logs();
    // Empties the list and drops the open episode without a closing line, then logs that the user cleared it.
    static void clear();
    // The diagnostic export: a fixed header, then one entry per line with control characters removed.
    static QString exportLogsAsString();

    // Replaces the clock that stamps entries, episodes and the export (null restores the system clock).
    static void setClockForTesting(std::function<MicroDateTime()> clock);
};

} // namespace zv
