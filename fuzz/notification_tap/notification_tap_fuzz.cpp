// What a tap on a notification, or one of its buttons, carries back: the payload text is decoded, written
// again, and handed to the tap handler as the desktop's notification server hands it in (a tap, or a button
// with the text typed into it), over a shell, accounts and rooms that record what they are asked. The input is
// a selector byte (which button, whether the window is wide), then the payload, then after a 0x1f byte the
// typed text. Every map a push's data can be is read too.
//
// Checked: a payload written and decoded again names the same room, event and route; a push's data never
// chooses a route or an account; a tap that opens a room from the payload's room id opens that room (the
// router's parameter of the location is the room id).

#include "core/notifications/payload/notification_payload.h"
#include "core/notifications/payload/notification_tap_handler.h"
#include "platform/router/route_matcher.h"
#include "text_support/fuzz_checks.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

class Navigator final : public zv::NotificationNavigator
{
public:
    bool isMounted() const override { return true; }
    QSize windowSize() const override { return size; }
    bool isKnownRoute(const QString& location) const override
    {
        return location == u"/settings/devices"_s || location.startsWith(u"/chats/"_s);
    }
    void go(const QString& location, bool) override { locations << location; }
    void push(const QString& location, bool) override { locations << location; }
    void setOpenRoom(const QString& roomId) override { openRoom = roomId; }

    QSize size;
    QStringList locations;
    QString openRoom;
};

class Accounts final : public zv::NotificationAccounts
{
public:
    QString signedInUserId() const override { return active; }
    QCoro::Task<QStringList> savedAccountUserIds() override { co_return QStringList{u"@me:x.org"_s, u"@work:x.org"_s}; }
    QCoro::Task<void> switchAccount(QString userId) override
    {
        active = userId;
        co_return;
    }

    QString active = u"@me:x.org"_s;
};

class Effects final : public zv::NotificationWithdrawal, public zv::NotificationRoomActions
{
public:
    QCoro::Task<void> cancelForEvent(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<void> cancelForRoom(QString) override { co_return; }
    QCoro::Task<void> refreshDigestAfterRoomRead(QString) override { co_return; }
    QCoro::Task<void> sendReadReceipt(QString, QString) override { co_return; }
    QCoro::Task<void> markAsRead(QString) override { co_return; }
    QCoro::Task<void> sendReaction(QString, QString, QString) override { co_return; }
    QCoro::Task<void> sendReply(QString, QString, QString) override { co_return; }
    QCoro::Task<void> sendTextMessage(QString, QString) override { co_return; }
};

const QString kActions[] = {QString(), u"vanu.action.mark_read"_s, u"vanu.action.like"_s, u"vanu.action.reply"_s,
                            u"something.else"_s};

void checkWrittenAgain(const zv::NotificationPayload& payload)
{
    const zv::NotificationPayload again = zv::decodeNavigationPayload(zv::encodeNavigationPayload(payload));
    ZV_FUZZ_CHECK(again.roomId == payload.roomId && again.eventId == payload.eventId && again.route == payload.route);
    const zv::NotificationPayload local = zv::decodeNavigationPayload(zv::encodeLocalNavigationPayload(payload));
    const auto nonEmpty = [](const std::optional<QString>& text) {
        return text && !text->isEmpty() ? text : std::nullopt;
    };
    ZV_FUZZ_CHECK(nonEmpty(local.roomId) == nonEmpty(payload.roomId));
    ZV_FUZZ_CHECK(nonEmpty(local.eventId) == nonEmpty(payload.eventId) && nonEmpty(local.route) == nonEmpty(payload.route));
}

void checkPush(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return;
    try {
        const zv::NotificationPayload push = zv::NotificationPayload::fromPush(document.object().toVariantMap(), {});
        ZV_FUZZ_CHECK(!push.route && !push.targetUserId && !push.socialPostId && !push.socialCommentId && !push.socialKind);
    } catch (const std::invalid_argument&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zv::fuzz::application();
    static const std::vector<zv::platform::router::Route> routes{{.path = u"/chats/:chatId"_s}};
    static const zv::platform::router::RouteMatcher matcher(routes);
    if (size == 0)
        return 0;

    const std::uint8_t selector = data[0];
    const QStringList parts =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).split(QChar(0x1f));
    const QString& text = parts.first();
    const QString typed = parts.value(1);

    const zv::NotificationPayload payload = zv::decodeNavigationPayload(text);
    checkWrittenAgain(payload);
    checkPush(text);

    auto navigator = std::make_shared<Navigator>();
    navigator->size = selector & 0x80 ? QSize(1200, 800) : QSize(400, 800);
    auto effects = std::make_shared<Effects>();
    zv::NotificationTapHandler handler({navigator, std::make_shared<Accounts>(), effects, effects, nullptr});
    handler.resolveNavigationTarget(payload);
    handler.handleNotificationResponse(text, kActions[(selector & 0x7f) % std::size(kActions)], typed);

    const QString room = payload.roomId.value_or(QString()).trimmed();
    const bool opensRoom = !payload.route.value_or(QString()).trimmed().isEmpty() ? false
                           : payload.socialPostId.value_or(QString()).trimmed().isEmpty()
                               || payload.socialPostId->trimmed() == u"null"_s;
    if (opensRoom && !room.isEmpty() && !room.startsWith(u'/') && room != u"security_sessions"_s
        && !room.startsWith(u"social_post:"_s) && !navigator->locations.isEmpty()) {
        const auto match = matcher.match(navigator->locations.last());
        if (!match.matched() || match.pathParameters.value(u"chatId"_s) != room)
            std::fprintf(stderr, "room %s opened as %s\n", qPrintable(room), qPrintable(navigator->locations.last()));
        ZV_FUZZ_CHECK(match.matched() && match.pathParameters.value(u"chatId"_s) == room);
    }
    return 0;
}
