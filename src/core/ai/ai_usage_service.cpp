#include "core/ai/ai_usage_service.h"

#include "core/ai/ai_config_service.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QSet>
#include <QTimer>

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
    QTimer::singleShot(0, this, [this] { writePending(); });
}

void AIUsageService::writePending()
{
    std::shared_ptr<Pending> pending = std::move(pending_);
    pending_.reset();
    if (!pending)
        return;
    const QDateTime oldest = clock_().addSecs(-kMaxAgeSeconds);
    QStringList written;
    for (const QString& userId : pending->users) {
        std::vector<AIUsageEvent>& events = logOf(userId);
        std::erase_if(events, [&oldest](const AIUsageEvent& event) { return event.at < oldest; });
        if (events.size() > std::size_t(kMaxEvents))
            events.erase(events.begin(), events.end() - kMaxEvents);
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const AIUsageEvent& event : events)
            array.push_back(event.toJson());
        try {
            platform::prefs::Preferences preferences = preferences_();
            if (!preferences.setRawString(storageKeyFor(userId), array.dump()))
                throw std::runtime_error("the preferences refused the write");
            written.push_back(userId);
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ AIUsageService: không ghi được sự kiện: "_s + QString::fromUtf8(error.what());
            // What is in memory is what the store holds, so the next write does not bring the lost ones back.
            logs_.remove(userId);
        }
    }
    pending->done.finish();
    for (const QString& userId : written)
        emit changes(userId);
}

QCoro::Task<void> AIUsageService::waitForWrites()
{
    if (!pending_)
        co_return;
    QFuture<void> written = pending_->done.future();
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
