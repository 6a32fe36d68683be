#include "core/notifications/payload/notification_tap_handler.h"

#include "core/notifications/background/notification_hashes.h"
#include "platform/async/timeout.h"

#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTimer>

#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kMarkRead = u"vanu.action.mark_read"_s;
const QString kLike = u"vanu.action.like"_s;
const QString kReply = u"vanu.action.reply"_s;

QString trimmed(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

QString encoded(const QString& text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

// A Matrix id as one segment of a location: the sigils and the server's colon stay readable, while "/", "?",
// "#" and "%" in an id a server made up are escaped, so that the location names that room and nothing else.
QString encodedId(const QString& id)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(id, "!$@:"));
}

// "/posts/<id>" with its "roomId" and "commentId" query, the query only when it holds something.
QString postRoute(const QString& postId, const QString& roomId, const QString& commentId)
{
    QStringList query;
    if (!roomId.isEmpty())
        query << u"roomId="_s + encoded(roomId);
    if (!commentId.isEmpty())
        query << u"commentId="_s + encoded(commentId);
    QString route = u"/posts/"_s + encoded(postId);
    if (!query.isEmpty())
        route += u'?' + query.join(u'&');
    return route;
}

bool isChatRoute(const QString& route)
{
    return route.startsWith(u"/chats/") || route.startsWith(u"/chat/");
}

QString errorType(const std::exception& error)
{
    return QString::fromUtf8(typeid(error).name());
}

} // namespace

bool NotificationSocialService::isSocialRoomId(const QString&) const
{
    return false;
}

QCoro::Task<std::optional<NotificationSocialService::ResolvedPost>>
NotificationSocialService::resolveAndFetchPostById(QString, QString)
{
    co_return std::nullopt;
}

QCoro::Task<void> NotificationSocialService::addComment(QString, std::optional<QString>, QString, QString)
{
    co_return;
}

QCoro::Task<void> NotificationSocialService::sendReaction(QString, QString, std::optional<QString>)
{
    co_return;
}

QCoro::Task<void> NotificationSocialService::markNotificationsReadInAccountData(QStringList)
{
    co_return;
}

NotificationTapHandler::NotificationTapHandler(Dependencies dependencies)
    : d_(std::move(dependencies))
{
}

bool NotificationTapHandler::isWideWindow(const QSize& size)
{
    return size.width() >= 768 || (size.width() >= 600 && size.width() > size.height());
}

bool NotificationTapHandler::isSocialRoom(const QString& roomId) const
{
    return d_.social && d_.social->isSocialRoomId(roomId);
}

QCoro::Task<void> NotificationTapHandler::handleNotificationResponse(QString payload, QString actionId,
                                                                     QString typedText)
{
    if (payload.isEmpty())
        co_return;
    if (actionId.isEmpty()) {
        co_await handlePayloadTap(payload);
        co_return;
    }
    notificationConsole(u"[NOTIFDIAG] isolate=main stage=action"_s);
    NotificationPayload record = decodeNavigationPayload(payload);
    if (!d_.navigator->isMounted()) {
        pending_ = encodeNavigationPayload(record);
        co_return;
    }
    co_await executeAction(actionId, typedText, std::move(record));
}

QCoro::Task<void> NotificationTapHandler::handlePayloadTap(QString payload)
{
    if (payload.isEmpty())
        co_return;
    notificationConsole(u"[NOTIFDIAG] isolate=main stage=tap"_s);
    NotificationPayload record = decodeNavigationPayload(payload);
    if (!d_.navigator->isMounted()) {
        notificationConsole(u"[NOTIFDIAG] isolate=main stage=tap_pending"_s);
        pending_ = encodeNavigationPayload(record);
        co_return;
    }
    co_await processTap(std::move(record));
}

QCoro::Task<void> NotificationTapHandler::checkPendingNavigation()
{
    if (!pending_)
        co_return;
    const QString text = *pending_;
    pending_.reset();
    NotificationPayload record = decodeNavigationPayload(text);
    // After the next frame: the navigator that just mounted finishes its first layout first.
    QTimer frame;
    frame.setSingleShot(true);
    frame.start(0);
    co_await frame;
    co_await processTap(std::move(record));
}

QCoro::Task<bool> NotificationTapHandler::actsForTarget(QString target, const char* what)
{
    if (target.isEmpty() || target == d_.accounts->signedInUserId())
        co_return true;
    QStringList saved = co_await d_.accounts->savedAccountUserIds();
    if (!saved.contains(target)) {
        notificationConsole(u"[NOTIFDIAG] isolate=main stage=account decision=unavailable"_s);
        co_return false;
    }
    co_await d_.accounts->switchAccount(target);
    const QString active = d_.accounts->signedInUserId();
    if (active != target) {
        notificationConsole(u"🛡️ [PUSH] Aborting "_s + QString::fromLatin1(what) + u": active user "_s + active
            + u" does not match target "_s + target);
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> NotificationTapHandler::socialRouteWithoutOne(const NotificationPayload& payload)
{
    const QString room = trimmed(payload.roomId);
    const QString event = trimmed(payload.eventId);
    std::optional<QString> route;
    if (event.startsWith(u'$') && d_.social) {
        try {
            std::optional<NotificationSocialService::ResolvedPost> resolved = co_await platform::async::withTimeout(
                d_.social->resolveAndFetchPostById(event, room), kPostResolveTimeout);
            if (resolved && resolved->profileUserId && !resolved->profileUserId->isEmpty()) {
                route = u"/social-profile/"_s + encoded(*resolved->profileUserId);
            } else if (resolved && resolved->postId && !resolved->postId->isEmpty()) {
                const QString postRoom = resolved->postRoomId.value_or(room);
                route = postRoute(*resolved->postId, postRoom, resolved->commentId.value_or(QString()));
            }
        } catch (const std::exception&) {
            // Not resolved in time, or not at all: the feed or the event's own post below.
        }
    }
    if (!route && isSocialRoom(room)) {
        if (!event.startsWith(u'$'))
            route = u"/feed"_s;
        else
            route = u"/posts/"_s + encoded(event) + u"?roomId="_s + encoded(room);
    }
    co_return route;
}

QCoro::Task<void> NotificationTapHandler::processTap(NotificationPayload payload)
{
    try {
        bool acts = co_await actsForTarget(trimmed(payload.targetUserId), "tap navigation");
        if (!acts)
            co_return;
        const QString route = trimmed(payload.route);
        const QString room = trimmed(payload.roomId);
        const bool social = isSocialRoom(room) || payload.isSocial();
        if (route.isEmpty() && !room.isEmpty() && !room.startsWith(u'/') && !room.startsWith(u"social_post:")
            && social) {
            std::optional<QString> found = co_await socialRouteWithoutOne(payload);
            if (found) {
                payload.route = *found;
                if (!payload.socialKind)
                    payload.socialKind = u"post"_s;
            }
        }
        performNavigation(payload);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Notification account resolution failed: "_s + errorType(error);
    }
}

std::optional<QString> NotificationTapHandler::resolveNavigationTarget(const NotificationPayload& payload) const
{
    const QString route = trimmed(payload.route);
    if (!route.isEmpty())
        return route;
    const QString postId = trimmed(payload.socialPostId);
    if (!postId.isEmpty() && postId != u"null") {
        if (postId.startsWith(u"profile_like:")) {
            const QString user = postId.mid(int(qstrlen("profile_like:"))).trimmed();
            return user.isEmpty() ? u"/feed"_s : u"/social-profile/"_s + encoded(user);
        }
        const QString roomId = payload.roomId.value_or(QString());
        return postRoute(postId, roomId.startsWith(u"social_post:") ? QString() : roomId,
                         payload.socialCommentId.value_or(QString()));
    }
    const QString room = trimmed(payload.roomId);
    if (room.isEmpty())
        return std::nullopt;
    if (room.startsWith(u'/')) {
        // A room id that is a location opens it only when it is one of the app's own routes.
        if (d_.navigator->isKnownRoute(room))
            return room;
        return std::nullopt;
    }
    if (room == u"security_sessions")
        return u"/settings/devices"_s;
    if (room.startsWith(u"social_post:")) {
        const QString rest = room.mid(int(qstrlen("social_post:"))).trimmed();
        return rest.isEmpty() || rest == u"null" ? u"/feed"_s : u"/posts/"_s + encoded(rest);
    }
    if (!isSocialRoom(room))
        return u"/chats/"_s + encodedId(room);
    const QString event = trimmed(payload.eventId);
    if (event.startsWith(u'$'))
        return u"/posts/"_s + encoded(event) + u"?roomId="_s + encoded(room);
    return u"/feed"_s;
}

void NotificationTapHandler::performNavigation(const NotificationPayload& payload)
{
    try {
        if (!d_.navigator->isMounted()) {
            pending_ = encodeNavigationPayload(payload);
            return;
        }
        const std::optional<QString> target = resolveNavigationTarget(payload);
        if (!target)
            return;
        const QString route = *target;
        notificationConsole(u"[NOTIFDIAG] isolate=main stage=navigate target="_s + route);
        if (route == u"/feed") {
            d_.navigator->go(route, false);
        } else if (!isChatRoute(route)) {
            d_.navigator->push(route, false);
        } else {
            const QString room = trimmed(payload.roomId);
            if (!room.isEmpty())
                d_.navigator->setOpenRoom(room);
            if (isWideWindow(d_.navigator->windowSize()))
                d_.navigator->go(route, true);
            else
                d_.navigator->push(route, true);
        }
        pending_.reset();
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Navigation error from notification tap: "_s + errorType(error);
    }
}

QCoro::Task<void> NotificationTapHandler::executeAction(QString actionId, QString typedText,
                                                        NotificationPayload payload)
{
    const QString room = trimmed(payload.roomId);
    const QString event = trimmed(payload.eventId);
    if (room.isEmpty())
        co_return;
    bool failed = false;
    try {
        bool acts = co_await actsForTarget(trimmed(payload.targetUserId), "action");
        if (!acts || !d_.navigator->isMounted())
            co_return;
        const bool social = payload.isSocial() || isSocialRoom(room);
        std::optional<QString> matrixRoom;
        if (!room.startsWith(u"social_post:"))
            matrixRoom = room;
        const QString text = typedText.trimmed();
        if (social) {
            QString postId = trimmed(payload.socialPostId);
            if (postId.isEmpty() && room.startsWith(u"social_post:"))
                postId = room.mid(int(qstrlen("social_post:"))).trimmed();
            if (postId.isEmpty())
                postId = event;
            const QString commentId = trimmed(payload.socialCommentId);
            QString likeTarget = commentId;
            if (likeTarget.isEmpty())
                likeTarget = postId;
            if (actionId == kMarkRead) {
                QStringList ids;
                if (!event.isEmpty())
                    ids << event;
                if (!commentId.isEmpty())
                    ids << commentId;
                if (!postId.isEmpty())
                    ids << postId;
                if (d_.social)
                    co_await d_.social->markNotificationsReadInAccountData(ids);
                if (matrixRoom && !event.isEmpty() && d_.rooms)
                    co_await d_.rooms->sendReadReceipt(*matrixRoom, event);
                co_await d_.withdrawal->cancelForEvent(event, matrixRoom);
                if (matrixRoom)
                    co_await d_.withdrawal->refreshDigestAfterRoomRead(*matrixRoom);
                co_return;
            }
            if (actionId == kLike) {
                if (likeTarget.startsWith(u'$') && d_.social)
                    co_await d_.social->sendReaction(u"❤️"_s, likeTarget, matrixRoom);
                co_await d_.withdrawal->cancelForEvent(event, matrixRoom);
                co_return;
            }
            if (actionId == kReply) {
                if (text.isEmpty() || postId.isEmpty()) {
                    performNavigation(payload);
                    co_return;
                }
                std::optional<QString> replyTo;
                if (!commentId.isEmpty())
                    replyTo = commentId;
                if (d_.social)
                    co_await d_.social->addComment(postId, replyTo, room, text);
                co_await d_.withdrawal->cancelForEvent(event, matrixRoom);
                co_return;
            }
        }
        if (actionId == kMarkRead) {
            if (d_.rooms) {
                if (!event.isEmpty())
                    co_await d_.rooms->sendReadReceipt(room, event);
                else
                    co_await d_.rooms->markAsRead(room);
            }
            co_await d_.withdrawal->cancelForEvent(event, room);
            co_await d_.withdrawal->cancelForRoom(room);
        } else if (actionId == kLike) {
            if (d_.rooms) {
                if (!event.isEmpty())
                    co_await d_.rooms->sendReaction(event, u"👍"_s, room);
                else
                    co_await d_.rooms->sendTextMessage(room, u"👍"_s);
            }
            co_await d_.withdrawal->cancelForEvent(event, room);
        } else if (actionId == kReply && !text.isEmpty()) {
            if (d_.rooms) {
                if (!event.isEmpty())
                    co_await d_.rooms->sendReply(text, event, room);
                else
                    co_await d_.rooms->sendTextMessage(room, text);
            }
            co_await d_.withdrawal->cancelForEvent(event, room);
        } else {
            performNavigation(payload);
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Error executing notification action "_s + actionId + u": "_s
                + errorType(error);
        failed = true;
    }
    if (failed)
        performNavigation(payload);
}

} // namespace zv
