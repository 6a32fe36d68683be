#include "core/services/app_log_service.h"

#include "core/services/secret_redactor.h"

#include <QDebug>

#include <deque>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

struct OutageEpisode {
    QString cause;
    std::optional<MicroDateTime> startedAt;
    int attempts = 0;
};

struct LogState {
    std::deque<LogEntry> entries;
    std::optional<OutageEpisode> episode;
    std::function<MicroDateTime()> clock;
};

LogState& state()
{
    static LogState instance;
    return instance;
}

MicroDateTime now()
{
    const auto& clock = state().clock;
    return clock ? clock() : MicroDateTime::nowLocal();
}

QString consoleMark(LogLevel level)
{
    switch (level) {
    case LogLevel::error:
        return u"🔴 "_s;
    case LogLevel::warn:
        return u"🟡 "_s;
    case LogLevel::matrix:
        return u"🔷 "_s;
    case LogLevel::http:
        return u"🌐 "_s;
    case LogLevel::debug:
    case LogLevel::info:
        break;
    }
    return u"\u2139\uFE0F "_s;
}

struct CauseRule {
    const char16_t* fragment;
    const char16_t* cause;
};

// Searched in this order: the first fragment found in the lower-cased error text names the cause.
constexpr CauseRule kCauseRules[] = {
    {u"failed host lookup", u"DNS không phân giải được tên miền"},
    {u"network is unreachable", u"Không có đường ra mạng"},
    {u"connection refused", u"Máy chủ từ chối kết nối"},
    {u"connection reset", u"Kết nối bị đặt lại"},
    {u"connection abort", u"Kết nối bị huỷ giữa chừng"},
    {u"connection closed", u"Kết nối bị đóng"},
    {u"connection terminated", u"TLS bị ngắt giữa chừng"},
    {u"broken pipe", u"Kết nối bị đứt khi đang gửi"},
    {u"timed out", u"Máy chủ không phản hồi kịp"},
    {u"timeoutexception", u"Máy chủ không phản hồi kịp"},
    {u"operation cancelled", u"Yêu cầu bị huỷ"},
    {u"request aborted", u"Yêu cầu bị huỷ do quá hạn phản hồi"},
    {u"requestabortedexception", u"Yêu cầu bị huỷ do quá hạn phản hồi"},
    {u"device is offline", u"Thiết bị đang ngoại tuyến"},
    {u"failed to fetch", u"Trình duyệt không kết nối được máy chủ"},
    {u"networkerror when attempting to fetch", u"Trình duyệt không kết nối được máy chủ"},
    {u"load failed", u"Trình duyệt không kết nối được máy chủ"},
    {u"xmlhttprequest error", u"Trình duyệt không kết nối được máy chủ"},
};

enum class EpisodeEnd { reconnected, changed };

// Clears the episode before anything is logged, so the closing line sees no open episode.
void closeEpisode(EpisodeEnd how)
{
    const OutageEpisode episode = *std::exchange(state().episode, std::nullopt);
    const QString durationPart =
        episode.startedAt ? u" sau "_s + formatOutageDuration(now() - *episode.startedAt) : QString();
    const QString ending = u"%1 (%2 lần thử)"_s.arg(durationPart).arg(episode.attempts);
    if (how == EpisodeEnd::reconnected)
        AppLogService::log(LogLevel::info, u"HTTP"_s, u"Đã kết nối lại máy chủ"_s + ending);
    else
        AppLogService::log(LogLevel::warn, u"HTTP"_s,
            u"Sự cố đổi nguyên nhân — \"%1\" kết thúc"_s.arg(episode.cause) + ending);
}

// "<method> <host><path>": the address part goes through the URL redactor like any URL.
QString redactRequest(const QString& request)
{
    const auto space = request.indexOf(u' ');
    if (space < 0)
        return redactUrl(request);
    return request.left(space + 1) + redactUrl(request.mid(space + 1));
}

bool isRemovedControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u <= 0x08) || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

} // namespace

QString logLevelLabel(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return u"DEBUG"_s;
    case LogLevel::info:
        return u"INFO"_s;
    case LogLevel::warn:
        return u"WARN"_s;
    case LogLevel::error:
        return u"ERROR"_s;
    case LogLevel::matrix:
        return u"MATRIX"_s;
    case LogLevel::http:
        return u"HTTP"_s;
    }
    return u"INFO"_s;
}

QString LogEntry::formattedTime() const
{
    return timestamp.toQDateTime().toString(u"HH:mm:ss.zzz"_s);
}

QString LogEntry::toString() const
{
    QString text = u"[%1] [%2] [%3] %4"_s.arg(formattedTime(), logLevelLabel(level), tag, message);
    if (details && !details->isEmpty())
        text += u"\nDetails: "_s + *details;
    return text;
}

QString formatOutageDuration(std::chrono::microseconds duration)
{
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (minutes < 1)
        return u"%1 giây"_s.arg(seconds);
    const auto rest = seconds % 60;
    if (rest == 0)
        return u"%1 phút"_s.arg(minutes);
    return u"%1 phút %2 giây"_s.arg(minutes).arg(rest);
}

void AppLogService::log(LogLevel level, const QString& tag, const QString& message,
    const std::optional<QString>& details)
{
    LogEntry entry{now(), level, tag, redactUrlsInText(message),
        details ? std::optional<QString>(redactUrlsInText(*details)) : std::nullopt};

    auto& entries = state().entries;
    while (entries.size() >= std::size_t(kMaxEntries))
        entries.pop_front();

    QString line = consoleMark(level) + u"[%1][%2] %3"_s.arg(logLevelLabel(level), tag, entry.message);
    if (level == LogLevel::error && entry.details)
        line += u'\n' + *entry.details;
    entries.push_back(std::move(entry));
    qDebug().noquote() << line;
}

void AppLogService::debug(const QString& message, const QString& tag)
{
    log(LogLevel::debug, tag, message);
}

void AppLogService::info(const QString& message, const QString& tag)
{
    log(LogLevel::info, tag, message);
}

void AppLogService::warn(const QString& message, const WarnOptions& options)
{
    log(LogLevel::warn, options.tag, message, options.details);
}

void AppLogService::error(const QString& message, const ErrorOptions& options)
{
    QStringList lines;
    if (options.error)
        lines.append(u"Error: "_s + *options.error);
    if (options.stackTrace)
        lines.append(u"StackTrace:\n"_s + *options.stackTrace);
    std::optional<QString> details;
    if (!lines.isEmpty())
        details = lines.join(u'\n').trimmed();
    log(LogLevel::error, options.tag, message, details);
}

void AppLogService::matrix(const QString& message)
{
    log(LogLevel::matrix, u"MATRIX"_s, message);
}

void AppLogService::http(const QString& message)
{
    log(LogLevel::http, u"HTTP"_s, message);
}

bool AppLogService::reportNetworkFailure(const QString& error, const QString& tag,
    const std::optional<QString>& request)
{
    const QString cause = networkOutageSignature(error);
    auto& episode = state().episode;
    if (episode && episode->cause == cause) {
        ++episode->attempts;
        return false;
    }
    if (episode)
        closeEpisode(EpisodeEnd::changed);
    episode = OutageEpisode{cause, now(), 1};
    const QString details = request ? u"%1 | Request: %2"_s.arg(error, redactRequest(*request)) : error;
    log(LogLevel::warn, tag, u"Mất kết nối máy chủ: "_s + cause, details);
    return true;
}

void AppLogService::reportNetworkRecovered()
{
    if (state().episode)
        closeEpisode(EpisodeEnd::reconnected);
}

QString AppLogService::networkOutageSignature(const QString& error)
{
    const QString text = error.toLower();
    for (const auto& rule : kCauseRules) {
        if (text.contains(QStringView(rule.fragment)))
            return QString::fromUtf16(rule.cause);
    }
    return u"Lỗi mạng không xác định"_s;
}

QList<LogEntry> AppLogService::logs()
{
    const auto& entries = state().entries;
    return QList<LogEntry>(entries.begin(), entries.end());
}

void AppLogService::clear()
{
    state().entries.clear();
    state().episode.reset();
    info(u"Logs cleared by user"_s, u"SYSTEM"_s);
}

QString AppLogService::exportLogsAsString()
{
    const QList<LogEntry> snapshot = logs();
    QString text = u"=== VANU CHAT DIAGNOSTIC LOGS ===\n"_s;
    text += u"Generated at: "_s + now().toIso8601String() + u'\n';
    text += u"Total entries: %1\n"_s.arg(snapshot.size());
    text += QString(33, u'=') + u"\n\n"_s;
    for (const LogEntry& entry : snapshot) {
        QString line = entry.toString();
        line.removeIf(isRemovedControl);
        text += line + u'\n';
    }
    return text;
}

void AppLogService::setClockForTesting(std::function<MicroDateTime()> clock)
{
    state().clock = std::move(clock);
}

} // namespace zv
