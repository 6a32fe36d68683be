#include "core/ai/ai_usage_service.h"

#include "core/ai/ai_config_service.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QEvent>
#include <QDebug>
#include <QFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

// The users whose logs changed since the last write, and the promise that write keeps.
struct AIUsageService::Pending
{
    QSet<QString> users;
    QPromise<void> done;
};

namespace {

const auto kWriteEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

std::shared_ptr<AIUsageService>& installedService()
{
    static std::shared_ptr<AIUsageService> service = std::make_shared<AIUsageService>();
    return service;
}

} // namespace

AIUsageService::AIUsageService()
    : AIUsageService([] { return platform::prefs::Preferences(); }, [] { return QDateTime::currentDateTime(); })
{
}

AIUsageService::AIUsageService(std::function<platform::prefs::Preferences()> preferences,
                               std::function<QDateTime()> clock)
    : preferences_(std::move(preferences))
    , clock_(std::move(clock))
{
}

AIUsageService::~AIUsageService()
{
    *alive_ = false;
    // The worker writes into the preferences this service was given; they may go with it.
    if (job_.isRunning())
        job_.waitForFinished();
}

AIUsageService& AIUsageService::instance()
{
    return *installedService();
}

void AIUsageService::setInstance(std::shared_ptr<AIUsageService> service)
{
    installedService() = service ? std::move(service) : std::make_shared<AIUsageService>();
}

QString AIUsageService::storageKeyFor(const QString& userId)
{
    return u"vanu_ai_usage_v1_"_s + AIAccount::ownerFor(userId);
}

std::vector<AIUsageEvent>& AIUsageService::logOf(const QString& userId)
{
    auto found = logs_.find(userId);
    if (found != logs_.end())
        return *found;
    std::vector<AIUsageEvent> events;
    const QString key = storageKeyFor(userId);
    try {
        platform::prefs::Preferences preferences = preferences_();
        const std::string text = preferences.getRawString(key);
        if (!text.empty()) {
            const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
            if (parsed.is_discarded()) {
                // Kept aside rather than lost: the next write replaces the log.
                preferences.setRawString(key + u"_unreadable"_s, text);
                qDebug().noquote() << u"⚠️ AIUsageService: không đọc được nhật ký: the stored log is no JSON"_s;
            } else if (parsed.is_array()) {
                for (const nlohmann::json& element : parsed)
                    if (std::optional<AIUsageEvent> event = AIUsageEvent::tryParse(element))
                        events.push_back(std::move(*event));
            }
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ AIUsageService: không đọc được nhật ký: "_s + QString::fromUtf8(error.what());
    }
    return *logs_.insert(userId, std::move(events));
}

QCoro::Task<void> AIUsageService::record(QString userId, AIUsageEvent event)
{
    logOf(userId).push_back(std::move(event));
    scheduleWrite();
    std::shared_ptr<Pending> pending = pending_;
    pending->users.insert(userId);
    QFuture<void> written = pending->done.future();
    co_await written;
}

void AIUsageService::scheduleWrite()
{
    if (pending_)
        return;
    pending_ = std::make_shared<Pending>();
    pending_->done.start();
    // Posted behind the work already queued: a write costs milliseconds with a full log, and the request that
    // follows a failed candidate or the next piece of a stream should not wait for it.
    QCoreApplication::postEvent(this, new QEvent(kWriteEvent), Qt::LowEventPriority);
}

void AIUsageService::customEvent(QEvent* event)
{
    if (event->type() == kWriteEvent)
        writePending();
}

namespace {

// A user's log to write, and what became of the write: nothing, or the failure's text.
struct LogWrite
{
    QString userId;
    std::vector<AIUsageEvent> events;
    std::optional<QString> failure;
};

// Encodes and stores each log; runs on a worker thread (the preferences take calls from any thread).
std::vector<LogWrite> storeLogs(platform::prefs::Preferences preferences, std::vector<LogWrite> writes)
{
    for (LogWrite& write : writes) {
        try {
            nlohmann::ordered_json array = nlohmann::ordered_json::array();
            for (const AIUsageEvent& event : write.events)
                array.push_back(event.toJson());
            if (!preferences.setRawString(AIUsageService::storageKeyFor(write.userId), array.dump()))
                throw std::runtime_error("the preferences refused the write");
        } catch (const std::exception& error) {
            write.failure = QString::fromUtf8(error.what());
        }
        write.events.clear();
    }
    return writes;
}

} // namespace

void AIUsageService::writePending()
{
    // One write at a time: records made meanwhile wait in pending_ for the next one.
    if (inFlight_ || !pending_)
        return;
    inFlight_ = std::move(pending_);
    pending_.reset();
    auto writing = writeInBackground(inFlight_);
    Q_UNUSED(writing);
}

QCoro::Task<void> AIUsageService::writeInBackground(std::shared_ptr<Pending> pending)
{
    const QDateTime oldest = clock_().addSecs(-kMaxAgeSeconds);
    std::vector<LogWrite> writes;
    for (const QString& userId : pending->users) {
        std::vector<AIUsageEvent>& events = logOf(userId);
        std::erase_if(events, [&oldest](const AIUsageEvent& event) { return event.at < oldest; });
        if (events.size() > std::size_t(kMaxEvents))
            events.erase(events.begin(), events.end() - kMaxEvents);
        writes.push_back(LogWrite{userId, events, std::nullopt});
    }
    const std::shared_ptr<bool> alive = alive_;
    std::optional<platform::prefs::Preferences> preferences;
    try {
        preferences.emplace(preferences_());
    } catch (const std::exception& error) {
        for (LogWrite& write : writes)
            write.failure = QString::fromUtf8(error.what());
    }
    // Encoding and storing a full log takes tens of milliseconds: off the event loop, so that requests and
    // streams go on meanwhile.
    if (preferences) {
        QFuture<std::vector<LogWrite>> job = QtConcurrent::run(storeLogs, *preferences, std::move(writes));
        job_ = job;
        co_await job;
        if (!*alive)
            co_return;
        writes = job.takeResult();
    }
    QStringList written;
    for (const LogWrite& write : writes) {
        if (!write.failure) {
            written.push_back(write.userId);
            continue;
        }
        qDebug().noquote() << u"⚠️ AIUsageService: không ghi được sự kiện: "_s + *write.failure;
        // What is in memory is what the store holds, so the next write does not bring the lost ones back.
        logs_.remove(write.userId);
    }
    inFlight_.reset();
    pending->done.finish();
    for (const QString& userId : written)
        emit changes(userId);
    if (pending_)
        QCoreApplication::postEvent(this, new QEvent(kWriteEvent), Qt::LowEventPriority);
}

QCoro::Task<void> AIUsageService::waitForWrites()
{
    // A pending write starts only after the one in flight, so it is the last to end.
    std::shared_ptr<Pending> last = pending_ ? pending_ : inFlight_;
    if (!last)
        co_return;
    QFuture<void> written = last->done.future();
    co_await written;
}

QCoro::Task<std::vector<AIUsageEvent>> AIUsageService::load(QString userId)
{
    co_await waitForWrites();
    // A copy: the log stays in memory.
    std::vector<AIUsageEvent> events = logOf(userId);
    co_return events;
}

QCoro::Task<void> AIUsageService::clear(QString userId)
{
    co_await waitForWrites();
    logs_.remove(userId);
    platform::prefs::Preferences preferences = preferences_();
    if (!preferences.remove(storageKeyFor(userId)))
        throw std::runtime_error("the usage log could not be removed");
    emit changes(userId);
}

} // namespace zv
