#pragma once

#include "core/notifications/background/background_push_digest.h"
#include "core/notifications/notification_delivery.h"
#include "core/notifications/notification_settings.h"
#include "core/notifications/payload/notification_tap_handler.h"
#include "core/notifications/presentation/notification_pictures.h"
#include "platform/async/shared_task.h"
#include "platform/services/local_notification_service.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

class PushRequestStore;

// The main context's operating-system notifications. A message becomes one notification per conversation,
// updated in place with the conversation's latest lines, the sender's picture or the media preview and the
// "Trả lời", "👍" and "Đã đọc" buttons; previews off leave only "i-Zentrivo@QVR" and a placeholder. Each event
// alerts at most once: shows are de-duplicated for 15 s, and an event the background push handler already
// announced on the summary card updates that card quietly or is promoted out of it, never alerting again.
// Every summary card change runs on one queue, and work overtaken by a read or a resume is dropped by a
// generation count. Message announcements that pile up within one turn of the event loop (a sync that brings many
// events) are claimed in one ledger transaction and shown once per conversation, by the newest. Never throws
// towards its callers. Main thread only.
class MessageNotificationPresenter final : public NotificationDelivery, public NotificationWithdrawal
{
public:
    using NotificationSource = std::function<std::shared_ptr<platform::LocalNotificationService>()>;

    struct Dependencies
    {
        // The desktop's notification service; null or an exception when there is none.
        NotificationSource notifications;
        // The ledger and digest shared with the background push handler; null without one.
        std::shared_ptr<PushRequestStore> ledger;
        std::shared_ptr<BackgroundPushDigest> digest;
        // A user's settings; the defaults when not given.
        std::function<NotificationSettings(const std::optional<QString>& userId)> settings;
        // Whether the room's push rule says not to notify; may throw (no client). Not given: never muted.
        std::function<QCoro::Task<bool>(QString roomId)> isRoomMuted;
        // A message body as one clean line; "Bạn có tin nhắn mới" for nothing.
        std::function<QString(const QString&)> formatBody;
        std::function<bool(const QString&)> isSocialRoomId;
        std::shared_ptr<NotificationPictures> pictures;
        // The sound file of a preset; empty for the desktop's message sound.
        std::function<QString(NotificationSoundPreset)> soundFile;
        std::function<qint64()> nowMs;
    };

    static constexpr qint64 kDedupWindowMs = 15'000;
    static constexpr int kHistoryPerConversation = 5;
    static constexpr int kMaxConversations = 20;
    static constexpr int kEventsPerRoom = 50;
    static constexpr int kMaxRooms = 30;
    static constexpr int kPollIntervalMs = 200;
    static constexpr int kPollTicks = 25;
    static constexpr int kAvatarWaitMs = 600;
    static constexpr int kMediaPollMs = 400;
    static constexpr int kMediaWaitMs = 16'000;
    // The longest the claims of delivered shows wait to be finished with the next claims.
    static constexpr int kFinishDelayMs = 25;

    explicit MessageNotificationPresenter(Dependencies dependencies);
    ~MessageNotificationPresenter() override;

    QCoro::Task<bool> showNotification(OsNotificationRequest request) override;
    QCoro::Task<void> cancelForEvent(QString eventId, std::optional<QString> roomId) override;
    QCoro::Task<void> cancelForRoom(QString roomId) override;
    QCoro::Task<bool> promoteClaimedEventToRichNotification(OsNotificationRequest request) override;
    QCoro::Task<void> updateSummarySilently(SummaryNotificationUpdate update) override;
    QCoro::Task<bool> isClaimedBySummary(QString roomId, QString eventId, std::optional<QString> userId) override;
    QCoro::Task<bool> canUpdateClaim(QString roomId, QString eventId, bool allowPending) override;
    QCoro::Task<bool> isOnlyDigestEvent(QString roomId, QString eventId) override;
    NotificationSettings getSettingsForUser(const std::optional<QString>& userId) const override;
    QCoro::Task<std::optional<QByteArray>> resolveMediaPreview(QString userId, QString eventId,
        std::optional<matrix::Event> event) override;
    QCoro::Task<void> refreshDigestAfterRoomRead(QString roomId) override;

    // The app came to the front: withdraws the summary card, empties the digest and tombstones every claim,
    // so nothing the background handler announced alerts again. Returns once its job has run.
    QCoro::Task<void> cancelBackgroundSummaryOnResume();
    // The main context's ledger and digest, once push is up; null for none.
    void attachPushStores(std::shared_ptr<PushRequestStore> ledger, std::shared_ptr<BackgroundPushDigest> digest);
    // The account was replaced: forgets its conversations and pictures (every account's without one).
    void clearConversationHistory(const std::optional<QString>& accountId);

    // The lines a conversation's notification shows, oldest first (for the settings screen's test and tests).
    QStringList conversationLines(const QString& targetUserId, const QString& roomId) const;

private:
    struct ConversationMessage
    {
        QString senderKey;
        QString senderName;
        std::optional<QString> avatarMxc;
        QString text;
        qint64 receivedAtMs = 0;
    };
    struct Shown
    {
        quint32 id = 0;
        QString error;
    };
    // What a show takes from the settings and the bookkeeping of its event.
    struct Noted
    {
        NotificationSoundPreset preset = NotificationSoundPreset::systemDefault;
        QString presetId;
        bool preview = true;
        bool enableSound = true;
        bool enableVibration = true;
        bool conversationMode = false;
        QString groupKey;
    };
    struct Composed
    {
        platform::LocalNotification notification;
        // Media was eligible and its picture is not there yet.
        bool awaitsPicture = false;
    };
    // An announcement waiting in a burst, and the caller waiting for its answer.
    struct BurstItem;
    struct BurstAwaiter
    {
        std::shared_ptr<BurstItem> item;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiting) noexcept;
        bool await_resume() const noexcept;
    };

    static std::optional<QString> payloadOf(const OsNotificationRequest& request);
    static QString groupKeyOf(const OsNotificationRequest& request);
    bool waitsForAvatar(const OsNotificationRequest& request, const std::function<bool()>& preview) const;
    void giveBack(const QString& dedupKey, bool isMediaRefresh);
    // One event shown on its own: a promotion, a media refresh, a social notification, one that waits for the
    // sender's picture or one without a claim.
    QCoro::Task<bool> presentAlone(OsNotificationRequest request, QString dedupKey, qint64 shownAt);
    // Settings, the room's events, the conversation's history.
    Noted note(const OsNotificationRequest& request, qint64 shownAt);
    Composed compose(const OsNotificationRequest& request, const Noted& noted, qint64 shownAt);
    BurstAwaiter joinBurst(OsNotificationRequest request, QString dedupKey);
    void workOffBurst();
    // The ledger finishes the claims of delivered shows once the finish timer fires, unless a transaction of its
    // own wrote them before.
    void scheduleFinishes();
    void flushFinishes();
    // Shows and calls `done` once with the id, or 0 and the error.
    void showThen(platform::LocalNotification notification, std::function<void(quint32, const QString&)> done);

    std::shared_ptr<platform::LocalNotificationService> service();
    QCoro::Task<Shown> show(platform::LocalNotification notification);
    void withdraw(quint32 id);
    qint64 now() const;
    QString formatBody(const QString& text) const;
    bool isSocialRoom(const QString& roomId) const;
    std::optional<QString> activeQueueUser() const;

    void recordEventForRoom(const QString& roomId, const QString& eventId);
    void recordConversationMessage(const QString& key, ConversationMessage message);
    void refreshWithMediaWhenReady(OsNotificationRequest request, quint32 id);
    void refreshSummaryWithMediaWhenReady(SummaryNotificationUpdate update);

    QCoro::Task<void> serialize(std::function<QCoro::Task<void>()> job);
    static QCoro::Task<void> runAfter(std::weak_ptr<int> alive, platform::async::SharedTask<void> previous,
                                      std::function<QCoro::Task<void>()> job);
    QCoro::Task<void> updateSummaryJob(SummaryNotificationUpdate update, quint64 generation);
    void pollPendingClaim(const SummaryNotificationUpdate& update, quint64 generation);
    QCoro::Task<void> presentRemainingDigest(std::optional<BackgroundPushSummary> remaining);
    QCoro::Task<void> refreshDigestAfterEventRead(QString roomId, QString eventId);
    void stopPollTimer(const QString& key);

    Dependencies d_;
    std::shared_ptr<platform::LocalNotificationService> service_;
    // Whether the service was looked up (it may be absent).
    bool looked_ = false;

    QHash<QString, qint64> recentShows_;
    // No key of recentShows_ is older than this.
    qint64 recentShowsOldest_ = 0;
    QHash<QString, QList<ConversationMessage>> conversations_;
    QStringList conversationOrder_;
    QSet<QString> mediaRefreshKeys_;
    QHash<QString, QStringList> roomEvents_;
    QStringList roomOrder_;
    // Ids shown during this run: an alert-once notification shown again is quiet.
    QSet<quint32> shownIds_;
    // Announcements waiting for the next turn of the event loop, oldest first.
    std::vector<std::shared_ptr<BurstItem>> burst_;

    QHash<QString, QTimer*> summaryPollTimers_;
    QSet<QString> summaryMediaRefreshKeys_;
    platform::async::SharedTask<void> summaryQueueTail_;
    quint64 summaryGeneration_ = 0;

    QTimer finishTimer_;

    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
