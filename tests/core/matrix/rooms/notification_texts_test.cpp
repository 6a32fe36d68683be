// Notification lines, previews by kind, sender and room names, invitations.
#include "core/matrix/rooms/notification_texts.h"

#include "core/matrix/room_service.h"
#include "tests/core/matrix/rooms/room_test_events.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::makeEvent;

struct BodyCase
{
    const char* name;
    const char* text;
    const char* expected;
};

void PrintTo(const BodyCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotificationBody : public ::testing::TestWithParam<BodyCase>
{
};

TEST_P(NotificationBody, IsOneCleanLine)
{
    EXPECT_EQ(MatrixRoomService::formatNotificationBody(QString::fromUtf8(GetParam().text)),
        QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, NotificationBody,
    ::testing::Values(BodyCase{"empty", "", "Bạn có tin nhắn mới"},
        BodyCase{"onlyReplyBlock", "<mx-reply><blockquote>q</blockquote></mx-reply>", "Bạn có tin nhắn mới"},
        BodyCase{"onlyTags", "<p><br/></p>", "Bạn có tin nhắn mới"},
        BodyCase{"replyThenFormatted",
            "<MX-REPLY><blockquote><a href=\"x\">An</a> hỏi</blockquote></MX-REPLY><b>Đồng ý</b> &amp; \n\n  thêm",
            "Đồng ý & thêm"},
        BodyCase{"blockquoteAnyCase", "<BlockQuote Class=\"x\">trích</BLOCKQUOTE>trả lời", "trả lời"},
        BodyCase{"innerTextKept", "<span data-mx-color=\"red\">đỏ</span> và <i>nghiêng</i>", "đỏ và nghiêng"},
        BodyCase{"plainReplyFallback", "> <@an:hs> hỏi gì đó\n\ncâu trả lời", "câu trả lời"},
        BodyCase{"numericReference", "a&#65;b &lt;3", "aAb <3"},
        BodyCase{"plainWhiteSpaceRuns", " \t một\r\n\n  hai \f\v ba \n", "một hai ba"},
        BodyCase{"unicodeWhiteSpaceRuns", "\u00a0một\u3000\u2028hai\u0085 \u00a0", "một hai"},
        BodyCase{"controlsAreNotSpace", "a\x1f b\x1c", "a\x1f b\x1c"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NotificationPreviewCase
{
    const char* name;
    const char* syncContent;
    const char* decryptedType;    // null: no decrypted event
    const char* decryptedContent; // with decryptedType
    const char* expected;
};

void PrintTo(const NotificationPreviewCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotificationPreview : public ::testing::TestWithParam<NotificationPreviewCase>
{
};

TEST_P(NotificationPreview, NamesTheKindOrCleansTheText)
{
    const NotificationPreviewCase& c = GetParam();
    const auto syncEvent = makeEvent("$e", c.decryptedType ? "m.room.encrypted" : "m.room.message", "@a:hs",
        nlohmann::json::parse(c.syncContent));
    std::optional<matrix::Event> decrypted;
    std::optional<QString> decryptedBody;
    if (c.decryptedType) {
        decrypted = makeEvent("$e", c.decryptedType, "@a:hs", nlohmann::json::parse(c.decryptedContent));
        decryptedBody = decrypted->body();
    }
    EXPECT_EQ(notificationMessagePreview(syncEvent, decrypted ? &*decrypted : nullptr, decryptedBody, {}),
        QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, NotificationPreview,
    ::testing::Values(
        NotificationPreviewCase{"imageFileName", R"({"msgtype":"m.image","body":"IMG_2041.JPG"})", nullptr, nullptr,
            "📷 Đã gửi một hình ảnh"},
        NotificationPreviewCase{"imageCaption", R"({"msgtype":"m.image","body":"Ảnh buổi họp","filename":"a.jpg"})", nullptr,
            nullptr, "📷 Ảnh buổi họp"},
        NotificationPreviewCase{"decryptedFile", R"({"algorithm":"m.megolm.v1.aes-sha2"})", "m.room.message",
            R"({"msgtype":"m.file","body":"report.pdf"})", "📎 Đã gửi một tệp đính kèm"},
        NotificationPreviewCase{"voiceWithCaption", R"({"msgtype":"m.audio","body":"nghe nhé"})", nullptr, nullptr,
            "🎤 Đã gửi một tin nhắn thoại"},
        NotificationPreviewCase{"videoCaption", R"({"msgtype":"m.video","body":"clip\n   hay"})", nullptr, nullptr,
            "🎥 clip hay"},
        NotificationPreviewCase{"location", R"({"msgtype":"m.location","body":"geo"})", nullptr, nullptr, "📍 Đã chia sẻ vị trí"},
        NotificationPreviewCase{"decryptedSticker", R"({"algorithm":"x"})", "m.sticker", R"({"body":"mèo"})",
            "✨ Đã gửi một nhãn dán"},
        NotificationPreviewCase{"decryptedReply", R"({"algorithm":"x"})", "m.room.message",
            R"({"msgtype":"m.text","body":"> <@b:hs> hỏi\n\n<b>trả lời</b> &amp; ok"})", "trả lời & ok"},
        NotificationPreviewCase{"plainText", R"({"msgtype":"m.text","body":"xin  chào\nbạn"})", nullptr, nullptr,
            "xin chào bạn"},
        NotificationPreviewCase{"undecryptable", R"({"algorithm":"x"})", "m.room.encrypted",
            R"({"msgtype":"m.bad.encrypted","body":"Unable to decrypt"})", "🔒 Tin nhắn bảo mật"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotificationPreviewText, ALongCaptionIsCutWithAnEllipsis)
{
    const std::string caption = std::string(118, 'a') + "  b" + std::string(20, 'c');
    const auto image = makeEvent("$i", "m.room.message", "@a:hs", {{"msgtype", "m.image"}, {"body", caption}});
    EXPECT_EQ(notificationMessagePreview(image, nullptr, std::nullopt, {}),
        u"📷 "_s + QString(118, u'a') + u"…"_s);
}

TEST(NotificationPreviewText, FallsBackToTheCachedMessageThenToTheSecureText)
{
    const auto cipher = makeEvent("$c", "m.room.encrypted", "@a:hs", {{"algorithm", "m.megolm.v1.aes-sha2"}});
    EXPECT_EQ(notificationMessagePreview(cipher, nullptr, std::nullopt,
                  {u"🔒 Tin nhắn chưa thể giải mã"_s, u"<p>đã giải mã</p>"_s}),
        u"đã giải mã"_s);
    EXPECT_EQ(notificationMessagePreview(cipher, nullptr, std::nullopt, {}), u"🔒 Tin nhắn bảo mật"_s);
}

class NotificationNames : public ::testing::Test
{
protected:
    std::shared_ptr<matrix::Room> room_ =
        test::roomWithMembers({{"@an:hs.test", "An Nguyễn"}, {"@ph:hs.test", "người dùng"}, {"@x1:hs.test", ""}});
};

TEST_F(NotificationNames, SendersAreNamedByMemberNameElseLocalPartElseMember)
{
    EXPECT_EQ(notificationSender(room_.get(), u"@an:hs.test"_s, u"https://hs.test/"_s).name, u"An Nguyễn"_s);
    EXPECT_EQ(notificationSender(room_.get(), u"@ph:hs.test"_s, {}).name, u"ph"_s);
    EXPECT_EQ(notificationSender(room_.get(), u"@!raw:hs.test"_s, {}).name, u"Thành viên"_s);
    EXPECT_EQ(notificationSender(nullptr, u"@lan:hs.test"_s, {}).name, u"lan"_s);
    EXPECT_EQ(notificationSender(nullptr, u""_s, {}).name, u"Thành viên"_s);
}

TEST_F(NotificationNames, TheSenderAvatarGetsItsDownloadAddress)
{
    room_->setState(test::member("$av", "@av:hs.test", "@av:hs.test",
        {{"membership", "join"}, {"displayname", "Ảnh"}, {"avatar_url", "mxc://hs.test/abc"}}));
    const NotificationSender sender = notificationSender(room_.get(), u"@av:hs.test"_s, u"https://hs.test/"_s);
    EXPECT_EQ(sender.avatarMxc, u"mxc://hs.test/abc"_s);
    EXPECT_EQ(sender.avatarUrl, u"https://hs.test/_matrix/media/r0/download/hs.test/abc"_s);
    EXPECT_FALSE(notificationSender(room_.get(), u"@an:hs.test"_s, {}).avatarUrl.has_value());
}

TEST_F(NotificationNames, RoomNamesFallBackByUse)
{
    EXPECT_EQ(notificationRoomName(nullptr, NotificationRoomNameUse::message), u""_s);
    EXPECT_EQ(notificationRoomName(nullptr, NotificationRoomNameUse::memberJoinBanner), u"Nhóm trò chuyện"_s);
    room_->setState(makeEvent("$n", "m.room.name", "@an:hs.test", {{"name", "  Dự án  "}}, 1, {{"state_key", ""}}));
    EXPECT_EQ(notificationRoomName(room_.get(), NotificationRoomNameUse::message), u"Dự án"_s);
}

TEST_F(NotificationNames, InvitationsNameTheInviterAndTheRoom)
{
    const QString inviter = invitationInviterName(room_.get(), u"@an:hs.test"_s);
    EXPECT_EQ(inviter, u"An Nguyễn"_s);
    EXPECT_EQ(invitationInviterName(nullptr, u"@!x:hs"_s), u"Người dùng"_s);

    const NotificationText group =
        invitationNotification(false, inviter, invitationRoomName(nullptr, false, inviter));
    EXPECT_EQ(group.title, u"Lời mời tham gia nhóm"_s);
    EXPECT_EQ(group.body, u"👥 An Nguyễn đã mời bạn tham gia nhóm \"Nhóm trò chuyện\"."_s);
    EXPECT_EQ(invitationRoomName(nullptr, true, inviter), u"An Nguyễn"_s);
    const NotificationText direct = invitationNotification(true, inviter, {});
    EXPECT_EQ(direct.title, u"Lời mời kết nối mới"_s);
    EXPECT_EQ(direct.body, u"👋 An Nguyễn đã gửi lời mời kết nối trò chuyện với bạn."_s);
}

TEST(MessageNotificationTitle, ARoomNamedOtherThanTheSenderIsAGroup)
{
    const MessageNotificationText group = messageNotificationText(u"Dự án"_s, u"An"_s, u"xin chào"_s);
    EXPECT_TRUE(group.isGroupChat);
    EXPECT_EQ(group.title, u"Dự án"_s);
    EXPECT_EQ(group.body, u"An: xin chào"_s);
    const MessageNotificationText direct = messageNotificationText(u"An"_s, u"An"_s, u"xin chào"_s);
    EXPECT_FALSE(direct.isGroupChat);
    EXPECT_EQ(direct.title, u"An"_s);
    EXPECT_EQ(direct.body, u"xin chào"_s);
}

} // namespace
} // namespace zv
