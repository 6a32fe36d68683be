#include "platform/matrix/client/matrix_log.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace matrix {

QString toString(LogLevel level)
{
    switch (level) {
    case LogLevel::Wtf:
        return u"wtf"_s;
    case LogLevel::Error:
        return u"error"_s;
    case LogLevel::Warning:
        return u"warning"_s;
    case LogLevel::Info:
        return u"info"_s;
    case LogLevel::Debug:
        return u"debug"_s;
    case LogLevel::Verbose:
        return u"verbose"_s;
    }
    return {};
}

QString LogEvent::formatted() const
{
    QString text = message;
    if (!error.isEmpty())
        text += u" - "_s + error;
    if (!stackTrace.isEmpty())
        text += u'\n' + stackTrace;
    return text;
}

Logs& Logs::instance()
{
    static Logs logs;
    return logs;
}

LogLevel Logs::level() const
{
    std::lock_guard lock(mutex_);
    return level_;
}

void Logs::setLevel(LogLevel level)
{
    std::lock_guard lock(mutex_);
    level_ = level;
}

void Logs::setCallback(Callback callback)
{
    std::lock_guard lock(mutex_);
    callback_ = callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr;
}

std::vector<LogEvent> Logs::retained() const
{
    std::lock_guard lock(mutex_);
    return retained_;
}

void Logs::clearRetained()
{
    std::lock_guard lock(mutex_);
    retained_.clear();
}

void Logs::log(LogLevel level, const QString& message, const QString& error, const QString& stackTrace)
{
    LogEvent event{level, message, error, stackTrace, QDateTime::currentDateTime()};
    std::shared_ptr<const Callback> callback;
    bool print = false;
    {
        std::lock_guard lock(mutex_);
        if (retained_.size() >= kRetainLimit)
            retained_.erase(retained_.begin(), retained_.begin() + (retained_.size() - kRetainLimit + 1));
        retained_.push_back(event);
        callback = callback_;
        print = level <= level_;
    }
    if (callback)
        (*callback)(event);
    if (print) {
        const QString line = u"[Matrix] "_s + event.formatted();
        if (level <= LogLevel::Error)
            qCritical().noquote() << line;
        else if (level == LogLevel::Warning)
            qWarning().noquote() << line;
        else
            qInfo().noquote() << line;
    }
}

} // namespace matrix
