#pragma once

#include "core/notifications/payload/notification_payload.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace zv {

// What a tap needs of the shell: the root navigator, the window, the router's route table and the room on
// screen.
class NotificationNavigator
{
public:
    virtual ~NotificationNavigator() = default;
    // False until the router's root navigator is mounted.
    virtual bool isMounted() const = 0;
    virtual QSize windowSize() const = 0;
    // Whether the location is one of the router's routes.
    virtual bool isKnownRoute(const QString& location) const = 0;
    // pendingRoom: the room is opened from a notification and may not be held by the client yet.
    virtual void go(const QString& location, bool pendingRoom) = 0;
    virtual void push(const QString& location, bool pendingRoom) = 0;
    // Tells the in-app banners which room is now on screen.
    virtual void setOpenRoom(const QString& roomId) = 0;
};

// The accounts a tap may act for.
class NotificationAccounts
{
public:
    virtual ~NotificationAccounts() = default;
    virtual QString signedInUserId() const = 0;
    virtual QCoro::Task<QStringList> savedAccountUserIds() = 0;
    // Switches to a saved account; may throw.
    virtual QCoro::Task<void> switchAccount(QString userId) = 0;
};

// What the notification buttons do in a chat. Absent when there is no room service; the buttons then only
// withdraw the notification.
class NotificationRoomActions
{
public:
    virtual ~NotificationRoomActions() = default;
    virtual QCoro::Task<void> sendReadReceipt(QString roomId, QString eventId) = 0;
    virtual QCoro::Task<void> markAsRead(QString roomId) = 0;
    virtual QCoro::Task<void> sendReaction(QString eventId, QString key, QString roomId) = 0;
    virtual QCoro::Task<void> sendReply(QString text, QString eventId, QString roomId) = 0;
    virtual QCoro::Task<void> sendTextMessage(QString roomId, QString text) = 0;
};

// The social network as notifications see it. The default knows no social room and resolves nothing.
class NotificationSocialService
{
public:
    struct ResolvedPost
    {
        std::optional<QString> postId;
        std::optional<QString> postRoomId;
        std::optional<QString> commentId;
        std::optional<QString> profileUserId;
    };

    virtual ~NotificationSocialService() = default;
    virtual bool isSocialRoomId(const QString& roomId) const;
    virtual QCoro::Task<std::optional<ResolvedPost>> resolveAndFetchPostById(QString id, QString roomHint);
    virtual QCoro::Task<void> addComment(QString postId, std::optional<QString> replyToCommentId, QString roomHint,
                                         QString text);
    virtual QCoro::Task<void> sendReaction(QString key, QString targetEventId, std::optional<QString> roomId);
    virtual QCoro::Task<void> markNotificationsReadInAccountData(QStringList ids);
};

// Withdraws notifications once their message was acted on.
class NotificationWithdrawal
{
public:
    virtual ~NotificationWithdrawal() = default;
    virtual QCoro::Task<void> cancelForEvent(QString eventId, std::optional<QString> roomId) = 0;
    virtual QCoro::Task<void> cancelForRoom(QString roomId) = 0;
    // Takes a read room out of the background summary.
    virtual QCoro::Task<void> refreshDigestAfterRoomRead(QString roomId) = 0;
};

// What a tap on a notification, or one of its buttons, does: which account it acts for, which route it opens
// and which message operation a button performs. A tap that arrives before the root navigator is mounted is
// kept and handled by checkPendingNavigation(). Main thread only.
class NotificationTapHandler
{
public:
    static constexpr auto kPostResolveTimeout = std::chrono::milliseconds(2200);

    struct Dependencies
    {
        std::shared_ptr<NotificationNavigator> navigator;
        std::shared_ptr<NotificationAccounts> accounts;
        std::shared_ptr<NotificationWithdrawal> withdrawal;
        // May be null: no room service yet.
        std::shared_ptr<NotificationRoomActions> rooms;
        // May be null: no social network.
        std::shared_ptr<NotificationSocialService> social;
    };

    explicit NotificationTapHandler(Dependencies dependencies);

    // A tap (empty action) or a button (its action id, with the text typed into it).
    QCoro::Task<void> handleNotificationResponse(QString payload, QString actionId, QString typedText);
    QCoro::Task<void> handlePayloadTap(QString payload);
    QCoro::Task<void> checkPendingNavigation();

    std::optional<QString> pendingPayload() const { return pending_; }
    void setPendingPayload(std::optional<QString> payload) { pending_ = std::move(payload); }

    // The route a payload opens; none when it names nothing that can be opened.
    std::optional<QString> resolveNavigationTarget(const NotificationPayload& payload) const;
    // Wide windows replace the location with a room; narrow ones push it.
    static bool isWideWindow(const QSize& size);

private:
    QCoro::Task<void> processTap(NotificationPayload payload);
    QCoro::Task<void> executeAction(QString actionId, QString typedText, NotificationPayload payload);
    QCoro::Task<bool> actsForTarget(QString target, const char* what);
    QCoro::Task<std::optional<QString>> socialRouteWithoutOne(const NotificationPayload& payload);
    void performNavigation(const NotificationPayload& payload);
    bool isSocialRoom(const QString& roomId) const;

    Dependencies d_;
    std::optional<QString> pending_;
};

} // namespace zv
