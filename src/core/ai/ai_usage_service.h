#pragma once

#include "core/ai/ai_usage.h"
#include "platform/prefs/preferences.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

// The per-user usage log in the preferences: "vanu_ai_usage_v1_<owner>", a JSON array of events oldest
// first, at most 5000 and none older than 90 days at the time of the last write. The decoded log of each user
// stays in memory once read; records made while a write is pending fold into that write, so a burst of calls
// costs one write and one changes() emission. The log is encoded and stored on a worker thread, one write at a
// time. Main thread only.
class AIUsageService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxEvents = 5000;
    static constexpr qint64 kMaxAgeSeconds = 90LL * 24 * 60 * 60;

    // Over the platform's preferences (looked up at each write) and the system clock.
    AIUsageService();
    AIUsageService(std::function<platform::prefs::Preferences()> preferences, std::function<QDateTime()> clock);
    ~AIUsageService() override;

    static AIUsageService& instance();
    static void setInstance(std::shared_ptr<AIUsageService> service);

    // Appends `event` to `userId`'s log; completes when the write holding it is done. Never throws: a failed
    // write loses its events (with a debug line).
    QCoro::Task<void> record(QString userId, AIUsageEvent event);
    // The log oldest first, once every write asked for before it has finished.
    QCoro::Task<std::vector<AIUsageEvent>> load(QString userId);
    // Removes the user's log; throws when the preferences refuse.
    QCoro::Task<void> clear(QString userId);

    static QString storageKeyFor(const QString& userId);

signals:
    // After each completed write and each clear, with the user concerned.
    void changes(const QString& userId);

protected:
    void customEvent(QEvent* event) override;

private:
    struct Pending;
    std::vector<AIUsageEvent>& logOf(const QString& userId);
    void scheduleWrite();
    void writePending();
    QCoro::Task<void> writeInBackground(std::shared_ptr<Pending> pending);
    QCoro::Task<void> waitForWrites();

    std::function<platform::prefs::Preferences()> preferences_;
    std::function<QDateTime()> clock_;
    QHash<QString, std::vector<AIUsageEvent>> logs_;
    std::shared_ptr<Pending> pending_;
    // The write being stored on a worker thread.
    std::shared_ptr<Pending> inFlight_;
    QFuture<void> job_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
