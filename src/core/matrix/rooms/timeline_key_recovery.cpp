#include "core/matrix/rooms/timeline_key_recovery.h"
#include "core/matrix/rooms/detached_work.h"

#include "core/services/app_log_service.h"
#include "core/services/keyed_work_queue.h"
#include "platform/async/timeout.h"
#include "platform/matrix/e2ee/backup_request_outcome.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


std::optional<QString> nonEmptyText(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    QString text = QString::fromStdString(it->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isOlderThan(const QDateTime& last, const QDateTime& now, std::chrono::milliseconds span)
{
    return last.msecsTo(now) > span.count();
}

} // namespace

TimelineKeyRecovery::TimelineKeyRecovery(Host host, std::shared_ptr<RoomServiceClock> clock)
    : host_(std::move(host))
    , clock_(std::move(clock))
{
}

TimelineKeyRecovery::~TimelineKeyRecovery()
{
    *alive_ = false;
}

QString TimelineKeyRecovery::automaticBackupSessionKey(const QString& roomId, const QString& sessionId)
{
    return u"backup-session:"_s + roomId + u'|' + sessionId;
}

bool TimelineKeyRecovery::isSessionConfigMismatch(const QString& text)
{
    return text.toLower().contains(u"invalid mac length"_s);
}

DecryptionFailureKind TimelineKeyRecovery::decryptionFailureKindFromContent(const nlohmann::json& content)
{
    QString code;
    QString message;
    if (content.is_object()) {
        const auto error = content.find("error");
        if (error != content.end() && error->is_string())
            code = QString::fromStdString(error->get<std::string>()).trimmed().toUpper();
        const auto errorMessage = content.find("error_message");
        const auto msgtype = content.find("msgtype");
        const auto body = content.find("body");
        if (errorMessage != content.end() && errorMessage->is_string())
            message = QString::fromStdString(errorMessage->get<std::string>());
        else if (msgtype != content.end() && msgtype->is_string() && msgtype->get<std::string>() == "m.bad.encrypted"
                 && body != content.end() && body->is_string())
            message = QString::fromStdString(body->get<std::string>());
        message = message.toLower();
    }
    if (code == u"INVALID_MAC"_s || code == u"INVALID_SIGNATURE"_s || code == u"BAD_SIGNATURE"_s
        || message.contains(u"invalid mac"_s) || message.contains(u"invalidmac"_s)
        || message.contains(u"invalid signature"_s) || message.contains(u"invalidsignature"_s)
        || message.contains(u"bad signature"_s) || message == u"the secure channel with the sender was corrupted."_s)
        return DecryptionFailureKind::integrityFailure;
    if (code == u"UNKNOWN_MESSAGE_INDEX"_s || message.contains(u"unknown message index"_s)
        || message.contains(u"unknownmessageindex"_s))
        return DecryptionFailureKind::earlierIndex;
    if (code == u"UNKNOWN_INBOUND_SESSION_ID"_s || code == u"UNKNOWN_INBOUND_SESSION"_s
        || message.trimmed() == u"the sender has not sent us the session key."_s)
        return DecryptionFailureKind::missingKey;
    return DecryptionFailureKind::unknown;
}

KeyedWorkQueue& TimelineKeyRecovery::queue()
{
    if (!queue_) {
        std::weak_ptr<bool> alive = alive_;
        queue_ = std::make_unique<KeyedWorkQueue>(
            [this, alive](int generation) {
                return !alive.expired() && *alive.lock() && generation == int(host_.sessionGeneration());
            },
            [this, alive] { return !alive.expired() && *alive.lock() && automaticKeyBackupPaused(); });
    }
    return *queue_;
}

bool TimelineKeyRecovery::automaticKeyBackupPaused() const
{
    if (host_.hasForegroundSends())
        return true;
    matrix::Client* client = host_.currentClient();
    if (!client)
        return false;
    return host_.hasActiveVerification(client);
}

void TimelineKeyRecovery::drainQueue()
{
    if (queue_)
        queue_->pump();
}

bool TimelineKeyRecovery::hasRetryTimer(const QString& roomId) const
{
    const auto it = retryTimers_.constFind(roomId);
    return it != retryTimers_.cend() && *it && (*it)->isActive();
}

void TimelineKeyRecovery::cancelRetryTimer(const QString& roomId)
{
    if (const auto timer = retryTimers_.take(roomId))
        timer->cancel();
}

void TimelineKeyRecovery::automaticSessionKeyReceived(const QString& roomId, const QString& sessionId)
{
    const QString key = automaticBackupSessionKey(roomId, sessionId);
    if (failureRecords_.remove(key) > 0)
        failureOrder_.removeOne(key);
    requestThrottle_.remove(key);
}

void TimelineKeyRecovery::autoRequestKeysForUndecryptedMessages(const QString& roomId,
    const std::vector<Event>& newestFirst)
{
    try {
        const QDateTime now = clock_->now();
        const std::size_t count = std::min<std::size_t>(newestFirst.size(), kScanWindow);
        const std::shared_ptr<TimelineKeyManager> keys = host_.keyManager(roomId);
        bool anyUndecryptable = false;
        bool anyMismatch = false;
        for (std::size_t i = 0; i < count; ++i) {
            const Event& event = newestFirst[i];
            if (event.type != u"m.room.encrypted"_s)
                continue;
            if (const auto body = nonEmptyText(event.content, "body"); body && isSessionConfigMismatch(*body))
                anyMismatch = true;
            if (!event.undecryptable)
                continue;
            anyUndecryptable = true;
            const auto sessionId = nonEmptyText(event.content, "session_id");
            const QString key = sessionId ? automaticBackupSessionKey(roomId, *sessionId)
                                          : u"event:"_s + roomId + u'|' + event.eventId;
            const auto last = requestThrottle_.constFind(key);
            if (last != requestThrottle_.cend() && !isOlderThan(*last, now, kRequestThrottle))
                continue;
            requestThrottle_.insert(key, now);
            const auto senderKey = nonEmptyText(event.content, "sender_key");
            if (sessionId && senderKey && keys
                && decryptionFailureKindFromContent(event.content) != DecryptionFailureKind::integrityFailure)
                runQuietly(scheduleAutomaticKeyRequest(roomId, *sessionId, *senderKey, keys));
        }
        if (!anyUndecryptable)
            return;

        const auto lastLoad = backupLoadThrottle_.constFind(roomId);
        if (lastLoad == backupLoadThrottle_.cend() || isOlderThan(*lastLoad, now, kBackupLoadThrottle)) {
            backupLoadThrottle_.insert(roomId, now);
            if (keys) {
                std::function<QCoro::Task<void>()> loader = [keys, roomId]() { return keys->loadRoomKeys(roomId); };
                runQuietly(loadAutomaticRoomKeysFromBackup(roomId, std::move(loader)));
            }
        }

        if (!warnedRooms_.contains(roomId)) {
            warnedRooms_.insert(roomId);
            if (anyMismatch) {
                AppLogService::warn(u"Phát hiện tin nhắn có session crypto không tương thích ở "_s + roomId
                        + u" (phiên Megolm bị ghim SessionConfig v2). Đang dựng lại phiên từ online key backup."_s,
                    {.details = std::nullopt, .tag = u"E2EE"_s});
                runQuietly(repairSessionConfigsInBackground(roomId));
            } else {
                AppLogService::warn(u"Thiếu khoá giải mã ở "_s + roomId
                        + u": đang thử online key backup. Nếu backup không có, người dùng cần chạm vào tin nhắn để xin khoá từ thiết bị khác."_s,
                    {.details = std::nullopt, .tag = u"E2EE"_s});
            }
        }
        scheduleAutoDecryptionRetry(roomId);
    } catch (...) {
        // The recovery never stops the rebuild; the next pass tries again.
    }
}

void TimelineKeyRecovery::scheduleAutoDecryptionRetry(const QString& roomId)
{
    if (hasRetryTimer(roomId))
        return;
    std::weak_ptr<bool> alive = alive_;
    retryTimers_.insert(roomId, clock_->startTimer(kRetryDelay, [this, alive, roomId] {
        if (alive.expired() || !*alive.lock())
            return;
        if (host_.hasOpenTimeline(roomId))
            host_.requestPass(roomId);
    }));
}

QCoro::Task<void> TimelineKeyRecovery::trackPending(QCoro::Task<void> work)
{
    std::shared_ptr<int> pending = pending_;
    ++*pending;
    try {
        co_await work;
    } catch (...) {
        --*pending;
        throw;
    }
    --*pending;
}

QCoro::Task<void> TimelineKeyRecovery::scheduleAutomaticKeyRequest(QString roomId, QString sessionId,
    QString senderKey, std::shared_ptr<TimelineKeyManager> keys)
{
    matrix::Client* client = host_.currentClient();
    const qint64 sessionGeneration = host_.sessionGeneration();
    const QString key = automaticBackupSessionKey(roomId, sessionId);
    if (suspended_ || scheduledRequestKeys_.contains(key))
        co_return;
    scheduledRequestKeys_.insert(key);
    const int recoveryGeneration = recoveryGeneration_;
    const bool priority = host_.isPriorityRoom(roomId);
    std::weak_ptr<bool> alive = alive_;
    std::function<QCoro::Task<bool>()> work = [this, alive, roomId, sessionId, senderKey, keys, recoveryGeneration,
                                                  sessionGeneration, client]() -> QCoro::Task<bool> {
        if (alive.expired())
            return []() -> QCoro::Task<bool> { co_return false; }();
        return runKeyRequest(roomId, sessionId, senderKey, keys, recoveryGeneration, sessionGeneration, client);
    };
    std::shared_ptr<int> pending = pending_;
    ++*pending;
    std::exception_ptr failure;
    try {
        co_await queue().schedule<bool>(key, std::move(work), int(sessionGeneration), priority);
    } catch (...) {
        failure = std::current_exception();
    }
    --*pending;
    if (!alive.expired())
        scheduledRequestKeys_.remove(key);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> TimelineKeyRecovery::runKeyRequest(QString roomId, QString sessionId, QString senderKey,
    std::shared_ptr<TimelineKeyManager> keys, int recoveryGeneration, qint64 scheduledSessionGeneration,
    matrix::Client* client)
{
    std::weak_ptr<bool> alive = alive_;
    const QString key = automaticBackupSessionKey(roomId, sessionId);
    if (suspended_ || recoveryGeneration != recoveryGeneration_)
        co_return false;
    const qint64 startedSessionGeneration = host_.sessionGeneration();
    auto isCurrent = [this, alive, recoveryGeneration, scheduledSessionGeneration, startedSessionGeneration,
                         client]() {
        if (alive.expired() || !*alive.lock())
            return false;
        const qint64 now = host_.sessionGeneration();
        return recoveryGeneration == recoveryGeneration_ && now == scheduledSessionGeneration
            && now == startedSessionGeneration && host_.currentClient() == client;
    };
    refreshAutomaticKeyFailureContext(contextVersion_);
    if (!isCurrent())
        co_return false;
    if (const auto record = failureRecord(key); record && record->failures > 0 && clock_->now() < record->until)
        co_return false;

    try {
        const std::optional<QString> version = co_await keys->currentBackupVersion();
        if (!isCurrent())
            co_return false;
        refreshAutomaticKeyFailureContext(version);
        if (const auto record = failureRecord(key); record && clock_->now() < record->until)
            co_return false;
        QString versionText;
        if (version)
            versionText = *version;
        matrix::e2ee::BackupRequestOutcome::Action action = [keys, roomId, sessionId, senderKey](
                                                                QVariant context) -> QCoro::Task<void> {
            return keys->requestSessionFromBackup(roomId, sessionId, senderKey, std::move(context));
        };
        const std::optional<QString> requestedVersion = version;
        std::function<QCoro::Task<void>()> fetch = [action, roomId, sessionId, versionText]() -> QCoro::Task<void> {
            return [](matrix::e2ee::BackupRequestOutcome::Action act, QString room, QString session,
                       QString ver) -> QCoro::Task<void> {
                co_await matrix::e2ee::BackupRequestOutcome::run(act, room, session, ver);
            }(action, roomId, sessionId, versionText);
        };
        // The outcome is read through its own run so that the single flight shares only the fetch itself.
        matrix::e2ee::BackupRequestOutcome outcome;
        bool sharedFetch = singleFlight_.isPending(u"session:"_s + roomId + u'|' + sessionId);
        if (sharedFetch) {
            co_await singleFlight_.run(u"session:"_s + roomId + u'|' + sessionId, fetch);
        } else {
            auto outcomeHolder = std::make_shared<matrix::e2ee::BackupRequestOutcome>();
            std::function<QCoro::Task<void>()> observed = [action, roomId, sessionId, versionText,
                                                              outcomeHolder]() -> QCoro::Task<void> {
                return [](matrix::e2ee::BackupRequestOutcome::Action act, QString room, QString session, QString ver,
                           std::shared_ptr<matrix::e2ee::BackupRequestOutcome> holder) -> QCoro::Task<void> {
                    *holder = co_await matrix::e2ee::BackupRequestOutcome::run(act, room, session, ver);
                }(action, roomId, sessionId, versionText, outcomeHolder);
            };
            co_await singleFlight_.run(u"session:"_s + roomId + u'|' + sessionId, observed);
            outcome = *outcomeHolder;
        }
        if (isCurrent() && contextVersion_ == requestedVersion) {
            const auto index = keys->firstKnownIndex(roomId, sessionId);
            if (index && *index == 0) {
                if (failureRecords_.remove(key) > 0)
                    failureOrder_.removeOne(key);
            } else {
                recordAutomaticKeyFailure(key, outcome.isDefinitiveMiss());
            }
        }
    } catch (...) {
        if (isCurrent())
            recordAutomaticKeyFailure(key, false);
        throw;
    }
    co_return true;
}

QCoro::Task<void> TimelineKeyRecovery::loadAutomaticRoomKeysFromBackup(QString roomId,
    std::function<QCoro::Task<void>()> loader)
{
    if (suspended_)
        co_return;
    const int recoveryGeneration = recoveryGeneration_;
    const qint64 sessionGeneration = host_.sessionGeneration();
    const bool priority = host_.isPriorityRoom(roomId);
    const QString key = u"backup-room:"_s + roomId;
    std::weak_ptr<bool> alive = alive_;
    std::function<QCoro::Task<void>()> flight = [this, alive, key, loader, recoveryGeneration, sessionGeneration,
                                                    priority]() -> QCoro::Task<void> {
        std::function<QCoro::Task<bool>()> work = [this, alive, loader, recoveryGeneration]() -> QCoro::Task<bool> {
            return [](TimelineKeyRecovery* self, std::weak_ptr<bool> life, std::function<QCoro::Task<void>()> load,
                       int generation) -> QCoro::Task<bool> {
                if (life.expired() || self->suspended_ || generation != self->recoveryGeneration_)
                    co_return false;
                co_await load();
                co_return true;
            }(this, alive, loader, recoveryGeneration);
        };
        return [](KeyedWorkQueue* q, QString k, std::function<QCoro::Task<bool>()> w, int generation,
                   bool first) -> QCoro::Task<void> {
            co_await q->schedule<bool>(k, std::move(w), generation, first);
        }(&queue(), key, std::move(work), int(sessionGeneration), priority);
    };
    co_await trackPending(singleFlight_.run(key, std::move(flight)));
}

QCoro::Task<void> TimelineKeyRecovery::repairSessionConfigsInBackground(QString roomId)
{
    std::weak_ptr<bool> alive = alive_;
    const std::shared_ptr<TimelineKeyManager> keys = host_.keyManager(roomId);
    if (!keys || !keys->isBackupKeyCached() || !host_.repairSessions) {
        warnedRooms_.remove(roomId);
        co_return;
    }
    try {
        const int repaired = co_await host_.repairSessions(roomId);
        if (alive.expired())
            co_return;
        if (repaired > 0)
            AppLogService::matrix(u"🔐 Đã dựng lại phiên khoá và giải mã được %1 tin ở "_s.arg(repaired) + roomId);
    } catch (const std::exception& error) {
        if (alive.expired())
            co_return;
        AppLogService::warn(u"Sửa phiên khoá thất bại ở "_s + roomId + u": "_s + QString::fromUtf8(error.what()),
            {.details = std::nullopt, .tag = u"E2EE"_s});
        warnedRooms_.remove(roomId);
    }
}

void TimelineKeyRecovery::recordAutomaticKeyFailure(const QString& key, bool confirmedMissing)
{
    int failures = 0;
    if (!confirmedMissing) {
        const auto old = failureRecords_.constFind(key);
        failures = (old == failureRecords_.cend() ? 0 : old->failures) + 1;
    }
    std::chrono::milliseconds delay = kMissingKeyDelay;
    if (!confirmedMissing) {
        const int exponent = std::clamp(failures - 1, 0, 4);
        const qint64 seconds = std::clamp<qint64>(5LL << exponent, 5, 60);
        delay = std::chrono::seconds(seconds);
    }
    if (failureRecords_.remove(key) > 0)
        failureOrder_.removeOne(key);
    failureRecords_.insert(key, FailureRecord{failures, clock_->now().addMSecs(delay.count())});
    failureOrder_.append(key);
    while (failureOrder_.size() > kMaxFailureRecords)
        failureRecords_.remove(failureOrder_.takeFirst());
}

void TimelineKeyRecovery::refreshAutomaticKeyFailureContext(const std::optional<QString>& version)
{
    const qint64 generation = host_.sessionGeneration();
    if (contextGeneration_ == generation && contextVersion_ == version)
        return;
    failureRecords_.clear();
    failureOrder_.clear();
    contextGeneration_ = generation;
    contextVersion_ = version;
}

std::optional<TimelineKeyRecovery::FailureRecord> TimelineKeyRecovery::failureRecord(const QString& key) const
{
    const auto it = failureRecords_.constFind(key);
    if (it == failureRecords_.cend())
        return std::nullopt;
    return *it;
}

QCoro::Task<void> TimelineKeyRecovery::beginAutomaticKeyRestore()
{
    suspended_ = true;
    ++recoveryGeneration_;
    if (queue_)
        queue_->cancelPending();
    scheduledRequestKeys_.clear();
    std::shared_ptr<int> pending = pending_;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<RoomServiceClock> clock = clock_;
    const QDateTime deadline = clock->now().addMSecs(4000);
    // Running requests and loads are given at most 4 s; their failures do not matter here.
    while (*pending > 0 && clock->now() < deadline) {
        const qint64 left = clock->now().msecsTo(deadline);
        co_await ClockDelay{*clock, std::chrono::milliseconds(std::min<qint64>(50, left))};
        if (alive.expired())
            co_return;
    }
}

void TimelineKeyRecovery::finishAutomaticKeyRestore()
{
    suspended_ = false;
}

void TimelineKeyRecovery::reset()
{
    if (queue_)
        queue_->cancelPending();
    for (auto& timer : retryTimers_) {
        if (timer)
            timer->cancel();
    }
    retryTimers_.clear();
    requestThrottle_.clear();
    backupLoadThrottle_.clear();
    warnedRooms_.clear();
    scheduledRequestKeys_.clear();
    failureRecords_.clear();
    failureOrder_.clear();
    contextGeneration_.reset();
    contextVersion_.reset();
    singleFlight_.reset();
    pending_ = std::make_shared<int>(0);
    ++recoveryGeneration_;
    suspended_ = false;
}

} // namespace zv
