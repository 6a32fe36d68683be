// The signed-in shell while its homeserver goes away and comes back: the connection banner at the top of the
// window, presences that no longer claim anyone is online, and a message typed meanwhile, which fails and is
// offered again with "Gửi lại" until the user resends.
#include "core/connectivity/connectivity_service.h"
#include "core/matrix/presence/matrix_presence_repository.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "shared/widgets/connection_status_banner_wrapper.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/homeserver_relay.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>

#include <list>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class ConnectionBannerSynapse : public test::ShellOverAccountFixture
{
protected:
    void TearDown() override
    {
        // The status is the process's: a case that stopped halfway must not leave the next one offline.
        relay_.start();
        ShellOverAccountFixture::TearDown();
        if (ConnectivityService::instance().status().quality != ConnectionQuality::online)
            ConnectivityService::instance().reportSyncSuccess();
    }

    // Signs in as `user` through the relay, so that the relay is the account's homeserver.
    MatrixService& signInThroughRelay(const test::TestUser& user)
    {
        MatrixService& service = startService();
        service.attachSyncServices(std::make_shared<MatrixPresenceSessionImpl>(), nullptr);
        attachRooms(service);
        test::runTask(service.initialize(), 60s);
        test::runTask(service.loginWithPassword(relay_.url().toString(), user.password, user.localpart), 60s);
        return service;
    }

    ConnectionStatusBannerWrapper* banner() const { return shown<ConnectionStatusBannerWrapper>(); }

    const TimelineMessage* findByBody(const QString& roomId, const QString& body)
    {
        for (const TimelineMessage& message : roomService().timelines().cachedMessages(roomId)) {
            if (message.body == body)
                return &cache_.emplace_back(message);
        }
        return nullptr;
    }

    test::HomeserverRelay relay_;
    std::list<TimelineMessage> cache_;
};

TEST_F(ConnectionBannerSynapse, TheBannerAndPresencesFollowTheServerAndAMessageSentMeanwhileIsOfferedForResend)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"banner-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"banner-bob"_s), 60s);
    MatrixService& service = signInThroughRelay(alice);
    const QString roomId = createRoom(service.client(),
        {{"name", "Mất mạng"}, {"preset", "private_chat"}, {"invite", nlohmann::json::array({bob.userId.toStdString()})}});
    ASSERT_FALSE(roomId.isEmpty());
    join(bob, roomId);
    show(u"/"_s, QSize(1100, 760));
    ConnectionStatusBannerWrapper* wrapper = banner();
    ASSERT_NE(wrapper, nullptr);
    auto lease = roomService().timelines().getTimelineStream(roomId);
    ASSERT_TRUE(test::waitUntil([&] { return roomService().timelines().openTimeline(roomId) != nullptr; }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return ConnectivityService::instance().status().failureCount == 0; }, 30s));
    EXPECT_EQ(wrapper->shownStatus().quality, ConnectionQuality::online);
    EXPECT_TRUE(wrapper->barGeometry().isEmpty());
    MatrixPresenceRepository* presences = service.presenceSession()->repository();
    ASSERT_NE(presences, nullptr);
    presences->ingest(bob.userId, PresencePresentation::online());

    // The server goes away: two failed syncs in a row (the first at once, the second after the loop's first
    // one-second back-off) bring the bar in.
    QElapsedTimer outage;
    outage.start();
    relay_.stop();
    ASSERT_TRUE(test::waitUntil([&] { return wrapper->shownStatus().quality == ConnectionQuality::syncError; }, 20s));
    EXPECT_LT(outage.elapsed(), 10000) << "the banner took " << outage.elapsed() << " ms";
    EXPECT_GE(wrapper->shownStatus().failureCount, 2);
    EXPECT_TRUE(ConnectionStatusBannerWrapper::bannerText(wrapper->shownStatus())
                    .startsWith(u"Mất kết nối tới máy chủ i-Zentrivo • Đang thử kết nối lại (lần "_s));
    ASSERT_TRUE(test::waitUntil([&] { return !wrapper->barGeometry().isEmpty(); }, 5s));
    EXPECT_TRUE(wrapper->bannerStrip()->isVisible());
    // No dot claims "online" without the server: the one set above reads as unknown now, and an answer of the
    // server that came in after it ("offline" with a last-active time) stays as it is.
    const std::optional<PresencePresentation> during = presences->cached(bob.userId);
    ASSERT_TRUE(during.has_value());
    EXPECT_NE(during->kind, PresenceKind::online);
    EXPECT_NE(during->kind, PresenceKind::away);

    // A message typed while the server is away fails with the connection text and stays in the room, failed,
    // with a resend action; nothing resends it by itself.
    try {
        test::runTask(roomService().sends().sendTextMessage(roomId, u"gửi khi mất mạng"_s), 60s);
        ADD_FAILURE() << "a send without a server succeeded";
    } catch (const MessageSendException& e) {
        EXPECT_EQ(e.message(), u"Mất kết nối tới máy chủ. Tin nhắn chưa được gửi đi."_s);
    }
    const TimelineMessage* failed = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        failed = findByBody(roomId, u"gửi khi mất mạng"_s);
        return failed && failed->status == MessageStatus::error;
    }, 10s));
    ASSERT_TRUE(roomService().sends().messageRetry(roomId, *failed));

    // The server is back: the next sync brings the bar out, and the message is still the failed one on offer.
    ASSERT_TRUE(relay_.start());
    ASSERT_TRUE(test::waitUntil([&] { return wrapper->shownStatus().quality == ConnectionQuality::online; }, 90s));
    ASSERT_TRUE(test::waitUntil([&] { return wrapper->barGeometry().isEmpty(); }, 5s));
    ASSERT_TRUE(test::waitUntil([&] { return !wrapper->bannerStrip()->isVisible(); }, 5s));
    // Back online, Bob's dot shows a known presence again: the one set before the outage, or the server's own
    // answer when it asked again meanwhile.
    const std::optional<PresencePresentation> back = presences->cached(bob.userId);
    ASSERT_TRUE(back.has_value());
    EXPECT_NE(*back, PresencePresentation::unknown(PresenceUnknownReason::networkError));
    failed = findByBody(roomId, u"gửi khi mất mạng"_s);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->status, MessageStatus::error);

    // "Gửi lại" sends it, and Bob reads it.
    auto retry = roomService().sends().messageRetry(roomId, *failed);
    ASSERT_TRUE(retry);
    const std::optional<QString> sentId = test::runTask((*retry)(), 60s);
    ASSERT_TRUE(sentId.has_value());
    std::optional<nlohmann::json> read;
    ASSERT_TRUE(test::waitUntil([&] {
        try {
            read = call(bob, "GET", {u"rooms"_s, roomId, u"event"_s, *sentId});
        } catch (const std::exception&) {
            read.reset();
        }
        return read.has_value();
    }, 30s));
    EXPECT_EQ((*read)["content"].value("body", std::string()), "gửi khi mất mạng");
}

} // namespace
} // namespace zv
