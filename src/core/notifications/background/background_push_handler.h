#pragma once

#include "core/notifications/background/background_push_digest.h"
#include "core/notifications/background/notification_context_store.h"

#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace zv {

class AppForegroundState;
class PushRequestStore;

// One push as the push transport hands it over: its data texts and, when the sender set one, a notification
// part that the transport itself displays.
struct BackgroundPush
{
    QHash<QString, QString> data;
    bool hasNotificationPart = false;
};

// The one operating-system notification that stands for every event the background handler announced.
struct SummaryCard
{
    static constexpr quint32 kId = 90000001;
    static inline const QString kThreadId = QStringLiteral("vanu_background_digest");
    static inline const QString kDescription = QStringLiteral("Thông báo tin nhắn và cuộc gọi đến từ i-Zentrivo@QVR");

    QString title;
    QString body;
    // {"room_id": ..., "event_id": ...}; empty for the fallback card.
    QString payload;
    QString channelId;
    QString channelName;
    bool playSound = true;
    bool vibrate = true;
    // Updates of a card that already covers other events do not alert again.
    bool alertOnce = false;
    int number = 1;

    bool operator==(const SummaryCard&) const = default;
};

// The sound and vibration settings of the active user as the background handler reads them, and the channel
// they select.
struct BackgroundAlertChannel
{
    QString id;
    QString name;
    bool playSound = true;
    bool vibrate = true;
};

// Title and body of a summary card.
struct BackgroundSummaryTexts
{
    QString title;
    QString body;
};

// The card shown when the real one cannot be built.
struct BackgroundFallbackTexts
{
    QString title;
    QString body;
    bool alert = true;
};

// What the background handler needs besides its stores, all called on the handler's own thread.
struct BackgroundPushPresentation
{
    // Title and body from the fresh room contexts and the digest summary.
    std::function<BackgroundSummaryTexts(const QHash<QString, NotificationRoomContext>&, const BackgroundPushSummary&,
        qint64 nowMs)> build;
    // The channel of the active user's stored settings for the room (defaults when none stored).
    std::function<BackgroundAlertChannel(const std::optional<QString>& userId, const QString& roomId)> channelFor;
    // The silent channel, for a fallback card that does not alert.
    std::function<BackgroundAlertChannel()> silentChannel;
    // The fallback texts for a failure.
    std::function<BackgroundFallbackTexts(std::exception_ptr)> fallback;
    // Shows or updates the summary card; false (or an exception) when it could not be shown.
    std::function<bool(const SummaryCard&)> show;

    // The texts of the summary card and of the fallback card as this system words them, and the default
    // channels; `show` stays empty.
    static BackgroundPushPresentation defaults();
};

struct AlertTarget;

// The handler of pushes that arrive while the application is not in front: records the push for the active
// account, claims the alert in the ledger, adds the event to the digest and shows or updates the summary card
// from the digest and the room contexts. It keeps no state between pushes, uses only the stores it is given
// (its own connections, on its own thread) and never throws: a failure while building the card shows the
// fallback card.
class BackgroundPushHandler
{
public:
    BackgroundPushHandler(PushRequestStore& queue, BackgroundPushDigest& digest, const AppForegroundState& foreground,
        NotificationContextStore& contexts, BackgroundPushPresentation presentation,
        NotificationClock clock = systemNowMs);

    void handle(const BackgroundPush& push);
    // The pushes that piled up while the handler worked, as one: one transaction of claims, one digest write and
    // one card for all of them. A card that sounds sounds once.
    void handleAll(const QList<BackgroundPush>& pushes);

    // The tap entry point when no main context can receive it: the tap reaches the app through the launch
    // details or the response callback instead.
    static void notificationTapBackground();

private:
    void showCard(const QList<AlertTarget>& targets);
    void showFallback(std::exception_ptr error);

    PushRequestStore& queue_;
    BackgroundPushDigest& digest_;
    const AppForegroundState& foreground_;
    NotificationContextStore& contexts_;
    BackgroundPushPresentation presentation_;
    NotificationClock clock_;
};

} // namespace zv
