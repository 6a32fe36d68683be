// The room service's notification, receipt and task components inside a real service, signed in on the local
// homeserver with its secrets in the keyring: banners and OS notifications of what another user sends, the
// decision over settings, mentions, push rules and background claims, read evidence that survives a restart,
// and starred messages and reminders read from account data.
#include "tests/core/matrix/session/encrypted_exchange.h"
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/core/matrix/rooms/group_room.h"

#include "core/matrix/rooms/incoming_message_notifications.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/receipt_timestamp_persistence.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/room_tasks_and_reminders.h"
#include "core/matrix/rooms/social_event_notifications.h"
#include "core/matrix/social/social_room_directory.h"
#include "core/lifecycle/app_lifecycle.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/matrix/sync/message_read_evidence.h"
#include "core/notifications/in_app_notification_sink.h"
#include "core/notifications/notification_delivery.h"
#include "core/storage/encrypted_draft_store.h"
#include "core/storage/encrypted_receipt_store.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class RecordingBanners final : public InAppNotificationSink
{
public:
    void notify(const InAppNotification& notification) override { banners.push_back(notification); }
    std::optional<QString> openRoomId() const override { return openRoom; }
    std::optional<QString> openPostId() const override { return openPost; }

    std::vector<InAppNotification> withId(const QString& id) const
    {
        std::vector<InAppNotification> found;
        for (const auto& banner : banners) {
            if (banner.id == id)
                found.push_back(banner);
        }
        return found;
    }

    std::vector<InAppNotification> banners;
    std::optional<QString> openRoom;
    std::optional<QString> openPost;
};

// The OS side as the notification subsystem would see it: every call recorded; settings and claims as the
// test sets them.
class RecordingDelivery final : public NotificationDelivery
{
public:
    struct Call
    {
        QString kind; // "show", "cancel", "promote", "summary"
        QString eventId;
        QString title;
        QString body;
    };

    QCoro::Task<bool> showNotification(OsNotificationRequest request) override
    {
        QString kind = u"show"_s;
        if (request.isMediaRefresh)
            kind = u"show-media"_s;
        calls.push_back({kind, request.eventId, request.title, request.body});
        shown.push_back(request);
        co_return true;
    }
    QCoro::Task<void> cancelForEvent(QString eventId, std::optional<QString>) override
    {
        calls.push_back({u"cancel"_s, eventId, {}, {}});
        co_return;
    }
    QCoro::Task<void> cancelForRoom(QString roomId) override
    {
        calls.push_back({u"cancelRoom"_s, roomId, {}, {}});
        co_return;
    }
    QCoro::Task<bool> promoteClaimedEventToRichNotification(OsNotificationRequest request) override
    {
        calls.push_back({u"promote"_s, request.eventId, request.title, request.body});
        co_return true;
    }
    QCoro::Task<void> updateSummarySilently(SummaryNotificationUpdate update) override
    {
        QString kind = u"summary"_s;
        if (update.isMediaRefresh)
            kind = u"summary-media"_s;
        calls.push_back({kind, update.eventId, update.title, update.body});
        summaries.push_back(update);
        co_return;
    }
    QCoro::Task<bool> isClaimedBySummary(QString, QString, std::optional<QString>) override { co_return claimed; }
    QCoro::Task<bool> canUpdateClaim(QString, QString, bool) override { co_return claimStillShown; }
    QCoro::Task<bool> isOnlyDigestEvent(QString, QString) override { co_return onlyDigestEvent; }
    NotificationSettings getSettingsForUser(const std::optional<QString>&) const override { return settings; }
    QCoro::Task<std::optional<QByteArray>> resolveMediaPreview(QString, QString, std::optional<matrix::Event>) override
    {
        std::optional<QByteArray> bytes = preview;
        co_return bytes;
    }

    std::vector<Call> callsFor(const QString& eventId) const
    {
        std::vector<Call> found;
        for (const auto& call : calls) {
            if (call.eventId == eventId)
                found.push_back(call);
        }
        return found;
    }

    // The kinds of the event's calls in order, comma-separated.
    QString kindsFor(const QString& eventId) const
    {
        QStringList found;
        for (const auto& call : callsFor(eventId))
            found.append(call.kind);
        return found.join(u',');
    }

    std::vector<Call> calls;
    std::vector<OsNotificationRequest> shown;
    std::vector<SummaryNotificationUpdate> summaries;
    NotificationSettings settings;
    bool claimed = false;
    bool onlyDigestEvent = false;
    bool claimStillShown = false;
    std::optional<QByteArray> preview;
};

// Read evidence held in memory, as the sync side keeps it.
class MemoryReadEvidence final : public MessageReadEvidence
{
public:
    void restore(const QList<ReceiptRow>& restored) override
    {
        ++restores;
        rows += restored;
    }
    ReceiptRows snapshot() const override
    {
        ++snapshots;
        return rows;
    }
    void clear() override { rows.clear(); }

    QList<ReceiptRow> rows;
    int restores = 0;
    mutable int snapshots = 0;
};

class RoomNotificationsSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    void TearDown() override
    {
        roomService_.reset();
        MatrixSessionFixture::TearDown();
    }

    // A run of the app: the Matrix service and the room service over it, with the test's neighbours and
    // stores; signed in as `user` when given (the first run), else restored from the keyring.
    MatrixRoomServiceImpl& startRun(const TestUser* user,
        const std::function<void(MatrixRoomServiceImpl&)>& beforeSignIn = {})
    {
        roomService_.reset();
        MatrixService& matrix = startService();
        matrix_ = &matrix;
        RoomServiceNeighbours neighbours;
        neighbours.banners = banners_;
        neighbours.delivery = delivery_;
        neighbours.readEvidence = evidence_;
        neighbours.social = social_;
        roomService_ = std::make_unique<MatrixRoomServiceImpl>(matrix, neighbours);
        roomService_->setClock(clock_);
        // A new process: stores without memory of the previous run, over the same keyring and preferences.
        receiptStore_ = std::make_unique<EncryptedReceiptStore>(PreferenceDraftStorage(), SecureDraftKeys());
        draftStore_ = std::make_unique<EncryptedDraftStore>(PreferenceDraftStorage(), SecureDraftKeys());
        roomService_->receipts().setStores(receiptStore_.get(), draftStore_.get());
        if (beforeSignIn)
            beforeSignIn(*roomService_);
        runTask(matrix.initialize(), 60s);
        if (user)
            runTask(matrix.loginWithPassword(homeserverUrl().toString(), user->password, user->localpart), 60s);
        EXPECT_TRUE(matrix.isLoggedIn());
        return *roomService_;
    }

    // A run signed in as `me` beside the installation of `other`: its own Matrix service, started before either
    // account signs in, then signed in as `other`. Null when that sign-in failed.
    MatrixService* startRunBeside(const TestUser& me, const TestUser& other,
        const std::function<void(MatrixRoomServiceImpl&)>& beforeSignIn = {})
    {
        MatrixService* otherService = nullptr;
        startRun(&me, [&](MatrixRoomServiceImpl& service) {
            if (beforeSignIn)
                beforeSignIn(service);
            otherService = &startService();
            runTask(otherService->initialize());
        });
        runTask(otherService->loginWithPassword(homeserverUrl().toString(), other.password, other.userId), 60s);
        return otherService->isLoggedIn() ? otherService : nullptr;
    }

    void endRun()
    {
        roomService_.reset();
        stopService(*matrix_);
        matrix_ = nullptr;
    }

    static matrix::Api apiOf(const TestUser& user)
    {
        return matrix::Api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), user.accessToken);
    }

    // A group the signed-in user creates and `member` joins (a plain member, power level 0).
    QString createGroupWith(const TestUser& member, const QString& name)
    {
        return createGroupJoinedBy(matrix_->client(), member, name);
    }

    // `inviter` creates a room with `options`, inviting `invited`; returns the room once its alert was delivered.
    QString createRoomInviting(const TestUser& inviter, const TestUser& invited, matrix::CreateRoomOptions options)
    {
        matrix::Api api = apiOf(inviter);
        options.invite = {invited.userId};
        const QString roomId = runTask(matrix::createRoom(api, options));
        EXPECT_TRUE(waitUntil([&] { return !delivery_->callsFor(u"invite_"_s + roomId).empty(); }, 30s));
        return roomId;
    }

    // Exactly one banner and one OS notification under `key`, both with `body`.
    void expectOneAlert(const QString& key, InAppNotificationType type, const QString& title, const QString& body)
    {
        const auto banners = banners_->withId(key);
        ASSERT_EQ(banners.size(), 1u);
        EXPECT_EQ(banners[0].type, type);
        EXPECT_EQ(banners[0].body, body);
        const auto calls = delivery_->callsFor(key);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].title, title);
        EXPECT_EQ(calls[0].body, body);
    }

    static QString send(const TestUser& sender, const QString& roomId, nlohmann::ordered_json content)
    {
        matrix::Api api = apiOf(sender);
        return runTask(matrix::sendEvent(api, roomId, u"m.room.message"_s,
            QUuid::createUuid().toString(QUuid::WithoutBraces), std::move(content)));
    }

    // Waits until the service absorbed its first batch of joined rooms.
    void waitPrimed()
    {
        ASSERT_TRUE(waitUntil([&] { return roomService_->notifications().isPrimed(); }, 30s));
    }

    static nlohmann::json messageEvent(const QString& eventId, const QString& sender, qint64 ts,
        const nlohmann::json& content)
    {
        return {{"type", "m.room.message"}, {"event_id", eventId.toStdString()}, {"sender", sender.toStdString()},
            {"origin_server_ts", ts}, {"content", content}};
    }

    static nlohmann::json batch(const QString& roomId, const nlohmann::json& events)
    {
        nlohmann::json update;
        update["rooms"]["join"][roomId.toStdString()]["timeline"]["events"] = events;
        return update;
    }

    std::shared_ptr<RecordingBanners> banners_ = std::make_shared<RecordingBanners>();
    std::shared_ptr<RecordingDelivery> delivery_ = std::make_shared<RecordingDelivery>();
    std::shared_ptr<MemoryReadEvidence> evidence_ = std::make_shared<MemoryReadEvidence>();
    // The social side: none unless a test installs one before the run starts.
    std::shared_ptr<SocialRoomDirectory> social_;
    std::shared_ptr<ManualRoomServiceClock> clock_
        = std::make_shared<ManualRoomServiceClock>(QDateTime::currentDateTime());
    std::unique_ptr<EncryptedReceiptStore> receiptStore_;
    std::unique_ptr<EncryptedDraftStore> draftStore_;
    MatrixService* matrix_ = nullptr;
    std::unique_ptr<MatrixRoomServiceImpl> roomService_;
};

TEST_F(RoomNotificationsSynapse, AnotherUsersMessageInARoomNotOnScreenRaisesABannerAndAnOsNotification)
{
    const auto me = runTask(registerUser(u"notify-me"_s));
    const auto lan = runTask(registerUser(u"notify-lan"_s));
    startRun(&me);
    const QString roomId = createGroupWith(lan, u"Nhóm dự án"_s);
    waitPrimed();
    ASSERT_TRUE(delivery_->shown.empty());
    // Lan's joining came after the first batch: a notice banner, no OS notification.
    const auto joined = std::find_if(banners_->banners.begin(), banners_->banners.end(),
        [&](const InAppNotification& banner) { return banner.senderName == lan.localpart; });
    ASSERT_NE(joined, banners_->banners.end());
    EXPECT_EQ(joined->type, InAppNotificationType::system);
    EXPECT_EQ(joined->roomName, u"Nhóm dự án"_s);
    EXPECT_FALSE(joined->body.isEmpty());

    const QString eventId = send(lan, roomId, {{"msgtype", "m.text"}, {"body", "Chào cả <b>nhóm</b>"}});
    ASSERT_TRUE(waitUntil([&] { return !delivery_->callsFor(eventId).empty(); }, 30s));

    const auto banners = banners_->withId(eventId);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].type, InAppNotificationType::message);
    EXPECT_EQ(banners[0].body, u"Chào cả nhóm"_s);
    EXPECT_EQ(banners[0].senderName, lan.localpart);
    EXPECT_EQ(banners[0].roomName, u"Nhóm dự án"_s);
    EXPECT_EQ(banners[0].roomId, roomId);

    const auto calls = delivery_->callsFor(eventId);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, u"show"_s);
    EXPECT_EQ(calls[0].title, u"Nhóm dự án"_s);
    EXPECT_EQ(calls[0].body, lan.localpart + u": Chào cả nhóm"_s);
    ASSERT_FALSE(delivery_->shown.empty());
    EXPECT_TRUE(delivery_->shown.back().isGroupChat);
    EXPECT_EQ(delivery_->shown.back().targetUserId, me.userId);
    EXPECT_EQ(delivery_->shown.back().conversationMessageBody, u"Chào cả nhóm"_s);

    // The same event in a later batch alerts nothing more.
    const matrix::Event sent = *runTask(matrix_->client().getEventById(roomId, eventId));
    const auto again = batch(roomId, nlohmann::json::array({sent.json()}));
    runTask(roomService_->notifications().handleIncomingNotifications(again));
    EXPECT_EQ(banners_->withId(eventId).size(), 1u);
    EXPECT_EQ(delivery_->callsFor(eventId).size(), 1u);
}

// A call invitation reaches the native call UI once, with its call id (the event id without one), the caller's
// name and whether the offer holds video; it raises no message notification.
TEST_F(RoomNotificationsSynapse, ACallInvitationIsHandedToTheCallUiOnce)
{
    struct Shown {
        QString callId, avatar, caller, roomId;
        bool isVideo = false;
    };
    std::vector<Shown> shown;
    const auto me = runTask(registerUser(u"ring-me"_s));
    const auto lan = runTask(registerUser(u"ring-lan"_s));
    startRun(&me, [&](MatrixRoomServiceImpl& service) {
        service.hooks().showIncomingCall = [&](const QString& callId, const QString& avatar, const QString& caller,
                                               bool isVideo, const QString& roomId) {
            shown.push_back({callId, avatar, caller, roomId, isVideo});
        };
    });
    const QString roomId = createGroupWith(lan, u"Gọi nhóm"_s);
    waitPrimed();

    matrix::Api api = apiOf(lan);
    const auto invite = [&](nlohmann::ordered_json content) {
        return runTask(matrix::sendEvent(api, roomId, u"m.call.invite"_s,
            QUuid::createUuid().toString(QUuid::WithoutBraces), std::move(content)));
    };
    invite({{"call_id", "c-video"}, {"version", "1"}, {"lifetime", 60000},
        {"offer", {{"type", "offer"}, {"sdp", "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n"}}}});
    const QString voiceId = invite({{"version", "1"}, {"lifetime", 60000},
        {"offer", {{"type", "offer"}, {"sdp", "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"}}}});
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }, 30s));

    EXPECT_EQ(shown[0].callId, u"c-video"_s);
    EXPECT_TRUE(shown[0].isVideo);
    EXPECT_EQ(shown[0].caller, lan.localpart);
    EXPECT_EQ(shown[0].roomId, roomId);
    EXPECT_EQ(shown[1].callId, voiceId) << "an invitation without a call id is named by its event";
    EXPECT_FALSE(shown[1].isVideo);
    EXPECT_TRUE(delivery_->callsFor(voiceId).empty()) << "a call is not a message notification";

    // The same invitation in a later batch is not shown again.
    const matrix::Event sent = *runTask(matrix_->client().getEventById(roomId, voiceId));
    runTask(roomService_->notifications().handleIncomingNotifications(batch(roomId, nlohmann::json::array({sent.json()}))));
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(RoomNotificationsSynapse, AnInvitationAfterTheFirstBatchAlertsOnceAsAGroupInvitation)
{
    const auto me = runTask(registerUser(u"notify-me"_s));
    const auto lan = runTask(registerUser(u"notify-lan"_s));
    startRun(&me);
    createGroupWith(lan, u"Nhóm đầu tiên"_s);
    waitPrimed();

    matrix::CreateRoomOptions options;
    options.name = u"Nhóm kế toán"_s;
    const QString invited = createRoomInviting(lan, me, options);
    const QString key = u"invite_"_s + invited;
    expectOneAlert(key, InAppNotificationType::system, u"Lời mời tham gia nhóm"_s,
        u"👥 "_s + lan.localpart + u" đã mời bạn tham gia nhóm \"Nhóm kế toán\"."_s);

    // Again, beside an invitation to a room the client does not know: neither alerts, nor stops the other.
    nlohmann::json again;
    again["rooms"]["invite"]["!unknown:localhost"] = nlohmann::json::object();
    again["rooms"]["invite"][invited.toStdString()] = nlohmann::json::object();
    again["rooms"]["join"] = nlohmann::json::object();
    runTask(roomService_->notifications().handleIncomingNotifications(again));
    EXPECT_EQ(banners_->withId(key).size(), 1u);
    EXPECT_EQ(delivery_->callsFor(key).size(), 1u);
    EXPECT_TRUE(banners_->withId(u"invite_!unknown:localhost"_s).empty());
}

TEST_F(RoomNotificationsSynapse, ADirectChatInvitationAlertsAsOneAndIsListedAfterItsInviter)
{
    const auto me = runTask(registerUser(u"notify-dm-me"_s));
    const auto lan = runTask(registerUser(u"notify-dm-lan"_s));
    startRun(&me);
    createGroupWith(lan, u"Nhóm đầu tiên"_s);
    waitPrimed();

    // m.direct of the invited account does not name the room yet: only the invite says it is a direct chat.
    matrix::CreateRoomOptions options;
    options.preset = matrix::RoomPreset::TrustedPrivateChat;
    options.isDirect = true;
    const QString invited = createRoomInviting(lan, me, options);
    expectOneAlert(u"invite_"_s + invited, InAppNotificationType::friendRequest, u"Lời mời kết nối mới"_s,
        u"👋 "_s + lan.localpart + u" đã gửi lời mời kết nối trò chuyện với bạn."_s);

    ASSERT_TRUE(waitUntil([&] { return roomService_->getRoomInfoById(invited).has_value(); }, 30s));
    const RoomInfo row = *roomService_->getRoomInfoById(invited);
    EXPECT_EQ(row.membership, matrix::Membership::Invite);
    EXPECT_TRUE(row.isDirect);
    EXPECT_EQ(row.directPeerUserId, std::optional<QString>(lan.userId));
    EXPECT_EQ(row.name, lan.localpart);
}

// One message of another member through the whole decision, with the room's push rule, the user's switches,
// the open room and the background claim as each case sets them.
struct DecisionCase
{
    const char* name;
    const char* content;
    bool groupMessagesOn = true;
    bool mentionsOn = true;
    std::optional<matrix::PushRuleState> pushRule;
    bool claimed = false;
    bool onlyDigestEvent = false;
    bool onScreen = false;
    // Expected: a banner with this body (none: no banner), and the OS calls in order, comma-separated.
    const char* banner = nullptr;
    const char* osCalls = "";
    // The picture a media preview resolves to, and whether the claim may still be updated.
    bool previewResolves = false;
    bool claimStillShown = false;
};

const DecisionCase kDecisionCases[] = {
    {"PlainMessage", R"({"msgtype":"m.text","body":"Họp lúc 3 giờ"})", true, true, {}, false, false, false,
        "Họp lúc 3 giờ", "show"},
    {"GroupSwitchOff", R"({"msgtype":"m.text","body":"Họp lúc 3 giờ"})", false, true, {}, false, false, false,
        nullptr, ""},
    {"GroupSwitchOffMentionedByList",
        R"({"msgtype":"m.text","body":"Anh xem giúp","m.mentions":{"user_ids":["@ME"]}})", false, true, {}, false,
        false, false, "Anh xem giúp", "show"},
    {"GroupSwitchOffMentionedInBody", R"({"msgtype":"m.text","body":"@ME xem giúp"})", false, true, {}, false,
        false, false, "@ME xem giúp", "show"},
    {"GroupSwitchOffMentionsSwitchOff", R"({"msgtype":"m.text","body":"@ME xem giúp"})", false, false, {}, false,
        false, false, nullptr, ""},
    {"RoomMentionFromPlainMember", R"({"msgtype":"m.text","body":"Mọi người","m.mentions":{"room":true}})", false,
        true, {}, false, false, false, nullptr, ""},
    {"MutedRoomEvenWhenMentioned", R"({"msgtype":"m.text","body":"@ME gấp"})", true, true,
        matrix::PushRuleState::DontNotify, false, false, false, nullptr, ""},
    {"MentionsOnlyUnmentioned", R"({"msgtype":"m.text","body":"Họp lúc 3 giờ"})", true, true,
        matrix::PushRuleState::MentionsOnly, false, false, false, nullptr, ""},
    {"MentionsOnlyMentioned", R"({"msgtype":"m.text","body":"Xem giúp","m.mentions":{"user_ids":["@ME"]}})", true,
        true, matrix::PushRuleState::MentionsOnly, false, false, false, "Xem giúp", "show"},
    {"ClaimedOnlyEventOfTheDigest", R"({"msgtype":"m.text","body":"Họp lúc 3 giờ"})", true, true, {}, true, true,
        false, nullptr, "summary"},
    {"ClaimedAmongOtherEvents", R"({"msgtype":"m.text","body":"Họp lúc 3 giờ"})", true, true, {}, true, false,
        false, nullptr, "promote"},
    {"RoomOnScreen", R"({"msgtype":"m.text","body":"Họp lúc 3 giờ"})", true, true, {}, false, false, true, nullptr,
        "cancel"},
    {"Edit", R"({"msgtype":"m.text","body":"* sửa","m.relates_to":{"rel_type":"m.replace","event_id":"$x"}})", true,
        true, {}, false, false, false, nullptr, ""},
    {"PollVote", R"({"msgtype":"m.text","body":"🗳️ [POLL_VOTE]: {}"})", true, true, {}, false, false, false,
        nullptr, ""},
    {"ImageNamedAsAFile", R"({"msgtype":"m.image","body":"IMG_0001.jpg","url":"mxc://hs/abc"})", true, true, {},
        false, false, false, "📷 Đã gửi một hình ảnh", "show"},
    {"ReplyFallbackRemoved", R"({"msgtype":"m.text","body":"> <@a:hs> cũ\n\nmới"})", true, true, {}, false, false,
        false, "mới", "show"},
    {"ClaimedImageSummaryGetsItsPreview", R"({"msgtype":"m.image","body":"Ảnh họp","url":"mxc://hs/abc"})", true,
        true, {}, true, true, false, nullptr, "summary,summary-media", true, true},
    {"ClaimedImagePromotedGetsItsPreview", R"({"msgtype":"m.image","body":"Ảnh họp","url":"mxc://hs/abc"})", true,
        true, {}, true, false, false, nullptr, "promote,show-media", true, true},
    {"ClaimGoneBeforeThePreview", R"({"msgtype":"m.image","body":"Ảnh họp","url":"mxc://hs/abc"})", true, true, {},
        true, true, false, nullptr, "summary", true, false},
    {"UnclaimedImageHasNoFollowUp", R"({"msgtype":"m.image","body":"Ảnh họp","url":"mxc://hs/abc"})", true, true,
        {}, false, false, false, "📷 Ảnh họp", "show", true, true},
};

TEST_F(RoomNotificationsSynapse, DecisionTableOverOneRealGroup)
{
    const auto me = runTask(registerUser(u"notify-me"_s));
    const auto lan = runTask(registerUser(u"notify-lan"_s));
    startRun(&me);
    const QString roomId = createGroupWith(lan, u"Nhóm dự án"_s);
    waitPrimed();

    int index = 0;
    for (const DecisionCase& c : kDecisionCases) {
        SCOPED_TRACE(c.name);
        delivery_->settings = {};
        delivery_->settings.enableGroupMessages = c.groupMessagesOn;
        delivery_->settings.enableMentions = c.mentionsOn;
        delivery_->claimed = c.claimed;
        delivery_->onlyDigestEvent = c.onlyDigestEvent;
        delivery_->claimStillShown = c.claimStillShown;
        delivery_->preview = std::nullopt;
        if (c.previewResolves)
            delivery_->preview = QByteArray("\x89PNG");
        banners_->openRoom = std::nullopt;
        if (c.onScreen)
            banners_->openRoom = roomId;
        roomService_->setCachedPushRuleState(roomId, c.pushRule);

        QString contentText = QString::fromUtf8(c.content);
        contentText.replace(u"@ME"_s, me.userId);
        const QString eventId = u"$decision-%1-%2"_s.arg(index++).arg(QUuid::createUuid().toString(QUuid::Id128));
        const auto event = messageEvent(eventId, lan.userId, QDateTime::currentMSecsSinceEpoch(),
            nlohmann::json::parse(contentText.toStdString()));
        const auto update = batch(roomId, nlohmann::json::array({event}));
        runTask(roomService_->notifications().handleIncomingNotifications(update));

        const auto banners = banners_->withId(eventId);
        if (c.banner) {
            ASSERT_EQ(banners.size(), 1u);
            QString expected = QString::fromUtf8(c.banner);
            expected.replace(u"@ME"_s, me.userId);
            EXPECT_EQ(banners[0].body, expected);
        } else {
            EXPECT_TRUE(banners.empty());
        }
        const auto kinds = [&] { return delivery_->kindsFor(eventId); };
        // Media follow-ups run after the decision; give them a moment.
        waitUntil([&] { return kinds() == QString::fromUtf8(c.osCalls); }, 2s);
        EXPECT_EQ(kinds(), QString::fromUtf8(c.osCalls));
    }
    roomService_->setCachedPushRuleState(roomId, std::nullopt);
}

TEST_F(RoomNotificationsSynapse, AMalformedMentionOrABrokenEventDoesNotSilenceTheRestOfTheBatch)
{
    const auto me = runTask(registerUser(u"notify-me"_s));
    const auto lan = runTask(registerUser(u"notify-lan"_s));
    startRun(&me);
    const QString roomId = createGroupWith(lan, u"Nhóm dự án"_s);
    waitPrimed();
    delivery_->settings.enableGroupMessages = false;

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto malformed = messageEvent(u"$malformed-%1"_s.arg(now), lan.userId, now,
        {{"msgtype", "m.text"}, {"body", "ai đó"}, {"m.mentions", {{"user_ids", me.userId.toStdString()}}}});
    const auto own = messageEvent(u"$own-%1"_s.arg(now), me.userId, now,
        {{"msgtype", "m.text"}, {"body", me.userId.toStdString()}});
    const auto old = messageEvent(u"$old-%1"_s.arg(now), lan.userId,
        roomService_->notifications().serviceStartedAt().toMSecsSinceEpoch() - 46'000,
        {{"msgtype", "m.text"}, {"body", me.userId.toStdString()}});
    const QString mentionId = u"$mention-%1"_s.arg(now);
    const auto mention = messageEvent(mentionId, lan.userId, now,
        {{"msgtype", "m.text"}, {"body", "Nhờ anh"}, {"m.mentions", {{"user_ids", {me.userId.toStdString()}}}}});
    const auto update = batch(roomId, nlohmann::json::array({malformed, own, old, mention}));
    runTask(roomService_->notifications().handleIncomingNotifications(update));

    EXPECT_TRUE(banners_->withId(u"$malformed-%1"_s.arg(now)).empty());
    EXPECT_TRUE(banners_->withId(u"$own-%1"_s.arg(now)).empty());
    EXPECT_TRUE(banners_->withId(u"$old-%1"_s.arg(now)).empty());
    EXPECT_EQ(banners_->withId(mentionId).size(), 1u);
    EXPECT_EQ(delivery_->callsFor(mentionId).size(), 1u);
}

TEST_F(RoomNotificationsSynapse, AnEncryptedMessageIsDecidedAndPreviewedByItsDecryptedContent)
{
    const auto me = runTask(registerUser(u"notify-me"_s));
    const auto lan = runTask(registerUser(u"notify-lan"_s));
    // Lan's installation beside the user's.
    MatrixService* lanService = startRunBeside(me, lan);
    ASSERT_NE(lanService, nullptr);
    delivery_->settings.enableGroupMessages = false;

    EncryptedExchange talk(*matrix_, *lanService);
    talk.createRoom();
    ASSERT_FALSE(HasFatalFailure());
    waitPrimed();
    const QString plain = talk.sendText(talk.bob(), u"Báo cáo quý đã xong"_s, u"plain"_s);
    const QString mention = talk.sendText(talk.bob(), me.userId + u" xem giúp báo cáo"_s, u"mention"_s);
    ASSERT_TRUE(waitUntil([&] { return !delivery_->callsFor(mention).empty(); }, 30s));

    // Only the decrypted body names the user: the envelope holds ciphertext.
    const auto banners = banners_->withId(mention);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].body, me.userId + u" xem giúp báo cáo"_s);
    const auto calls = delivery_->callsFor(mention);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body, lan.localpart + u": "_s + me.userId + u" xem giúp báo cáo"_s);
    EXPECT_TRUE(banners_->withId(plain).empty());
    EXPECT_TRUE(delivery_->callsFor(plain).empty());
    talk.alice().timeline.reset();
    talk.bob().timeline.reset();
}

// Call signalling in an encrypted room is a call, not a message: the invitation reaches the call UI once, as a clear
// one does, and neither it nor the candidates and the hang-up raise a banner or an OS notification.
TEST_F(RoomNotificationsSynapse, AnEncryptedCallIsHandedToTheCallUiAndRaisesNoMessageNotification)
{
    const auto me = runTask(registerUser(u"ring-e2e-me"_s));
    const auto lan = runTask(registerUser(u"ring-e2e-lan"_s));
    QStringList callIds;
    MatrixService* lanService = startRunBeside(me, lan, [&](MatrixRoomServiceImpl& service) {
        service.hooks().showIncomingCall = [&](const QString& callId, const QString&, const QString&, bool,
                                               const QString&) { callIds.append(callId); };
    });
    ASSERT_NE(lanService, nullptr);

    EncryptedExchange talk(*matrix_, *lanService);
    talk.createRoom();
    ASSERT_FALSE(HasFatalFailure());
    waitPrimed();
    const auto send = [&](const char* type, nlohmann::ordered_json content) {
        return runTask(talk.bob().client().sender().sendEvent(talk.roomId(), QString::fromLatin1(type),
            std::move(content)));
    };
    const QString invite = send("m.call.invite", {{"call_id", "c-e2e"}, {"party_id", "p1"}, {"version", "1"},
        {"lifetime", 60000}, {"offer", {{"type", "offer"}, {"sdp", "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"}}}});
    const QString candidates = send("m.call.candidates", {{"call_id", "c-e2e"}, {"party_id", "p1"}, {"version", "1"},
        {"candidates", nlohmann::ordered_json::array({{{"candidate", "candidate:1 1 UDP 1 10.0.0.1 9 typ host"},
            {"sdpMid", "0"}, {"sdpMLineIndex", 0}}})}});
    const QString hangup = send("m.call.hangup", {{"call_id", "c-e2e"}, {"party_id", "p1"}, {"version", "1"}});
    const QString after = talk.sendText(talk.bob(), u"Gọi lại sau nhé"_s, u"after"_s);
    ASSERT_TRUE(waitUntil([&] { return !delivery_->callsFor(after).empty(); }, 30s));

    EXPECT_EQ(callIds, QStringList{u"c-e2e"_s});
    for (const QString& id : {invite, candidates, hangup}) {
        EXPECT_TRUE(roomService_->notifications().hasHandled(id));
        EXPECT_TRUE(banners_->withId(id).empty()) << id.toStdString();
        EXPECT_TRUE(delivery_->callsFor(id).empty()) << delivery_->kindsFor(id).toStdString();
    }
    talk.alice().timeline.reset();
    talk.bob().timeline.reset();
}

TEST_F(RoomNotificationsSynapse, ASealedReactionOrStickerIsAsSilentAsItsClearKind)
{
    const auto me = runTask(registerUser(u"react-e2e-me"_s));
    const auto lan = runTask(registerUser(u"react-e2e-lan"_s));
    MatrixService* lanService = startRunBeside(me, lan);
    ASSERT_NE(lanService, nullptr);

    EncryptedExchange talk(*matrix_, *lanService);
    talk.createRoom();
    ASSERT_FALSE(HasFatalFailure());
    waitPrimed();
    const QString first = talk.sendText(talk.bob(), u"Xin chào"_s, u"first"_s);
    ASSERT_TRUE(waitUntil([&] { return !delivery_->callsFor(first).empty(); }, 30s));
    const auto send = [&](const char* type, nlohmann::ordered_json content) {
        return runTask(talk.bob().client().sender().sendEvent(talk.roomId(), QString::fromLatin1(type),
            std::move(content)));
    };
    const QString reaction = send("m.reaction",
        {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", first.toStdString()}, {"key", "👍"}}}});
    const QString sticker = send("m.sticker", {{"body", "sticker"}, {"url", "mxc://localhost/sticker"}, {"info", nlohmann::ordered_json::object()}});
    const QString after = talk.sendText(talk.bob(), u"Còn đó không?"_s, u"after"_s);
    ASSERT_TRUE(waitUntil([&] { return !delivery_->callsFor(after).empty(); }, 30s));

    for (const QString& id : {reaction, sticker}) {
        EXPECT_TRUE(roomService_->notifications().hasHandled(id));
        EXPECT_TRUE(banners_->withId(id).empty()) << id.toStdString();
        EXPECT_TRUE(delivery_->callsFor(id).empty()) << delivery_->kindsFor(id).toStdString();
    }
    talk.alice().timeline.reset();
    talk.bob().timeline.reset();
}

TEST_F(RoomNotificationsSynapse, OnlyANewlyHandledEventTrimsTheSeenSetOldestFirst)
{
    const auto me = runTask(registerUser(u"notify-me"_s));
    const auto lan = runTask(registerUser(u"notify-lan"_s));
    startRun(&me);
    const QString roomId = createGroupWith(lan, u"Nhóm dự án"_s);
    waitPrimed();
    IncomingMessageNotifications& notifications = roomService_->notifications();
    delivery_->settings.enableGroupMessages = false;

    // Events from before the service started are remembered without trimming, past the bound.
    const qint64 tooOld = notifications.serviceStartedAt().toMSecsSinceEpoch() - 60'000;
    const int fill = IncomingMessageNotifications::kMaxSeen + 1;
    nlohmann::json events = nlohmann::json::array();
    for (int i = 0; i < fill; ++i)
        events.push_back(messageEvent(u"$old-%1"_s.arg(i), lan.userId, tooOld, {{"body", "cũ"}}));
    runTask(notifications.handleIncomingNotifications(batch(roomId, events)));
    const qsizetype filled = notifications.handledCount();
    ASSERT_GT(filled, IncomingMessageNotifications::kMaxSeen);
    EXPECT_TRUE(notifications.hasHandled(u"$old-0"_s));

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto fresh = nlohmann::json::array({messageEvent(u"$fresh-1"_s, lan.userId, now, {{"body", "mới"}}),
        messageEvent(u"$fresh-2"_s, lan.userId, now, {{"body", "mới"}})});
    runTask(notifications.handleIncomingNotifications(batch(roomId, fresh)));
    EXPECT_EQ(notifications.handledCount(), filled);
    EXPECT_TRUE(notifications.hasHandled(u"$fresh-2"_s));
    EXPECT_GT(notifications.handledCount(), IncomingMessageNotifications::kMaxSeen);
}

TEST_F(RoomNotificationsSynapse, ReceiptRowsSurviveARestartThroughTheKeyring)
{
    const auto me = runTask(registerUser(u"notify-receipts"_s));
    MatrixRoomServiceImpl& first = startRun(&me);
    ASSERT_TRUE(waitUntil([&] { return first.receipts().loadOutcome() == true; }, 30s));
    EXPECT_EQ(evidence_->restores, 1);
    EXPECT_TRUE(evidence_->rows.isEmpty());

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const ReceiptRow row{u"!room:localhost"_s, u"main"_s, u"@lan:localhost"_s, u"$read"_s, now - 5000, now - 1000};
    evidence_->rows = {row};
    // Twenty change notices within 10 seconds write once, 10 seconds after the first.
    for (int i = 0; i < 20; ++i) {
        first.receipts().schedulePersistReceiptTimestamps();
        clock_->advance(400ms);
    }
    EXPECT_EQ(evidence_->snapshots, 0);
    clock_->advance(2s);
    ASSERT_TRUE(waitUntil([&] { return !first.receipts().isDirty(); }, 30s));
    EXPECT_EQ(evidence_->snapshots, 1);
    clock_->advance(20s);
    EXPECT_EQ(evidence_->snapshots, 1);
    endRun();

    evidence_ = std::make_shared<MemoryReadEvidence>();
    std::unique_ptr<QSignalSpy> receiptUpdates;
    std::unique_ptr<QSignalSpy> redraws;
    MatrixRoomServiceImpl& second = startRun(nullptr, [&](MatrixRoomServiceImpl& service) {
        receiptUpdates = std::make_unique<QSignalSpy>(&service.receipts(), &ReceiptTimestampPersistence::receiptUpdate);
        redraws = std::make_unique<QSignalSpy>(&service.receipts(),
            &ReceiptTimestampPersistence::openTimelinesEmitted);
    });
    ASSERT_TRUE(waitUntil([&] { return second.receipts().loadOutcome() == true; }, 30s));
    EXPECT_EQ(evidence_->rows, QList<ReceiptRow>{row});
    ASSERT_EQ(receiptUpdates->count(), 1);
    EXPECT_EQ(receiptUpdates->at(0).at(0).toString(), QString());
    EXPECT_GE(redraws->count(), 1);

    // Once the read-receipt setting is known, priming it again redraws nothing.
    const int redrawn = redraws->count();
    runTask(second.receipts().primeReadReceiptPrivacy());
    EXPECT_EQ(redraws->count(), redrawn);
}

TEST_F(RoomNotificationsSynapse, AFlushGivesUpAfterTenSecondsWithoutTheLoadAndTheLoadWritesWhatChangedMeanwhile)
{
    const auto me = runTask(registerUser(u"notify-slow"_s));
    // Another operation on the account's receipts holds the store until the test lets it go.
    QTimer release;
    release.setSingleShot(true);
    bool held = false;
    bool released = false;
    const DraftOwner owner(homeserverUrl().toString(), me.userId);
    auto holder = withReceiptOwnerLock<void>(u"vanu_receipts_"_s + owner.storageNamespace(),
        [&]() -> QCoro::Task<void> {
            held = true;
            co_await qCoro(&release, &QTimer::timeout);
            released = true;
        });
    ASSERT_TRUE(held);

    MatrixRoomServiceImpl& service = startRun(&me);
    ASSERT_TRUE(service.receipts().hasOwner());
    EXPECT_FALSE(service.receipts().loadOutcome().has_value());
    evidence_->rows = {ReceiptRow{u"!room:localhost"_s, u"main"_s, u"@lan:localhost"_s, u"$read"_s,
        QDateTime::currentMSecsSinceEpoch() - 5000, QDateTime::currentMSecsSinceEpoch()}};
    service.receipts().schedulePersistReceiptTimestamps();
    clock_->advance(10s); // the flush starts and waits for the load
    clock_->advance(10s); // ... and gives up
    EXPECT_EQ(evidence_->snapshots, 0);
    EXPECT_TRUE(service.receipts().isDirty());
    EXPECT_FALSE(service.receipts().hasPendingFlush());

    release.start(0);
    ASSERT_TRUE(waitUntil([&] { return released && service.receipts().loadOutcome() == true; }, 30s));
    // The change noticed while loading is written 10 seconds after the load.
    EXPECT_TRUE(service.receipts().hasPendingFlush());
    clock_->advance(10s);
    ASSERT_TRUE(waitUntil([&] { return !service.receipts().isDirty(); }, 30s));
    EXPECT_EQ(evidence_->snapshots, 1);
}

TEST_F(RoomNotificationsSynapse, AChangeDuringASaveKeepsTheEvidenceDirtyAndIsSavedTenSecondsLater)
{
    const auto me = runTask(registerUser(u"notify-during"_s));
    MatrixRoomServiceImpl& service = startRun(&me);
    ASSERT_TRUE(waitUntil([&] { return service.receipts().loadOutcome() == true; }, 30s));

    // The save of the first flush waits behind another operation on the account's receipts.
    QTimer release;
    release.setSingleShot(true);
    bool released = false;
    const DraftOwner owner(homeserverUrl().toString(), me.userId);
    auto holder = withReceiptOwnerLock<void>(u"vanu_receipts_"_s + owner.storageNamespace(),
        [&]() -> QCoro::Task<void> {
            co_await qCoro(&release, &QTimer::timeout);
            released = true;
        });
    service.receipts().schedulePersistReceiptTimestamps();
    clock_->advance(10s);
    EXPECT_EQ(evidence_->snapshots, 1);
    service.receipts().schedulePersistReceiptTimestamps(); // a receipt arrives while saving
    release.start(0);
    ASSERT_TRUE(waitUntil([&] { return released; }, 30s));
    waitUntil([] { return false; }, 1s);
    EXPECT_TRUE(service.receipts().isDirty());
    EXPECT_TRUE(service.receipts().hasPendingFlush());

    clock_->advance(10s);
    ASSERT_TRUE(waitUntil([&] { return !service.receipts().isDirty(); }, 30s));
    EXPECT_EQ(evidence_->snapshots, 2);
}

TEST_F(RoomNotificationsSynapse, ALoadStillRunningWhenTheAccountIsResetRestoresNothing)
{
    const auto me = runTask(registerUser(u"notify-switch"_s));
    QTimer release;
    release.setSingleShot(true);
    bool released = false;
    const DraftOwner owner(homeserverUrl().toString(), me.userId);
    auto holder = withReceiptOwnerLock<void>(u"vanu_receipts_"_s + owner.storageNamespace(),
        [&]() -> QCoro::Task<void> {
            co_await qCoro(&release, &QTimer::timeout);
            released = true;
        });
    MatrixRoomServiceImpl& service = startRun(&me);
    ASSERT_TRUE(service.receipts().hasOwner());

    service.resetForNewAccount(false);
    release.start(0);
    ASSERT_TRUE(waitUntil([&] { return released; }, 30s));
    // Let the old load run to its end.
    waitUntil([] { return false; }, 1s);
    EXPECT_EQ(evidence_->restores, 0);
    EXPECT_FALSE(service.receipts().hasOwner());
    EXPECT_FALSE(service.receipts().loadOutcome().has_value());
}

TEST_F(RoomNotificationsSynapse, AFlushWaitsForTheLoadAndAResetDropsEverythingOfTheAccount)
{
    const auto me = runTask(registerUser(u"notify-reset"_s));
    MatrixRoomServiceImpl& service = startRun(&me);
    ASSERT_TRUE(waitUntil([&] { return service.receipts().loadOutcome() == true; }, 30s));
    service.receipts().schedulePersistReceiptTimestamps();
    EXPECT_TRUE(service.receipts().isDirty());
    EXPECT_TRUE(service.receipts().hasPendingFlush());

    service.resetForNewAccount(false);
    EXPECT_FALSE(service.receipts().hasOwner());
    EXPECT_FALSE(service.receipts().isDirty());
    EXPECT_FALSE(service.receipts().hasPendingFlush());
    EXPECT_FALSE(service.notifications().isPrimed());
    clock_->advance(20s);
    EXPECT_EQ(evidence_->snapshots, 0);
}

TEST_F(RoomNotificationsSynapse, StarsAndRemindersSkipAMalformedElementAloneAndRecordTheIncompleteRead)
{
    const auto me = runTask(registerUser(u"notify-stars"_s));
    MatrixRoomServiceImpl& service = startRun(&me);
    ASSERT_TRUE(service.tasks().getStarredMessages().empty());
    EXPECT_FALSE(service.tasks().starredReadIncomplete());

    matrix::Api api = apiOf(me);
    nlohmann::ordered_json starred;
    starred["messages"] = nlohmann::ordered_json::array({
        {{"event_id", "$a"}, {"room_id", "!r:hs"}, {"body", "một"}, {"starred_at", 100}},
        {{"event_id", "$bad"}, {"room_id", 42}, {"starred_at", 400}},
        {{"event_id", "$c"}, {"room_id", "!r:hs"}, {"body", "ba"}, {"starred_at", 300}, {"origin_ts", 12.9}},
        "not an object",
        {{"event_id", "$b"}, {"room_id", "!r:hs"}, {"body", "hai"}, {"starred_at", 200}, {"msgtype", "image"}}});
    const QString soon = QDateTime::currentDateTime().addDays(1).toString(Qt::ISODateWithMs);
    const QString later = QDateTime::currentDateTime().addDays(2).toString(Qt::ISODateWithMs);
    const QString past = QDateTime::currentDateTime().addDays(-1).toString(Qt::ISODateWithMs);
    nlohmann::ordered_json reminders;
    reminders["reminders"] = nlohmann::ordered_json::array({
        {{"id", "later"}, {"roomId", "!r:hs"}, {"remindAt", later.toStdString()}},
        {{"id", "bad"}, {"roomId", "!r:hs"}, {"remindAt", 12345}},
        {{"id", "past"}, {"roomId", "!r:hs"}, {"remindAt", past.toStdString()}},
        {{"id", "soon"}, {"roomId", "!r:hs"}, {"remindAt", soon.toStdString()}}});

    QSignalSpy emitted(&service, &MatrixRoomService::starredMessagesChanged);
    runTask(matrix::setAccountData(api, me.userId, u"im.vanu.starred_messages"_s, starred));
    runTask(matrix::setAccountData(api, me.userId, u"im.vanu.personal_reminders"_s, reminders));
    // The sync that brings them refreshes both caches.
    ASSERT_TRUE(waitUntil([&] {
        return service.tasks().getStarredMessages().size() == 3 && service.tasks().getPersonalReminders().size() == 2;
    }, 30s));
    EXPECT_FALSE(emitted.isEmpty());

    const auto stars = service.tasks().getStarredMessages();
    EXPECT_EQ(stars[0].eventId, u"$c"_s);
    EXPECT_EQ(stars[0].originTs, 12);
    EXPECT_EQ(stars[1].eventId, u"$b"_s);
    EXPECT_EQ(stars[1].msgtype, u"image"_s);
    EXPECT_EQ(stars[2].eventId, u"$a"_s);
    EXPECT_EQ(stars[2].msgtype, u"text"_s);
    EXPECT_TRUE(service.tasks().starredReadIncomplete());
    EXPECT_EQ(service.starredMessages(), stars);

    const auto due = service.tasks().getPersonalReminders();
    EXPECT_EQ(due[0].id, u"soon"_s);
    EXPECT_EQ(due[1].id, u"later"_s);
    EXPECT_TRUE(service.tasks().remindersReadIncomplete());
}

TEST_F(RoomNotificationsSynapse, TasksOfARoomSnapshotCarryTheirNewestUpdatesAndSortOpenByDueDate)
{
    const auto me = runTask(registerUser(u"notify-tasks"_s));
    MatrixRoomServiceImpl& service = startRun(&me);
    matrix::CreateRoomOptions options;
    options.name = u"Việc nhóm"_s;
    const QString roomId = runTask(matrix::createRoom(matrix_->client().api(), options));
    ASSERT_TRUE(runTask(matrix_->client().waitForRoomJoined(roomId, 20s), 30s));

    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - 3'600'000;
    const QString dayAhead = QDateTime::currentDateTime().addDays(1).toString(Qt::ISODate);
    const QString twoDaysAhead = QDateTime::currentDateTime().addDays(2).toString(Qt::ISODate);
    const auto record = [&](const QString& eventId, const QString& body, qint64 at) {
        LocalDecryptedMessageStore::Record r;
        r["body"] = body.toStdString();
        r["eventId"] = eventId.toStdString();
        r["senderId"] = "@lan:localhost";
        r["senderName"] = "Lan";
        r["timestamp"] = at;
        return r;
    };
    const auto task = [](const char* id, const QString& due) {
        nlohmann::json payload{{"id", id}, {"title", id}};
        if (!due.isEmpty())
            payload["dueDate"] = due.toStdString();
        return u"📋 [TASK_DATA]: "_s + QString::fromStdString(payload.dump());
    };
    // Newest first, as the snapshot keeps them.
    const std::vector<LocalDecryptedMessageStore::Record> snapshot{
        record(u"$u3"_s, u"[TASK_UPDATE]: {\"task_id\":\"t1\",\"status\":\"in_progress\"}"_s, t0 + 20'000),
        record(u"$u2"_s, u"[TASK_UPDATE]: {\"task_id\":\"t2\",\"status\":\"done\"}"_s, t0 + 15'000),
        record(u"$u1"_s, u"[TASK_UPDATE]: {\"task_id\":\"t1\",\"status\":\"done\"}"_s, t0 + 10'000),
        record(u"$t5"_s, task("t5", dayAhead), t0 + 4000),
        record(u"$t4"_s, task("t4", {}), t0 + 3000),
        record(u"$t3"_s, task("", {}), t0 + 2000),
        record(u"$t2"_s, task("t2", dayAhead), t0 + 1000),
        record(u"$t1"_s, task("t1", twoDaysAhead), t0),
    };
    LocalDecryptedMessageStore::setCurrentUserIdResolver([&] { return me.userId; });
    LocalDecryptedMessageStore::instance().saveRoomMessagesSnapshot(roomId, snapshot);

    const auto tasks = service.tasks().getAllTasksAcrossRooms();
    LocalDecryptedMessageStore::instance().clearUserStore(me.userId);
    LocalDecryptedMessageStore::setCurrentUserIdResolver({});

    QStringList order;
    for (const auto& t : tasks)
        order.append(t.id.isEmpty() ? t.eventId : t.id);
    EXPECT_EQ(order, (QStringList{u"t5"_s, u"t1"_s, u"t4"_s, u"$t3"_s, u"t2"_s}));
    ASSERT_EQ(tasks.size(), 5u);
    // The newer reopening outweighs the older completion read after it.
    EXPECT_EQ(tasks[1].status, TaskStatus::inProgress);
    EXPECT_FALSE(tasks[1].completedBy);
    EXPECT_FALSE(tasks[1].completedAt);
    EXPECT_EQ(tasks[4].status, TaskStatus::completed);
    EXPECT_EQ(tasks[4].completedBy, u"@lan:localhost"_s);
    EXPECT_EQ(tasks[4].completedAt, QDateTime::fromMSecsSinceEpoch(t0 + 15'000));
    for (const auto& t : tasks)
        EXPECT_EQ(t.roomId, roomId);
}

TEST_F(RoomNotificationsSynapse, TenSyncsWithinThirtySecondsStartOneReminderScan)
{
    const auto me = runTask(registerUser(u"notify-scan"_s));
    MatrixRoomServiceImpl& service = startRun(&me);
    RoomTasksAndReminders& tasks = service.tasks();
    // Listener set-up already asked for a scan; let it run and start counting from a fresh gate.
    clock_->advance(31s);
    const auto first = tasks.lastScanAt();
    for (int i = 0; i < 10; ++i) {
        tasks.scheduleKnownTaskReminders();
        clock_->advance(1s);
    }
    ASSERT_TRUE(tasks.lastScanAt());
    EXPECT_NE(tasks.lastScanAt(), first);
    const auto started = tasks.lastScanAt();
    EXPECT_FALSE(tasks.isScanRunning());
    clock_->advance(19s);
    tasks.scheduleKnownTaskReminders();
    EXPECT_EQ(tasks.lastScanAt(), started);
    clock_->advance(1s);
    tasks.scheduleKnownTaskReminders();
    EXPECT_NE(tasks.lastScanAt(), started);
}

// The social side as far as notifications read it: Lan is followed.
class FollowingSocial final : public SocialRoomDirectory
{
public:
    explicit FollowingSocial(QString followed) : followed_(std::move(followed)) {}
    bool isSocialRoom(const matrix::Room&) const override { return false; }
    const QSet<QString>& globalDeactivatedUsers() const override { return none_; }
    const QSet<QString>& globalBannedSocialUsers() const override { return none_; }
    std::optional<nlohmann::json> globalUserExtendedProfile(const QString&) const override { return std::nullopt; }
    std::optional<nlohmann::json> globalDeactivatedUserDetails(const QString&) const override { return std::nullopt; }
    bool isFollowingUser(const QString& userId) const override { return userId == followed_; }

private:
    QString followed_;
    QSet<QString> none_;
};

QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

TEST_F(RoomNotificationsSynapse, TheSecondAccountsPostsCommentsReactionsAndLikesRaiseOneNotificationEach)
{
    const auto me = runTask(registerUser(u"social-me"_s));
    const auto lan = runTask(registerUser(u"social-lan"_s));
    social_ = std::make_shared<FollowingSocial>(lan.userId);
    startRun(&me);
    const QString roomId = createGroupWith(lan, u"Nhóm xã hội"_s);
    waitPrimed();
    matrix::Api lanApi = apiOf(lan);
    matrix::Api myApi = apiOf(me);
    const auto sendAs = [&](matrix::Api& api, const QString& type, nlohmann::ordered_json content) {
        return runTask(matrix::sendEvent(api, roomId, type, QUuid::createUuid().toString(QUuid::WithoutBraces),
            std::move(content)));
    };
    const auto shownFor = [&](const QString& eventId) {
        std::vector<OsNotificationRequest> found;
        for (const auto& request : delivery_->shown) {
            if (request.eventId == eventId)
                found.push_back(request);
        }
        return found;
    };

    const QString myPost = sendAs(myApi, u"app.social.post"_s, {{"content", "Bài của tôi"}});
    const QString lanPost = sendAs(lanApi, u"app.social.post"_s, {{"content", "Bài mới của Lan"}});
    const QString comment = sendAs(lanApi, u"app.social.comment"_s,
        {{"content", "Hay quá"}, {"post_id", myPost.toStdString()}});
    const QString reaction = sendAs(lanApi, u"m.reaction"_s,
        {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", myPost.toStdString()}, {"key", "👍"}}}});
    const QString like = sendAs(lanApi, u"app.social.profile.like"_s,
        {{"target_user_id", me.userId.toStdString()}, {"liked", true}});
    // A second like of the same profile and an edit of the post are not announced.
    const QString likeAgain = sendAs(lanApi, u"app.social.profile.like"_s, {{"target_user_id", me.userId.toStdString()}});
    const QString edit = sendAs(lanApi, u"app.social.post"_s,
        {{"content", "Bài mới của Lan (sửa)"},
            {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", lanPost.toStdString()}}}});
    const QString last = sendAs(lanApi, u"app.social.post"_s, {{"content", "Bài cuối"}});
    ASSERT_TRUE(waitUntil([&] {
        return !shownFor(last).empty() && !shownFor(comment).empty() && !shownFor(reaction).empty()
            && !shownFor(like).empty() && !shownFor(lanPost).empty();
    }, 30s));

    const QString room = u"?roomId="_s + encoded(roomId);
    const QString title = u"Dadu vu • Nhóm xã hội"_s;
    struct Expected
    {
        QString eventId;
        QString kind;
        QString title;
        QString body;
        QString route;
    };
    const Expected expected[] = {
        {lanPost, u"post"_s, title, lan.localpart + u" vừa đăng một bài viết mới: \"Bài mới của Lan\""_s,
            u"/posts/"_s + encoded(lanPost) + room},
        {comment, u"comment"_s, title, lan.localpart + u" đã bình luận về bài viết của bạn: \"Hay quá\""_s,
            u"/posts/"_s + encoded(myPost) + room + u"&commentId="_s + encoded(comment)},
        {reaction, u"reaction"_s, title, lan.localpart + u" đã bày tỏ cảm xúc 👍 về bài viết của bạn"_s,
            u"/posts/"_s + encoded(myPost) + room},
        {like, u"profile_like"_s, u"Dadu vu • "_s + lan.localpart,
            lan.localpart + u" đã yêu thích trang Dadu vu cá nhân của bạn ❤️"_s,
            u"/social-profile/"_s + encoded(lan.userId)},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.kind.toStdString());
        const auto shown = shownFor(e.eventId);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, e.title);
        EXPECT_EQ(shown[0].body, e.body);
        EXPECT_EQ(shown[0].roomName, u"Nhóm xã hội"_s);
        EXPECT_EQ(shown[0].senderId, lan.userId);
        EXPECT_EQ(shown[0].targetUserId, me.userId);
        ASSERT_TRUE(shown[0].social);
        EXPECT_EQ(shown[0].social->kind, e.kind);
        EXPECT_EQ(shown[0].social->route, e.route);
        const auto banners = banners_->withId(e.eventId);
        ASSERT_EQ(banners.size(), 1u);
        EXPECT_EQ(banners[0].type, InAppNotificationType::social);
        EXPECT_EQ(banners[0].title, lan.localpart);
        EXPECT_EQ(banners[0].body, e.body);
        EXPECT_EQ(banners[0].route, e.route);
        EXPECT_EQ(banners[0].roomName, title);
    }
    const SocialEventNotifications& social = roomService_->socialNotifications();
    EXPECT_TRUE(social.hasNotified(u"post:"_s + lanPost));
    EXPECT_TRUE(social.hasNotified(u"comment:"_s + comment));
    EXPECT_TRUE(social.hasNotified(u"reaction:"_s + lan.userId + u':' + myPost + u"::👍"_s));
    EXPECT_TRUE(social.hasNotified(u"profile_like:"_s + lan.userId));
    // Never the own post, a chat alert for a social event, a repeated like or an edit.
    for (const QString& quiet : {myPost, likeAgain, edit}) {
        EXPECT_TRUE(delivery_->callsFor(quiet).empty()) << quiet.toStdString();
        EXPECT_TRUE(banners_->withId(quiet).empty()) << quiet.toStdString();
    }
}

// How an announced post reaches the user: previews, the post on screen, the background summary's claim.
struct SocialDispatchCase
{
    const char* name;
    bool previews = true;
    bool postOnScreen = false;
    std::optional<bool> inFront;
    bool claimed = false;
    // Expected: the banner's body (none: no banner) and the OS calls in order.
    const char* banner = nullptr;
    const char* osCalls = "";
    // The body the OS notification or summary shows, and whether the payload's avatar goes with it.
    const char* osBody = "";
    bool avatar = false;
};

const SocialDispatchCase kSocialDispatchCases[] = {
    {"PreviewsShown", true, false, {}, false, "LAN đã nhắc đến bạn trong một bài viết: \"Xem @ME\"", "show",
        "LAN đã nhắc đến bạn trong một bài viết: \"Xem @ME\"", true},
    {"PreviewsHidden", false, false, {}, false, "🔔 Bạn có thông báo Dadu vu mới", "show",
        "🔔 Bạn có thông báo Dadu vu mới", false},
    {"PostOnScreen", true, true, {}, false, nullptr, "cancel"},
    {"PostOnScreenInTheBackground", true, true, false, false, "LAN đã nhắc đến bạn trong một bài viết: \"Xem @ME\"",
        "show", "LAN đã nhắc đến bạn trong một bài viết: \"Xem @ME\"", true},
    {"ClaimedBySummary", true, false, {}, true, nullptr, "summary",
        "LAN đã nhắc đến bạn trong một bài viết: \"Xem @ME\""},
};

TEST_F(RoomNotificationsSynapse, AnAnnouncedPostHonoursPreviewsTheOpenPostAndTheSummary)
{
    const auto me = runTask(registerUser(u"social-me"_s));
    const auto lan = runTask(registerUser(u"social-lan"_s));
    startRun(&me);
    const QString roomId = createGroupWith(lan, u"Nhóm xã hội"_s);
    waitPrimed();
    auto lifecycle = std::make_shared<ManualAppLifecycle>();
    AppLifecycle::setInstance(lifecycle);

    int index = 0;
    for (const SocialDispatchCase& c : kSocialDispatchCases) {
        SCOPED_TRACE(c.name);
        delivery_->settings = {};
        delivery_->settings.showMessagePreview = c.previews;
        delivery_->claimed = c.claimed;
        lifecycle->clear();
        if (c.inFront)
            lifecycle->setInFront(*c.inFront);
        const QString eventId = u"$social-%1-%2"_s.arg(index++).arg(QUuid::createUuid().toString(QUuid::Id128));
        banners_->openPost = std::nullopt;
        if (c.postOnScreen)
            banners_->openPost = eventId;
        const nlohmann::json event = {{"type", "app.social.post"}, {"event_id", eventId.toStdString()},
            {"sender", lan.userId.toStdString()}, {"origin_server_ts", QDateTime::currentMSecsSinceEpoch()},
            {"content", {{"content", ("Xem @" + me.localpart).toStdString()}, {"author_avatar", "mxc://hs/lan"}}}};
        runTask(roomService_->notifications().handleIncomingNotifications(batch(roomId, nlohmann::json::array({event}))));
        const auto kinds = [&] { return delivery_->kindsFor(eventId); };
        waitUntil([&] { return kinds() == QString::fromUtf8(c.osCalls); }, 5s);
        EXPECT_EQ(kinds(), QString::fromUtf8(c.osCalls));

        const auto withNames = [&](const char* text) {
            QString expected = QString::fromUtf8(text);
            expected.replace(u"LAN"_s, lan.localpart);
            expected.replace(u"@ME"_s, u'@' + me.localpart);
            return expected;
        };
        const auto banners = banners_->withId(eventId);
        if (c.banner) {
            ASSERT_EQ(banners.size(), 1u);
            EXPECT_EQ(banners[0].body, withNames(c.banner));
            EXPECT_EQ(banners[0].postId, eventId);
        } else {
            EXPECT_TRUE(banners.empty());
        }
        const auto calls = delivery_->callsFor(eventId);
        if (!calls.empty() && calls[0].kind != u"cancel"_s) {
            EXPECT_EQ(calls[0].title, u"Dadu vu • Nhóm xã hội"_s);
            EXPECT_EQ(calls[0].body, withNames(c.osBody));
        }
        if (!calls.empty() && calls[0].kind == u"show"_s) {
            std::optional<QString> avatar;
            if (c.avatar)
                avatar = u"mxc://hs/lan"_s;
            EXPECT_EQ(delivery_->shown.back().senderAvatarMxc, avatar);
            ASSERT_TRUE(delivery_->shown.back().social);
            EXPECT_EQ(delivery_->shown.back().social->kind, u"mention"_s);
        }
        if (!calls.empty() && calls[0].kind == u"summary"_s) {
            ASSERT_TRUE(delivery_->summaries.back().social);
            EXPECT_TRUE(delivery_->summaries.back().isSocialNotification);
            EXPECT_EQ(delivery_->summaries.back().social->postId, eventId);
        }
    }
    AppLifecycle::setInstance(nullptr);
}

TEST_F(RoomNotificationsSynapse, AnEncryptedCommentIsDecidedByItsDecryptedPayload)
{
    const auto me = runTask(registerUser(u"social-me"_s));
    const auto lan = runTask(registerUser(u"social-lan"_s));
    MatrixService* lanService = startRunBeside(me, lan);
    ASSERT_NE(lanService, nullptr);

    EncryptedExchange talk(*matrix_, *lanService);
    talk.createRoom();
    ASSERT_FALSE(HasFatalFailure());
    waitPrimed();
    nlohmann::ordered_json content = {{"msgtype", "m.text"}, {"body", "Bình luận"},
        {"im.vanu.comment", {{"content", (me.userId + u" xem giúp"_s).toStdString()}, {"post_id", "p1"}}}};
    const QString comment = runTask(talk.bob().client().sender().sendEvent(talk.roomId(), u"m.room.message"_s,
        std::move(content)));
    ASSERT_TRUE(waitUntil([&] { return !delivery_->callsFor(comment).empty(); }, 30s));

    // The envelope is ciphertext: only the decrypted payload makes it a comment that mentions the user.
    const auto calls = delivery_->callsFor(comment);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, u"show"_s);
    EXPECT_EQ(calls[0].body, lan.localpart + u" đã nhắc đến bạn trong một bình luận: \""_s + me.userId + u" xem giúp\""_s);
    ASSERT_TRUE(delivery_->shown.back().social);
    EXPECT_EQ(delivery_->shown.back().social->route, u"/posts/p1?roomId="_s + encoded(talk.roomId())
        + u"&commentId="_s + encoded(comment));
    const auto banners = banners_->withId(comment);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].type, InAppNotificationType::social);
    talk.alice().timeline.reset();
    talk.bob().timeline.reset();
}

} // namespace
} // namespace zv::test
