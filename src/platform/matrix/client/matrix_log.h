#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace matrix {

// Severity of a library log event, most severe first.
enum class LogLevel { Wtf, Error, Warning, Info, Debug, Verbose };

// "wtf", "error", "warning", "info", "debug", "verbose".
QString toString(LogLevel level);

struct LogEvent {
    LogLevel level = LogLevel::Info;
    QString message;
    QString error;       // the error's text, when the event has one
    QString stackTrace;  // when the event has one
    QDateTime time;

    // The message, then " - " and the error when there is one, then a line break and the stack trace when
    // there is one.
    QString formatted() const;
};

// The library's log, one per process. Every event is first appended to the retained list, then handed to
// the callback (whatever its level), and printed to the console when its level is at least as severe as
// level(). The host takes it over once at start-up: it lowers the console level, installs its callback and
// may empty the retained list from there. The retained list keeps the newest kRetainLimit events. Messages
// must never carry tokens or passwords; URLs go through the HTTP layer's redaction first.
// Thread-safe; the callback runs on the thread that logged, outside the lock.
class Logs
{
public:
    static constexpr std::size_t kRetainLimit = 1000;
    using Callback = std::function<void(const LogEvent&)>;

    static Logs& instance();

    LogLevel level() const;
    void setLevel(LogLevel level);
    // Replaces the callback; an empty one removes it.
    void setCallback(Callback callback);

    std::vector<LogEvent> retained() const;
    void clearRetained();

    void log(LogLevel level, const QString& message, const QString& error = {}, const QString& stackTrace = {});
    void wtf(const QString& message, const QString& error = {}) { log(LogLevel::Wtf, message, error); }
    void e(const QString& message, const QString& error = {}) { log(LogLevel::Error, message, error); }
    void w(const QString& message, const QString& error = {}) { log(LogLevel::Warning, message, error); }
    void i(const QString& message) { log(LogLevel::Info, message); }
    void d(const QString& message) { log(LogLevel::Debug, message); }
    void v(const QString& message) { log(LogLevel::Verbose, message); }

private:
    Logs() = default;

    mutable std::mutex mutex_;
    LogLevel level_ = LogLevel::Info;
    std::shared_ptr<const Callback> callback_;
    std::vector<LogEvent> retained_;
};

} // namespace matrix
