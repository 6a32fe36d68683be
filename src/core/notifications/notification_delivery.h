#pragma once

#include "core/notifications/notification_settings.h"
#include "platform/matrix/model/event.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

// What a notification of a social event carries besides its texts: where a tap leads and what it is about.
struct SocialNotificationTarget
{
    QString route;
    QString postId;
    std::optional<QString> commentId;
    // "post", "mention", "comment", "reply", "reaction", "comment_reaction" or "profile_like".
    QString kind;

    bool operator==(const SocialNotificationTarget&) const = default;
};

// One operating-system notification of a message or invitation. The body and the conversation text are
// passed through the one-line notification formatting by whoever shows them.
struct OsNotificationRequest
{
    QString title;
    QString body;
    // For group conversations: the bare preview, shown in the conversation history.
    std::optional<QString> conversationMessageBody;
    QString eventId;
    QString roomId;
    std::optional<QString> roomName;
    std::optional<QString> senderId;
    std::optional<QString> senderName;
    // The sender's avatar as an mxc URI.
    std::optional<QString> senderAvatarMxc;
    bool isGroupChat = false;
    // A second showing of an already shown notification, now with its media preview.
    bool isMediaRefresh = false;
    // The notification replaces a summary line the background context showed for this event.
    bool isPromoted = false;
    std::optional<QDateTime> receivedAt;
    // The account the notification belongs to; it is dropped when another account is active by then.
    QString targetUserId;
    // Set for a post, comment, reaction or profile like of the social network.
    std::optional<SocialNotificationTarget> social;

    bool operator==(const OsNotificationRequest&) const = default;
};

// An in-place update of the summary notification the background context shows.
struct SummaryNotificationUpdate
{
    QString title;
    QString body;
    QString eventId;
    QString roomId;
    QString targetUserId;
    bool isMediaRefresh = false;
    bool isSocialNotification = false;
    // Set for a post, comment, reaction or profile like of the social network.
    std::optional<SocialNotificationTarget> social;

    bool operator==(const SummaryNotificationUpdate&) const = default;
};

// Operating-system notifications and what decides them: the notification settings of a user, and the alert
// claims through which the background push handler and the running app keep from alerting twice for one
// event. Implementations log their own failures and never throw towards the caller. Main thread only.
class NotificationDelivery
{
public:
    virtual ~NotificationDelivery() = default;

    // Shows one notification (with de-duplication and the account and mute guards); true when shown.
    virtual QCoro::Task<bool> showNotification(OsNotificationRequest request) = 0;
    // Tombstones the event's claims, removes its notification and refreshes the room's summary.
    virtual QCoro::Task<void> cancelForEvent(QString eventId, std::optional<QString> roomId) = 0;
    // Removes every notification of the room this delivery still shows (the room was read).
    virtual QCoro::Task<void> cancelForRoom(QString roomId) = 0;
    // Takes over an event the background summary claimed and shows it in full; false when the claim is not
    // granted.
    virtual QCoro::Task<bool> promoteClaimedEventToRichNotification(OsNotificationRequest request) = 0;
    // Updates the summary notification without alerting, one update after another.
    virtual QCoro::Task<void> updateSummarySilently(SummaryNotificationUpdate update) = 0;

    // Whether the background context already owns the alert of the event (a shown, pending or tombstoned
    // claim under the user's or the unknown scope).
    virtual QCoro::Task<bool> isClaimedBySummary(QString roomId, QString eventId, std::optional<QString> userId) = 0;
    // Whether the event's notification may still be touched: claimed as shown (or pending when allowed) and
    // not tombstoned.
    virtual QCoro::Task<bool> canUpdateClaim(QString roomId, QString eventId, bool allowPending = false) = 0;
    // Whether the background digest holds exactly this one event of this room.
    virtual QCoro::Task<bool> isOnlyDigestEvent(QString roomId, QString eventId) = 0;

    // The settings stored for the user; the current ones without a user id; else the defaults.
    virtual NotificationSettings getSettingsForUser(const std::optional<QString>& userId) const = 0;

    // The picture a notification of the event shows: the cached preview, or a download; none without one.
    virtual QCoro::Task<std::optional<QByteArray>> resolveMediaPreview(QString userId, QString eventId,
        std::optional<matrix::Event> event) = 0;
};

} // namespace zv
