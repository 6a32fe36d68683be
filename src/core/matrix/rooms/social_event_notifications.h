#pragma once

#include "core/notifications/notification_delivery.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace matrix {
class Event;
class Room;
}

namespace zv {

class MatrixRoomServiceImpl;
class SocialRoomDirectory;

// Tells the user about the social network's posts, comments, reactions and profile likes that concern them:
// a new post of someone they follow, a mention, a comment on their post or a reply to their comment, a
// reaction to their post or comment, a like of their profile. Each is worded in Vietnamese with the route to
// the post and goes into the background summary when that already owns the event's alert, else out as an
// in-app banner and an OS notification.
//
// One post, comment, reaction or like is announced once: its key is recorded (at most kMaxNotifiedKeys, the
// oldest dropped first) without a wait between the test and the recording, so copies arriving in two batches
// or through two rooms at once still alert once. The keys are forgotten at every account reset.
// Main thread only.
class SocialEventNotifications
{
public:
    static constexpr int kMaxNotifiedKeys = 500;

    // What is known of the signed-in user, the actor and the room when one event is decided.
    struct Context
    {
        QString ownUserId;
        std::optional<QString> ownDisplayName;
        QString ownLocalpart;
        NotificationSettings settings;
        QString roomId;
        bool socialFeedRoom = false;
        // The actor's name as notifications show it, never empty.
        QString actorName;
        // The actor's avatar: as an mxc URI for the OS notification, as an HTTP address for the banner.
        std::optional<QString> actorAvatarMxc;
        std::optional<QString> actorAvatarHttpUrl;
        // The owner of the wall the room partitions; none outside walls.
        std::optional<QString> wallOwner;
        // The group the event was posted in; none for the feed and other rooms without a group of their own.
        std::optional<QString> groupName;
        // Follows, preferences, own posts and comments; none behaves as knowing nothing.
        std::shared_ptr<const SocialRoomDirectory> social;
    };

    // One announcement, before its key is recorded.
    struct Decision
    {
        // "post", "mention", "comment", "reply", "reaction", "comment_reaction" or "profile_like".
        QString kind;
        QString key;
        QString title;
        QString body;
        QString route;
        QString postId;
        std::optional<QString> commentId;
        // An avatar the payload names, for when the actor's member state has none.
        std::optional<QString> payloadAvatarMxc;

        bool operator==(const Decision&) const = default;
    };

    // Finds an event of the room by id; none when it cannot be found.
    using EventLookup = std::function<QCoro::Task<std::optional<matrix::Event>>(QString eventId)>;

    explicit SocialEventNotifications(MatrixRoomServiceImpl& service);
    ~SocialEventNotifications();
    SocialEventNotifications(const SocialEventNotifications&) = delete;
    SocialEventNotifications& operator=(const SocialEventNotifications&) = delete;

    // Decides one event of a sync batch and announces it. `decrypted` is its plaintext when the caller has it;
    // an encrypted event without one is looked up once. Never fails outward: a failure is logged and the event
    // dropped.
    QCoro::Task<void> handleSocialEventNotification(matrix::Event event, QString roomId,
        std::optional<matrix::Event> decrypted);

    // Records the key; true when it was new.
    bool markSocialEventNotified(const QString& key);
    bool hasNotified(const QString& key) const { return notifiedKeys_.contains(key); }
    void reset();

    // "/posts/<encoded post id>" with a query of the room and the comment when given ("roomId" first), or
    // "/feed" for a missing, blank or "null" post id.
    static QString buildPostRoute(const std::optional<QString>& postId,
        const std::optional<QString>& commentId = std::nullopt,
        const std::optional<QString>& targetRoomId = std::nullopt);

    // Whether and how an event of this type and content is announced to the user of `context`; none when it
    // is not. Only `lookup` waits (for referenced events).
    static QCoro::Task<std::optional<Decision>> decide(QString type, nlohmann::json content, QString senderId,
        QString eventId, Context context, EventLookup lookup);

    // Edits, stories, member events, redactions and what is still encrypted.
    static bool isNeverAnnounced(const QString& type, const nlohmann::json& content);

    // The banner's text when previews are off.
    static QString hiddenPreviewBody();

private:
    Context resolveContext(const QString& roomId, const matrix::Room* room, const QString& senderId) const;
    QCoro::Task<void> handle(matrix::Event event, QString roomId, std::optional<matrix::Event> decrypted);
    QCoro::Task<void> dispatchSocialNotification(Decision decision, Context context, QString eventId,
        QString senderId, qint64 originServerTs, quint64 generation);

    MatrixRoomServiceImpl& service_;
    // Insertion-ordered: keys in order_, membership in notifiedKeys_.
    QSet<QString> notifiedKeys_;
    QStringList order_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
