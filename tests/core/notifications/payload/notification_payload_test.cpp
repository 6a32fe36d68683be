#include "core/notifications/payload/notification_payload.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zv;

namespace {

QVariantMap parse(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
}

TEST(NotificationPayload, ReadsTheFirstPresentKeyOfEachField)
{
    const auto payload = NotificationPayload::fromMap(parse(QStringLiteral(
        R"({"roomId":"!b:hs","room":"!c:hs","event":"$e","sender_id":"@s:hs","senderName":"Lan",
            "message":"chào","name":"Phòng","path":"/feed","recipient":"@me:hs","socialPostId":"p1",
            "social_comment_id":"c1","socialKind":"comment","type":"m.room.encrypted"})")));
    EXPECT_EQ(payload.roomId, QStringLiteral("!b:hs"));
    EXPECT_EQ(payload.eventId, QStringLiteral("$e"));
    EXPECT_EQ(payload.senderId, QStringLiteral("@s:hs"));
    EXPECT_EQ(payload.senderName, QStringLiteral("Lan"));
    EXPECT_EQ(payload.body, QStringLiteral("chào"));
    EXPECT_EQ(payload.roomName, QStringLiteral("Phòng"));
    EXPECT_EQ(payload.route, QStringLiteral("/feed"));
    EXPECT_EQ(payload.targetUserId, QStringLiteral("@me:hs"));
    EXPECT_EQ(payload.socialPostId, QStringLiteral("p1"));
    EXPECT_EQ(payload.socialCommentId, QStringLiteral("c1"));
    EXPECT_EQ(payload.socialKind, QStringLiteral("comment"));
    EXPECT_TRUE(payload.isEncrypted);
    EXPECT_TRUE(payload.isSocial());
}

TEST(NotificationPayload, AValueThatIsNotTextFails)
{
    EXPECT_THROW(NotificationPayload::fromMap(parse(QStringLiteral(R"({"room_id":5})"))), std::invalid_argument);
    // ...and a payload text with one decodes as a bare text.
    const auto decoded = decodeNavigationPayload(QStringLiteral(R"({"room_id":5})"));
    EXPECT_EQ(decoded.roomId, QStringLiteral(R"({"room_id":5})"));
}

TEST(NotificationPayload, APushKeepsOnlyWhatDoesNotSteer)
{
    const QDateTime sent = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL);
    const auto payload = NotificationPayload::fromPush(
        parse(QStringLiteral(R"({"room_id":"!r:hs","event_id":"$e","route":"/settings/devices",
                                  "target_user_id":"@other:hs","social_post_id":"p","social_kind":"post"})")),
        sent);
    EXPECT_EQ(payload.roomId, QStringLiteral("!r:hs"));
    EXPECT_EQ(payload.eventId, QStringLiteral("$e"));
    EXPECT_FALSE(payload.route);
    EXPECT_FALSE(payload.targetUserId);
    EXPECT_FALSE(payload.socialPostId);
    EXPECT_FALSE(payload.socialKind);
    EXPECT_TRUE(payload.data.isEmpty());
    EXPECT_EQ(payload.receivedAt, sent);
}

TEST(NotificationPayload, LocalFormHoldsOnlyTheNonEmptyIdsInOrder)
{
    NotificationPayload payload;
    payload.roomId = QStringLiteral("!r:hs");
    payload.eventId = QString();
    payload.route = QStringLiteral("/chats/!r:hs");
    payload.targetUserId = QStringLiteral("@me:hs");
    payload.senderName = QStringLiteral("Lan");
    payload.socialKind = QStringLiteral("post");
    EXPECT_EQ(encodeLocalNavigationPayload(payload),
              QStringLiteral(R"({"room_id":"!r:hs","route":"/chats/!r:hs","target_user_id":"@me:hs","social_kind":"post"})"));
    EXPECT_EQ(encodeLocalNavigationPayload({}), QStringLiteral("{}"));
}

TEST(NotificationPayload, NavigationFormRoundTripsAndReceivedValuesWin)
{
    auto payload = NotificationPayload::fromMap(parse(QStringLiteral(R"({"room_id":"!r:hs","extra":"x"})")));
    payload.roomId = QStringLiteral("!changed:hs");
    payload.route = QStringLiteral("/chats/!r:hs");
    const QVariantMap map = parse(encodeNavigationPayload(payload));
    EXPECT_EQ(map.value(QStringLiteral("room_id")).toString(), QStringLiteral("!r:hs")) << "the received value wins";
    EXPECT_EQ(map.value(QStringLiteral("extra")).toString(), QStringLiteral("x"));
    EXPECT_TRUE(map.contains(QStringLiteral("event_id")));
    EXPECT_TRUE(map.value(QStringLiteral("event_id")).isNull());
    EXPECT_EQ(map.value(QStringLiteral("is_encrypted")).toBool(), false);
    const auto back = decodeNavigationPayload(encodeNavigationPayload(payload));
    EXPECT_EQ(back.route, QStringLiteral("/chats/!r:hs"));
    EXPECT_FALSE(back.eventId);
}

struct SocialCase
{
    const char* json;
    bool social;
};

class PayloadSocial : public ::testing::TestWithParam<SocialCase> {};

TEST_P(PayloadSocial, Test)
{
    EXPECT_EQ(NotificationPayload::fromMap(parse(QString::fromUtf8(GetParam().json))).isSocial(), GetParam().social);
}

INSTANTIATE_TEST_SUITE_P(Table, PayloadSocial, ::testing::Values(
    SocialCase{R"({"room_id":"!r:hs"})", false},
    SocialCase{R"({"social_kind":"reaction"})", true},
    SocialCase{R"({"social_kind":""})", false},
    SocialCase{R"({"route":"/posts/p"})", true},
    SocialCase{R"({"route":"/social-profile/@u:hs"})", true},
    SocialCase{R"({"route":"/feed"})", true},
    SocialCase{R"({"route":"/feeds"})", false},
    SocialCase{R"({"room_id":"social_post:p"})", true}));

} // namespace
