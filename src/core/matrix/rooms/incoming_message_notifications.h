#pragma once

#include "core/notifications/notification_delivery.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Event;
class Room;
}

namespace zv {

class MatrixRoomServiceImpl;

// Decides, for every sync batch, which events tell the user something while the app runs: invitations,
// members joining a group and new messages raise an in-app banner and an OS notification (through the
// service's banner sink and notification delivery); social events go to the social side; events the
// background push handler already alerted for update or promote its summary instead of alerting twice.
//
// The first batch after creation or after reset() is absorbed silently. Events are remembered (at most
// kMaxSeen, oldest dropped first) before the first wait for them, so an event alerts at most once even when
// the handling of two batches interleaves. An error ends the handling of one event only. Main thread only.
class IncomingMessageNotifications
{
public:
    static constexpr int kMaxSeen = 2000;
    // Events older than the service's creation minus this never alert.
    static constexpr qint64 kStartSlackMs = 45 * 1000;

    // How a message that passed every filter reaches the user.
    enum class DeliveryPath {
        // Not claimed by the background context: a banner and a full OS notification.
        show,
        // Claimed, and the background summary shows only this event: the summary is updated in place.
        updateSummary,
        // Claimed among other events: the event is promoted to a full notification.
        promote,
    };

    // Takes the service's clock time as its creation time and fills the service's notification hooks.
    explicit IncomingMessageNotifications(MatrixRoomServiceImpl& service);
    ~IncomingMessageNotifications();
    IncomingMessageNotifications(const IncomingMessageNotifications&) = delete;
    IncomingMessageNotifications& operator=(const IncomingMessageNotifications&) = delete;

    // Handles one sync update (the whole /sync response). Started by the sync listener without waiting;
    // never fails outward. Invitations and the first batch are handled before this returns; the joined rooms'
    // timelines are copied for the rest, so the update need not outlive the call.
    QCoro::Task<void> handleIncomingNotifications(const nlohmann::json& syncUpdate);

    // The account changed: forget the handled events and absorb the next batch silently.
    void reset();

    bool isPrimed() const { return primed_; }
    bool hasHandled(const QString& id) const { return seen_.contains(id); }
    qsizetype handledCount() const { return seen_.size(); }
    const QDateTime& serviceStartedAt() const { return serviceStartedAt_; }
    qint64 serviceStartedAtMs() const { return serviceStartedAtMs_; }

    // The event of the room with that id (the store first, else the server); none when the lookup fails.
    QCoro::Task<std::optional<matrix::Event>> fetchEvent(QString roomId, QString eventId);

    // -- the rules, on their own --
    // A post, comment, story or profile like, by its type or by a social key in its content.
    static bool isDirectSocialPayload(const QString& type, const nlohmann::json& content);
    // A poll vote: "[POLL_VOTE]:" or the member "type":"poll_vote" in the body, or content type "poll_vote".
    static bool isPollVote(const nlohmann::json& content);
    // Whether the content mentions the user: "m.mentions" naming the user, or "room": true from a sender
    // allowed to mention the whole room; else the user id inside the body. A "user_ids" that is not a list
    // names nobody.
    static bool isMentioned(const nlohmann::json& content, const QString& ownUserId, bool senderMayMentionRoom);
    // Whether "m.mentions" holds "room": true.
    static bool mentionsWholeRoom(const nlohmann::json& content);
    // Whether the sender reaches the room's "notifications.room" power level (50 when unset).
    static bool senderMayMentionRoom(const matrix::Room& room, const QString& senderId);
    // Whether the user's switches let the message alert at all.
    static bool settingsAllow(const NotificationSettings& settings, bool mentioned, bool direct);
    static DeliveryPath deliveryPath(bool claimed, bool onlyDigestEvent);
    // An edit (rel_type m.replace).
    static bool isEdit(const nlohmann::json& content);

private:
    struct InvitationTexts
    {
        QString title;
        QString body;
        QString inviterName;
        QString roomName;
    };
    struct MemberJoinTexts
    {
        QString senderName;
        QString roomName;
        std::optional<QString> avatarHttpUrl;
    };
    struct MessageTexts
    {
        QString preview;
        // The message type the preview was chosen by ("m.image", "m.text" ...).
        QString effectiveMessageType;
        QString roomName;
        QString senderName;
        std::optional<QString> senderAvatarMxc;
        std::optional<QString> senderAvatarHttpUrl;
    };

    // The texts of the notification text rules, for this handler's events.
    InvitationTexts invitationTexts(const matrix::Room& room, const QString& ownUserId, bool direct) const;
    // The join sentence, or none when the event is no real join (a profile change of a joined member).
    std::optional<QString> memberJoinBody(const matrix::Room& room, const matrix::Event& event,
        const std::vector<matrix::Event>& batchEvents) const;
    MemberJoinTexts memberJoinTexts(const matrix::Room& room, const matrix::Event& event) const;
    MessageTexts messageTexts(const matrix::Room* room, const matrix::Event& event,
        const std::optional<matrix::Event>& decrypted) const;
    bool isFaceDirectoryRoom(const matrix::Room& room) const;

    // The events of one joined room's timeline in a batch, in order.
    struct RoomBatch
    {
        QString roomId;
        std::shared_ptr<const std::vector<matrix::Event>> events;
    };

    void handleInvitations(const nlohmann::json& invited);
    void absorbFirstBatch(const nlohmann::json& joined);
    QCoro::Task<void> handleJoinedRooms(std::vector<RoomBatch> rooms, quint64 generation);
    QCoro::Task<void> handleJoinedEvent(QString roomId, matrix::Event event,
        std::shared_ptr<const std::vector<matrix::Event>> roomBatch, quint64 generation);
    QCoro::Task<void> handleMessage(QString roomId, std::shared_ptr<matrix::Room> room, matrix::Event event,
        std::optional<matrix::Event> decrypted, quint64 generation);
    void handleMemberJoin(const QString& roomId, const matrix::Room& room, const matrix::Event& event,
        const std::vector<matrix::Event>& roomBatch);
    // The social side's own decision on posts, comments, stories and likes (SocialEventNotifications).
    void handleSocialEventNotification(const QString& roomId, const matrix::Event& event,
        const std::optional<matrix::Event>& decrypted);
    // Decides whether an event of a plain group room is social after all (an encrypted post, a reaction to a
    // post); fills `decrypted` with what it fetched.
    QCoro::Task<bool> routesToSocial(QString roomId, matrix::Event event,
        std::shared_ptr<std::optional<matrix::Event>> decrypted);

    // Hands a new call invitation to the native call UI.
    void announceIncomingCall(const QString& roomId, const matrix::Room* room, const matrix::Event& invite);
    void remember(const QString& id, bool trim);
    std::optional<QString> openRoomId() const;
    bool stillCurrent(quint64 generation) const;
    QCoro::Task<void> followUpMedia(QCoro::Task<std::optional<QByteArray>> media, DeliveryPath path,
        OsNotificationRequest request, SummaryNotificationUpdate update, quint64 generation);

    MatrixRoomServiceImpl& service_;
    // Insertion-ordered: ids in order_, membership in seen_.
    QSet<QString> seen_;
    QStringList order_;
    bool primed_ = false;
    QDateTime serviceStartedAt_;
    // The same instant in milliseconds since the epoch, for the age rule of every event.
    qint64 serviceStartedAtMs_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
