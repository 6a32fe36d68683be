// The own public wall's upkeep when its client goes while a request of the run is out (a window closed, a
// sign-out): against the local homeserver, one request of the run is held, the client is destroyed meanwhile,
// and the run must end by itself, quietly, without touching the gone client and without sending anything more.
#include "core/matrix/social_service/matrix_social_service.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include <malloc.h>

#include <exception>
#include <memory>
#include <ostream>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

// What the account holds before the run: nothing (the run makes the own public wall), the wall made and synced
// (the run publishes the profile into it), or the wall made and then closed to invitations (the run opens it).
enum class WallBefore { none, made, inviteOnly };

// One request of the run, by method and a piece of its path.
struct HeldRequestCase
{
    const char* name;
    QByteArray method;
    QString pathPart;
    WallBefore wall = WallBefore::none;
};

void PrintTo(const HeldRequestCase& row, std::ostream* out)
{
    *out << row.name;
}

// Holds the first request that matches until released, and writes down every request that sets out once the
// client is gone.
class RequestGate final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        const QString path = request.url.path();
        if (clientGone)
            sentAfterTheClientWent.append(QString::fromLatin1(request.method) + u' ' + path);
        if (armed && !held && request.method == wanted.method && path.contains(wanted.pathPart)) {
            held = true;
            while (!released)
                co_await QCoro::sleepFor(10ms);
        }
        co_return platform::http::HttpDecision::proceed();
    }

    HeldRequestCase wanted;
    bool armed = false;
    bool held = false;
    bool released = false;
    bool clientGone = false;
    QStringList sentAfterTheClientWent;
};

class UpkeepClientGone : public ::testing::TestWithParam<HeldRequestCase>
{
protected:
    // Freed memory is overwritten, so that a use of the gone client reads garbage and crashes here.
    void SetUp() override { mallopt(M_PERTURB, 0xa5); }
    void TearDown() override { mallopt(M_PERTURB, 0); }

    void signIn(const test::TestUser& user)
    {
        client_ = clients_.open(&user, gate_);
        service_ = std::make_unique<MatrixSocialService>([this] { return client_; });
        service_->setUpkeepSources([] { return true; }, [](const QString&) { return NotificationSettings(); });
    }

    test::SignedInClients clients_;
    std::shared_ptr<RequestGate> gate_ = std::make_shared<RequestGate>();
    matrix::Client* client_ = nullptr;
    std::unique_ptr<MatrixSocialService> service_;
};

// An account's first run walks every step: the push rules, the tags, the profile publication (with the wall's
// creation: alias, room version, root space, links, the recorded ids; into a wall already there: the profile
// field, the profile state, the wall's history; a wall closed meanwhile opened again) and the republished post.
TEST_P(UpkeepClientGone, ARunWhoseClientWentWhileARequestWasOutEndsQuietlyAndSendsNothingMore)
{
    const test::TestUser me = runTask(test::registerUser(u"upkeep-gone"_s));
    signIn(me);
    PostDto post;
    post.id = u"post_gone"_s;
    post.content = u"Bài chưa lên tường"_s;
    post.visibility = PostVisibility::PUBLIC;
    post.createdAt = MicroDateTime::nowLocal();
    post.updatedAt = post.createdAt;
    post.author.id = me.userId;
    post.author.matrixId = me.userId;
    runTask(service_->savePersonalPostToAccountData(post));
    if (GetParam().wall != WallBefore::none) {
        const auto wall = runTask(service_->ensureMySocialRoom(u"public"_s, true));
        ASSERT_TRUE(wall);
        if (GetParam().wall == WallBefore::inviteOnly) {
            runTask(matrix::putStateEvent(client_->api(), wall->id(), u"m.room.join_rules"_s, QString(),
                nlohmann::ordered_json{{"join_rule", "invite"}}));
        }
    }
    runTask(client_->oneShotSync(30s));

    gate_->wanted = GetParam();
    gate_->armed = true;
    // Shared with the run, which may outlive a failed case.
    struct Outcome
    {
        bool ended = false;
        std::exception_ptr failure;
    };
    const auto outcome = std::make_shared<Outcome>();
    [](MatrixSocialService& service, std::shared_ptr<Outcome> outcome) -> QCoro::Task<void> {
        try {
            co_await service.autoSyncMyPublicWall();
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        outcome->ended = true;
    }(*service_, outcome);
    ASSERT_TRUE(test::waitUntil([&] { return gate_->held || outcome->ended; }, 30s));
    ASSERT_TRUE(gate_->held) << "the run never sent " << GetParam().method.constData() << " "
                             << GetParam().pathPart.toStdString();

    clients_.destroy(std::exchange(client_, nullptr));
    gate_->clientGone = true;
    gate_->released = true;
    EXPECT_TRUE(test::waitUntil([&] { return outcome->ended; }, 20s)) << "the run did not end";
    EXPECT_FALSE(outcome->failure) << "the run failed towards its caller";
    // What was started beside the run (the push rules, the tags) settles too.
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(gate_->sentAfterTheClientWent.isEmpty()) << gate_->sentAfterTheClientWent.join(u", "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, UpkeepClientGone,
    ::testing::Values(HeldRequestCase{"PushRule", "PUT", u"/pushrules/"_s},
        HeldRequestCase{"Threepids", "GET", u"/account/3pid"_s},
        HeldRequestCase{"AliasJoin", "POST", u"/join/"_s},
        HeldRequestCase{"RoomVersion", "GET", u"/capabilities"_s},
        HeldRequestCase{"RoomCreation", "POST", u"/createRoom"_s},
        HeldRequestCase{"SpaceLink", "PUT", u"/state/m.space.child/"_s},
        HeldRequestCase{"RecordedIds", "GET", u"/account_data/app.social.spaces"_s},
        HeldRequestCase{"RoomTag", "PUT", u"/tags/"_s},
        HeldRequestCase{"ProfileField", "PUT", u"/profile/"_s, WallBefore::made},
        HeldRequestCase{"ProfileState", "PUT", u"/state/app.social.profile"_s, WallBefore::made},
        HeldRequestCase{"WallHistory", "GET", u"/messages"_s, WallBefore::made},
        HeldRequestCase{"WallOpening", "PUT", u"/state/m.room.join_rules"_s, WallBefore::inviteOnly},
        HeldRequestCase{"PostSend", "PUT", u"/send/app.social.post/"_s}),
    [](const ::testing::TestParamInfo<HeldRequestCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
