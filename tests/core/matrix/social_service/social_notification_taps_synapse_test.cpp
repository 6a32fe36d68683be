// Taps on social notifications and their buttons as the notification tap handler performs them over the social
// service, against the local homeserver: the route each tap opens, the comment, emotion and read marks the
// buttons write (read back by the other account or from the account data), and a post lookup that fails or never
// answers in time.
#include "core/matrix/social/social_room_builders.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_notification_actions.h"
#include "core/notifications/payload/notification_payload.h"
#include "core/notifications/payload/notification_tap_handler.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/fault_server.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using test::runTask;

QString pct(const QString& text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

// The shell as a tap sees it: always mounted, a narrow window, every location it was sent to.
class Shell final : public NotificationNavigator, public NotificationAccounts, public NotificationWithdrawal
{
public:
    bool isMounted() const override { return true; }
    QSize windowSize() const override { return {700, 800}; }
    bool isKnownRoute(const QString&) const override { return false; }
    void go(const QString& location, bool) override { opened << u"go "_s + location; }
    void push(const QString& location, bool) override { opened << u"push "_s + location; }
    void setOpenRoom(const QString&) override {}

    QString signedInUserId() const override { return userId; }
    QCoro::Task<QStringList> savedAccountUserIds() override { co_return QStringList{userId}; }
    QCoro::Task<void> switchAccount(QString) override { co_return; }

    QCoro::Task<void> cancelForEvent(QString eventId, std::optional<QString>) override
    {
        withdrawn << eventId;
        co_return;
    }
    QCoro::Task<void> cancelForRoom(QString) override { co_return; }
    QCoro::Task<void> refreshDigestAfterRoomRead(QString) override { co_return; }

    QString userId;
    QStringList opened;
    QStringList withdrawn;
};

// While set, Ann's event fetches go to the fault server.
class EventFetchFaults final : public platform::http::HttpInterceptor
{
public:
    explicit EventFetchFaults(test::FaultServer& server) : server_(server) {}

    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        if (divert && request.method == "GET" && request.url.path().contains(u"/event/"_s))
            request.url = server_.url(u"/event"_s);
        co_return platform::http::HttpDecision::proceed();
    }

    bool divert = false;

private:
    test::FaultServer& server_;
};

// Ann owns a public wall where Bob comments and reacts; Ann's notifications are tapped through a handler over her
// social service.
class SocialNotificationTaps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        annUser_ = runTask(test::registerUser(u"nt-ann"_s));
        bobUser_ = runTask(test::registerUser(u"nt-bob"_s));
        ann_ = clients_.open(&annUser_, annWire_);
        bob_ = clients_.open(&bobUser_);
        shell_->userId = annUser_.userId;

        matrix::CreateRoomOptions options;
        options.preset = matrix::RoomPreset::PublicChat;
        options.initialState.push_back({u"app.social.partition"_s, QString(),
            {{"partition", "public"}, {"owner", annUser_.userId.toStdString()}, {"version", "1.0"}}});
        options.powerLevelContentOverride = json(socialrooms::buildTimelinePowerLevels(false, annUser_.userId, true));
        wallId_ = runTask(matrix::createRoom(ann_->api(), std::move(options)));
        runTask(bob_->joinRoom(wallId_));
        syncAll();

        MatrixSocialService::NewPost post;
        post.content = u"Họp lúc 9 giờ"_s;
        // Into the wall as a group target, so that no own rooms need making.
        post.targetRoomId = wallId_;
        postId_ = runTask(annSocial_.publishPost(post), 60s);
        syncAll();
        commentId_ = runTask(bobSocial_.addComment(postId_, std::nullopt, wallId_, u"Đã rõ"_s), 60s).value_or(QString());
        ASSERT_TRUE(commentId_.startsWith(u'$'));
        syncAll();
    }

    void TearDown() override { MatrixSocialService::configure({}); }

    void syncAll()
    {
        for (matrix::Client* client : {ann_, bob_})
            runTask(client->oneShotSync(30s));
    }

    // The room's events of the type as Bob reads them from the server, oldest first.
    std::vector<json> eventsSeenByBob(const QString& roomId, const char* type)
    {
        matrix::MessagesQuery query;
        query.limit = 100;
        query.filter = {{"types", {type}}};
        auto page = runTask(matrix::getMessages(bob_->api(), roomId, query));
        std::reverse(page.chunk.begin(), page.chunk.end());
        return page.chunk;
    }

    QString sendAsBob(const QString& roomId, const QString& type, json content)
    {
        return runTask(matrix::sendEvent(bob_->api(), roomId, type, matrix::Client::newTransactionId(),
            nlohmann::ordered_json(content)));
    }

    void tap(const NotificationPayload& payload) { runTask(taps_.handlePayloadTap(encodeNavigationPayload(payload)), 30s); }
    void press(const NotificationPayload& payload, const QString& action, const QString& text = {})
    {
        runTask(taps_.handleNotificationResponse(encodeNavigationPayload(payload), action, text), 60s);
    }

    test::FaultServer faults_;
    std::shared_ptr<EventFetchFaults> annWire_ = std::make_shared<EventFetchFaults>(faults_);
    test::SignedInClients clients_;
    test::TestUser annUser_;
    test::TestUser bobUser_;
    matrix::Client* ann_ = nullptr;
    matrix::Client* bob_ = nullptr;
    QString wallId_;
    QString postId_;
    QString commentId_;
    MatrixSocialService annSocial_{[this] { return ann_; }};
    MatrixSocialService bobSocial_{[this] { return bob_; }};
    std::shared_ptr<Shell> shell_ = std::make_shared<Shell>();
    NotificationTapHandler taps_{{shell_, shell_, shell_, nullptr,
        std::make_shared<SocialNotificationActions>([this]() -> MatrixSocialService& { return annSocial_; })}};
};

TEST_F(SocialNotificationTaps, ATapOpensThePostTheCommentOrTheProfileTheNotificationIsAbout)
{
    // Bob's emotions on the post and on his comment, and his like of Ann's profile sent into a chat they share.
    runTask(bobSocial_.sendReaction(u"👍"_s, postId_, wallId_), 60s);
    runTask(bobSocial_.sendReaction(u"😂"_s, commentId_, wallId_), 60s);
    const auto reactions = eventsSeenByBob(wallId_, "m.reaction");
    ASSERT_EQ(reactions.size(), 2u);
    const QString onPost = QString::fromStdString(reactions[0].at("event_id"));
    const QString onComment = QString::fromStdString(reactions[1].at("event_id"));
    matrix::CreateRoomOptions chat;
    chat.preset = matrix::RoomPreset::PrivateChat;
    chat.invite = {bobUser_.userId};
    const QString chatId = runTask(matrix::createRoom(ann_->api(), std::move(chat)));
    runTask(bob_->joinRoom(chatId));
    const QString like = sendAsBob(chatId, u"app.social.profile.like"_s,
        {{"msgtype", "m.notice"}, {"body", "like"},
            {"app.social.profile.like",
                {{"target_user_id", annUser_.userId.toStdString()}, {"actor_id", bobUser_.userId.toStdString()},
                    {"liked", true}}}});
    syncAll();

    const QString post = u"push /posts/"_s + pct(postId_) + u"?roomId="_s + pct(wallId_);
    const QString onTheComment = post + u"&commentId="_s + pct(commentId_);
    const QString bobsProfile = u"push /social-profile/"_s + pct(bobUser_.userId);
    struct Row
    {
        const char* name;
        NotificationPayload payload;
        QString opens;
    };
    const auto about = [](QString room, QString event, std::optional<QString> kind = std::nullopt) {
        NotificationPayload payload;
        payload.roomId = room;
        payload.eventId = event;
        payload.socialKind = kind;
        return payload;
    };
    NotificationPayload likeId;
    likeId.socialPostId = u"profile_like:"_s + bobUser_.userId;
    likeId.socialKind = u"profile_like"_s;
    const std::vector<Row> rows{
        {"the post", about(wallId_, postId_), post},
        {"a comment", about(wallId_, commentId_), onTheComment},
        {"an emotion on the post", about(wallId_, onPost), post},
        {"an emotion on a comment", about(wallId_, onComment), onTheComment},
        {"a profile like event outside the walls", about(chatId, like, u"profile_like"_s), bobsProfile},
        {"a profile like id", likeId, bobsProfile},
        {"an event of the wall that is no post", about(wallId_, u"$gone"_s),
            u"push /posts/"_s + pct(u"$gone"_s) + u"?roomId="_s + pct(wallId_)},
        {"the wall without an event", about(wallId_, QString()), u"go /feed"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell_->opened.clear();
        tap(row.payload);
        EXPECT_EQ(shell_->opened, QStringList{row.opens});
    }
}

TEST_F(SocialNotificationTaps, TheReplyAndLikeButtonsReachThePostsRoomAndMarkReadReachesTheAccountData)
{
    NotificationPayload comment;
    comment.roomId = wallId_;
    comment.eventId = commentId_;
    comment.socialPostId = postId_;
    comment.socialCommentId = commentId_;
    comment.socialKind = u"comment"_s;

    press(comment, u"vanu.action.reply"_s, u"  Cảm ơn Bob  "_s);
    const auto comments = eventsSeenByBob(wallId_, "app.social.comment");
    ASSERT_EQ(comments.size(), 2u);
    const json& reply = comments[1];
    EXPECT_EQ(reply.at("sender"), annUser_.userId.toStdString());
    EXPECT_EQ(reply["content"]["im.vanu.comment"]["content"], "Cảm ơn Bob");
    EXPECT_EQ(reply["content"]["im.vanu.comment"]["post_id"], postId_.toStdString());
    EXPECT_EQ(reply["content"]["im.vanu.comment"]["reply_to_comment_id"], commentId_.toStdString());
    EXPECT_EQ(reply["content"]["m.relates_to"]["event_id"], postId_.toStdString());

    // The like of a comment goes to the comment; a record that names only the post (no Matrix room) finds the
    // post's room by itself.
    press(comment, u"vanu.action.like"_s);
    NotificationPayload postOnly;
    postOnly.roomId = u"social_post:"_s + postId_;
    postOnly.socialKind = u"post"_s;
    press(postOnly, u"vanu.action.like"_s);
    const auto reactions = eventsSeenByBob(wallId_, "m.reaction");
    ASSERT_EQ(reactions.size(), 2u);
    for (const auto& [reaction, target] : {std::pair{reactions[0], commentId_}, std::pair{reactions[1], postId_}}) {
        EXPECT_EQ(reaction.at("sender"), annUser_.userId.toStdString());
        EXPECT_EQ(reaction["content"]["m.relates_to"],
            json({{"rel_type", "m.annotation"}, {"event_id", target.toStdString()}, {"key", "❤️"}}));
    }

    press(comment, u"vanu.action.mark_read"_s);
    const json marks = runTask(
        matrix::getAccountData(ann_->api(), annUser_.userId, u"im.vanu.social.read_notifications"_s));
    // The event and the comment are one id here: it is kept once, then the post.
    EXPECT_EQ(marks.at("ids"), json({commentId_.toStdString(), postId_.toStdString()})) << marks.dump();
    EXPECT_EQ(shell_->withdrawn, (QStringList{commentId_, commentId_, QString(), commentId_}));
}

// A lookup whose event fetch never answers in time, or fails, leaves the tap with the route the event gives.
struct LookupFaultRow
{
    const char* name;
    test::FaultReply reply;
    bool held;
};

void PrintTo(const LookupFaultRow& row, std::ostream* out)
{
    *out << row.name;
}

class LookupFaults : public SocialNotificationTaps, public ::testing::WithParamInterface<LookupFaultRow>
{
};

TEST_P(LookupFaults, FallBackToThePostRouteOfTheEventWithinTheLimit)
{
    const LookupFaultRow& row = GetParam();
    faults_.on("/event", row.reply);
    // A comment Ann's client does not hold yet: the lookup has to ask the server.
    const QString fresh
        = runTask(bobSocial_.addComment(postId_, std::nullopt, wallId_, u"Thêm một ý"_s), 60s).value_or(QString());
    ASSERT_TRUE(fresh.startsWith(u'$'));
    annWire_->divert = true;

    NotificationPayload payload;
    payload.roomId = wallId_;
    payload.eventId = fresh;
    tap(payload);
    EXPECT_EQ(shell_->opened, QStringList{u"push /posts/"_s + pct(fresh) + u"?roomId="_s + pct(wallId_)});
    EXPECT_FALSE(faults_.requests().isEmpty());
    if (row.held) {
        // The answer is held for longer than the limit: the tap went on before it came.
        EXPECT_EQ(faults_.chunksWritten(), 0);
        annWire_->divert = false;
        // The late answer lands in a lookup whose tap is done.
        EXPECT_TRUE(test::waitUntil([this] { return faults_.chunksWritten() > 0; }, 10s));
        runTask(ann_->oneShotSync(5s));
        EXPECT_EQ(shell_->opened.size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LookupFaults,
    ::testing::Values(
        LookupFaultRow{"Held",
            [] {
                test::FaultReply held = test::FaultReply::body(404,
                    R"({"errcode":"M_NOT_FOUND","error":"late"})", "application/json");
                held.headerDelay = NotificationTapHandler::kPostResolveTimeout + 800ms;
                return held;
            }(),
            true},
        LookupFaultRow{"Refused",
            test::FaultReply::body(500, R"({"errcode":"M_UNKNOWN","error":"down"})", "application/json"), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
