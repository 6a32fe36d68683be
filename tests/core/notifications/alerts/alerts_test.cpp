#include "core/notifications/alerts/background_notification_presentation_factory.h"
#include "core/notifications/alerts/fallback_notification_factory.h"
#include "core/notifications/alerts/notification_alert_channel.h"
#include "core/notifications/alerts/notification_id.h"

#include <gtest/gtest.h>

#include <set>

using namespace zv;

namespace {

struct ChannelCase
{
    bool sound, vibration;
    const char* presetId;
    const char* presetLabel;
    const char* id;
    const char* name;
    bool playSound;
    const char* resource; // "" for none
};

class AlertChannel : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(AlertChannel, FollowsTheSwitchesAndThePreset)
{
    const auto& c = GetParam();
    const auto channel = NotificationAlertChannel::forSettings(
        c.sound, c.vibration, {QString::fromUtf8(c.presetId), QString::fromUtf8(c.presetLabel)});
    EXPECT_EQ(channel.id, QString::fromUtf8(c.id));
    EXPECT_EQ(channel.name, QString::fromUtf8(c.name));
    EXPECT_EQ(channel.playSound, c.playSound);
    EXPECT_EQ(channel.enableVibration, c.vibration);
    EXPECT_EQ(channel.soundResource.value_or(QString()), QString::fromUtf8(c.resource));
}

INSTANTIATE_TEST_SUITE_P(Table, AlertChannel, ::testing::Values(
    ChannelCase{true, false, "water_drop", "Giọt nước (Water Drop)", "vanu_msg_v3_water_drop_novib",
                "Tin nhắn – Giọt nước (Water Drop) – không rung", true, "vanu_water_drop"},
    ChannelCase{true, true, "subtle_pop", "Nhẹ nhàng (Subtle Pop)", "vanu_msg_v3_subtle_pop_vib",
                "Tin nhắn – Nhẹ nhàng (Subtle Pop)", true, "vanu_subtle_pop"},
    ChannelCase{true, true, "custom_file", "Tệp của bạn", "vanu_msg_v3_system_default_vib", "Tin nhắn – âm hệ thống",
                true, ""},
    ChannelCase{true, false, "system_default", "", "vanu_msg_v3_system_default_novib",
                "Tin nhắn – âm hệ thống – không rung", true, ""},
    ChannelCase{false, true, "water_drop", "Giọt nước (Water Drop)", "vanu_msg_v3_nosound_vib", "Tin nhắn – chỉ rung",
                false, ""},
    ChannelCase{false, false, "enterprise_tone", "Doanh nghiệp (Enterprise)", "vanu_msg_v3_nosound_novib",
                "Tin nhắn – im lặng", false, ""}));

TEST(AlertChannel, SharedChannels)
{
    EXPECT_EQ(NotificationAlertChannel::fcmDefault().id, QStringLiteral("vanu_msg_v3_system_default_vib"));
    EXPECT_EQ(NotificationAlertChannel::fcmDefault().name, QStringLiteral("Tin nhắn – âm hệ thống"));
    EXPECT_EQ(NotificationAlertChannel::silent().id, QStringLiteral("vanu_msg_v3_nosound_novib"));
    EXPECT_FALSE(NotificationAlertChannel::silent().playSound);
}

struct ReasonCase
{
    const char* error;
    FallbackReason reason;
    const char* body;
    bool alert;
};

class Fallback : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(Fallback, ReasonAndTexts)
{
    const auto reason = FallbackNotificationFactory::reasonFromError(QString::fromUtf8(GetParam().error));
    EXPECT_EQ(reason, GetParam().reason);
    const auto notification = FallbackNotificationFactory::build(reason);
    EXPECT_EQ(notification.title, QStringLiteral("i-Zentrivo@QVR"));
    EXPECT_EQ(notification.body, QString::fromUtf8(GetParam().body));
    EXPECT_EQ(notification.alert, GetParam().alert);
}

INSTANTIATE_TEST_SUITE_P(Table, Fallback, ::testing::Values(
    ReasonCase{"network timeout while fetching", FallbackReason::timedOut, "Bạn có tin nhắn mới — mở ứng dụng để xem",
               true},
    ReasonCase{"Request Timed Out", FallbackReason::timedOut, "Bạn có tin nhắn mới — mở ứng dụng để xem", true},
    ReasonCase{"MatrixException: M_NOT_FOUND event", FallbackReason::eventGone, "Một tin nhắn đã được thu hồi", false},
    ReasonCase{"the event was redacted", FallbackReason::eventGone, "Một tin nhắn đã được thu hồi", false},
    ReasonCase{"Unable to decrypt: no Megolm session", FallbackReason::missingKeys, "Bạn có tin nhắn mới", true},
    ReasonCase{"Connection refused", FallbackReason::networkFailure, "Bạn có tin nhắn mới — mở ứng dụng để xem", false},
    ReasonCase{"bad_alloc", FallbackReason::unknown, "Bạn có tin nhắn mới", true}));

TEST(FallbackReasons, EventGoneIsFourthOfFive)
{
    EXPECT_EQ(int(FallbackReason::eventGone), 3);
    EXPECT_EQ(int(FallbackReason::missingKeys), 4);
}

TEST(NotificationIds, DerivedFromTheSha256OfTheSource)
{
    // Reference values computed with an independent SHA-256.
    EXPECT_EQ(NotificationId::forSource(QStringLiteral("$event:localhost")), 1684617904u);
    EXPECT_EQ(NotificationId::forSource(QString()), 1820012610u);
    std::set<quint32> ids;
    for (int i = 0; i < 2000; ++i) {
        const quint32 id = NotificationId::forSource(QStringLiteral("$e%1").arg(i));
        EXPECT_GE(id, 1000000000u);
        EXPECT_LE(id, 1999999999u);
        ids.insert(id);
    }
    EXPECT_GT(ids.size(), 1990u) << "ids spread over the range";
}

struct SummaryCase
{
    const char* name;
    QStringList rooms;
    int count;
    qint64 ageMs;
    const char* title;
    const char* body;
};

class SummaryPresentation : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryPresentation, NamesTheRoomOnlyWhenItsContextIsFreshAndSafe)
{
    const qint64 now = 1'800'000'000'000LL;
    const QHash<QString, NotificationRoomContext> contexts{
        {QStringLiteral("!a:hs"),
         {QStringLiteral("!a:hs"), QString::fromUtf8(GetParam().name), std::nullopt, false, now - GetParam().ageMs}},
        {QStringLiteral("!b:hs"), {QStringLiteral("!b:hs"), QStringLiteral("Khác"), std::nullopt, false, now}}};
    const BackgroundPushSummary summary{GetParam().count, GetParam().rooms, QStringLiteral("3 tin nhắn từ 2 cuộc trò chuyện")};
    const auto presentation = BackgroundNotificationPresentationFactory::build(contexts, summary, now);
    EXPECT_EQ(presentation.title, QString::fromUtf8(GetParam().title));
    EXPECT_EQ(presentation.body, QString::fromUtf8(GetParam().body));
}

constexpr qint64 kDay = 24LL * 60 * 60 * 1000;
const QStringList kOneRoom{QStringLiteral("!a:hs")};

INSTANTIATE_TEST_SUITE_P(Table, SummaryPresentation, ::testing::Values(
    SummaryCase{"  Nhóm dự án ", kOneRoom, 3, kDay, "Nhóm dự án", "3 tin nhắn mới"},
    SummaryCase{"Nhóm dự án", kOneRoom, 1, 30 * kDay, "Nhóm dự án", "Tin nhắn mới"},
    SummaryCase{"Nhóm dự án", kOneRoom, 3, 30 * kDay + 1, "Tin nhắn mới", "3 tin nhắn từ 2 cuộc trò chuyện"},
    SummaryCase{"!a:hs", kOneRoom, 3, 0, "Tin nhắn mới", "3 tin nhắn từ 2 cuộc trò chuyện"},
    SummaryCase{"@lan:hs", kOneRoom, 3, 0, "Tin nhắn mới", "3 tin nhắn từ 2 cuộc trò chuyện"},
    SummaryCase{"Nhóm dự án", QStringList{QStringLiteral("!a:hs"), QStringLiteral("!b:hs")}, 3, 0, "Tin nhắn mới",
                "3 tin nhắn từ 2 cuộc trò chuyện"},
    SummaryCase{"Nhóm dự án", QStringList{QStringLiteral("!c:hs")}, 2, 0, "Tin nhắn mới",
                "3 tin nhắn từ 2 cuộc trò chuyện"}));

} // namespace
