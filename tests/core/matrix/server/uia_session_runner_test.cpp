#include "core/matrix/server/session_removal_snapshot_store.h"
#include "core/matrix/server/session_removal_uia.h"
#include "core/matrix/server/uia_session_runner.h"
#include "platform/matrix/api/matrix_exception.h"
#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;

namespace {

using zv::SessionRemovalUia;
using zv::UiaActionKind;
using zv::UiaSessionRunner;
using zv::UiaSessionState;
using zv::test::runTask;

const QUrl kHomeserver(u"https://hs.example"_s);

struct ActionCase {
    const char* name;
    const char* body;
    UiaActionKind kind;
    std::optional<QString> stage;
};

class NextUiaAction : public ::testing::TestWithParam<ActionCase>
{
};

TEST_P(NextUiaAction, PicksOneStepFromThe401Body)
{
    const UiaSessionState state = UiaSessionRunner::from401(kHomeserver, nlohmann::json::parse(GetParam().body));
    EXPECT_EQ(state.nextAction.kind, GetParam().kind) << toString(state.nextAction.kind).toStdString();
    EXPECT_EQ(state.nextAction.stage, GetParam().stage);
    EXPECT_FALSE(state.outOfBandCompleted);
}

INSTANTIATE_TEST_SUITE_P(Table, NextUiaAction,
    ::testing::Values(
        ActionCase{"passwordBeforeEmail",
            R"({"session":"s","flows":[{"stages":["m.login.email.identity"]},{"stages":["m.login.password"]}]})",
            UiaActionKind::password, u"m.login.password"_s},
        ActionCase{"email", R"({"session":"s","flows":[{"stages":["m.login.email.identity","m.login.terms"]}]})",
            UiaActionKind::waitForEmail, u"m.login.email.identity"_s},
        ActionCase{"registrationToken",
            R"({"session":"s","flows":[{"stages":["m.login.registration_token","m.login.dummy"]}]})",
            UiaActionKind::registrationToken, std::nullopt},
        ActionCase{"terms", R"({"session":"s","flows":[{"stages":["m.login.recaptcha","m.login.terms"]}]})",
            UiaActionKind::terms, std::nullopt},
        ActionCase{"dummy", R"({"session":"s","flows":[{"stages":["m.login.dummy"]}]})", UiaActionKind::complete,
            u"m.login.dummy"_s},
        ActionCase{"ssoWithoutSession", R"({"flows":[{"stages":["m.login.sso"]}]})", UiaActionKind::unsupported,
            std::nullopt},
        ActionCase{"noStages", R"({"session":"s","flows":[{"stages":["",7]},"x"]})", UiaActionKind::unsupported,
            std::nullopt},
        ActionCase{"notEvenFlows", R"({"session":"s","flows":"m.login.password"})", UiaActionKind::unsupported,
            std::nullopt},
        ActionCase{"emptySession", R"({"session":"","flows":[{"stages":["m.login.sso"]}]})",
            UiaActionKind::unsupported, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UiaFallback, OpensTheStagesFallbackPageWithTheSession)
{
    const UiaSessionState state = UiaSessionRunner::from401(
        kHomeserver, nlohmann::json::parse(R"({"session":"a b&c","flows":[{"stages":["m.login.sso"]}]})"));
    ASSERT_EQ(state.nextAction.kind, UiaActionKind::browserFallback);
    ASSERT_TRUE(state.nextAction.fallbackUri);
    const QUrl& page = *state.nextAction.fallbackUri;
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), u"https://hs.example/_matrix/client/v3/auth/m.login.sso/fallback/web"_s);
    const QUrlQuery query(page);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
    EXPECT_EQ(query.queryItemValue(u"session"_s, QUrl::FullyDecoded), u"a b&c"_s);
}

TEST(UiaFallback, KeepsTheHomeserversOwnPathAndPort)
{
    const QUrl page = UiaSessionRunner::fallbackUri(
        QUrl(u"http://127.0.0.1:8008/base/matrix/?x=1"_s), u"m.login.recaptcha"_s, u"s1"_s);
    EXPECT_EQ(page.toString(), u"http://127.0.0.1:8008/base/matrix/_matrix/client/v3/auth/m.login.recaptcha/fallback/web?session=s1"_s);
}

TEST(UiaSessionState, RetriesWithTheSessionOnceTheOutOfBandStageIsDone)
{
    const UiaSessionState state = UiaSessionRunner::from401(
        kHomeserver, nlohmann::json::parse(R"({"session":"s9","flows":[{"stages":["m.login.email.identity"]}]})"));
    EXPECT_FALSE(state.retryPayload());
    const UiaSessionState done = state.completeOutOfBandStage();
    EXPECT_TRUE(done.outOfBandCompleted);
    EXPECT_EQ(done.nextAction, state.nextAction);
    ASSERT_TRUE(done.retryPayload());
    EXPECT_EQ(*done.retryPayload(), nlohmann::json::parse(R"({"auth":{"session":"s9"}})"));
    EXPECT_FALSE(UiaSessionState{}.completeOutOfBandStage().retryPayload()) << "no session, nothing to retry";
}

TEST(UiaNextStages, FollowTheFlowsThatFitWhatWasCompleted)
{
    const std::vector<QStringList> flows{{u"m.login.password"_s, u"m.login.email.identity"_s},
        {u"m.login.sso"_s}, {u"m.login.password"_s, u"m.login.terms"_s}};
    EXPECT_EQ(SessionRemovalUia::nextStages(flows, {}),
        (QStringList{u"m.login.password"_s, u"m.login.sso"_s}));
    EXPECT_EQ(SessionRemovalUia::nextStages(flows, {u"m.login.password"_s}),
        (QStringList{u"m.login.email.identity"_s, u"m.login.terms"_s}));
    EXPECT_TRUE(SessionRemovalUia::nextStages(flows, {u"m.login.sso"_s}).isEmpty());
    EXPECT_TRUE(SessionRemovalUia::nextStages(flows, {u"m.login.terms"_s}).isEmpty());
}

matrix::MatrixException challenge(const char* body, int status = 401)
{
    return matrix::MatrixException(status, {}, {}, std::nullopt, nlohmann::json::parse(body));
}

// A server scripted answer by answer, and a user who answers the prompts as told.
class SessionRemovalTest : public ::testing::Test
{
protected:
    struct Call {
        QStringList ids;
        std::optional<nlohmann::json> auth;
    };

    SessionRemovalUia::Request request()
    {
        SessionRemovalUia::Request request;
        request.confirm = [this]() -> QCoro::Task<bool> {
            ++confirmations_;
            co_return confirmAnswer_;
        };
        request.openFallback = [this](QUrl page) -> QCoro::Task<bool> {
            fallbacks_.append(page);
            co_return fallbackAnswer_;
        };
        request.homeserver = kHomeserver;
        request.isCurrent = [this] { return current_; };
        request.askPassword = [this]() -> QCoro::Task<std::optional<QString>> {
            ++passwordPrompts_;
            // A copy: the prompt answers the same every time it is asked.
            std::optional<QString> answer = password_;
            co_return answer;
        };
        request.deleteDevices = [this](QStringList ids, std::optional<nlohmann::json> auth) -> QCoro::Task<int> {
            calls_.push_back({ids, auth});
            if (answers_.empty())
                co_return static_cast<int>(ids.size());
            const auto next = answers_.front();
            answers_.pop_front();
            throw next;
        };
        request.deviceIds = {u"D1"_s, u"D2"_s, u"D1"_s};
        request.userId = u"@alice:hs.example"_s;
        return request;
    }

    std::deque<matrix::MatrixException> answers_;
    std::vector<Call> calls_;
    QList<QUrl> fallbacks_;
    int confirmations_ = 0;
    int passwordPrompts_ = 0;
    bool confirmAnswer_ = true;
    bool fallbackAnswer_ = true;
    bool current_ = true;
    std::optional<QString> password_ = u"hunter2"_s;
    SessionRemovalUia uia_;
};

TEST_F(SessionRemovalTest, AnswersThePasswordStageAndDeletesEachDeviceOnce)
{
    answers_.push_back(challenge(R"({"session":"S","flows":[{"stages":["m.login.password"]},{"stages":["m.login.sso"]}]})"));
    const auto result = runTask(uia_.run(request()));
    EXPECT_EQ(result, 2);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].ids, (QStringList{u"D1"_s, u"D2"_s}));
    EXPECT_FALSE(calls_[0].auth);
    EXPECT_EQ(*calls_[1].auth, nlohmann::json::parse(R"({"type":"m.login.password","identifier":{"type":"m.id.user",
        "user":"@alice:hs.example"},"password":"hunter2","session":"S"})"));
    EXPECT_EQ(passwordPrompts_, 1);
    EXPECT_TRUE(fallbacks_.isEmpty());
    EXPECT_FALSE(uia_.isBusy());
}

TEST_F(SessionRemovalTest, AnSsoAccountCompletesTheSsoStageInTheBrowser)
{
    answers_.push_back(challenge(R"({"session":"S","flows":[{"stages":["m.login.password"]},{"stages":["m.login.sso"]}]})"));
    auto removal = request();
    removal.preferSso = true;
    EXPECT_EQ(runTask(uia_.run(std::move(removal))), 2);
    ASSERT_EQ(fallbacks_.size(), 1);
    EXPECT_EQ(fallbacks_[0], UiaSessionRunner::fallbackUri(kHomeserver, u"m.login.sso"_s, u"S"_s));
    EXPECT_EQ(*calls_[1].auth, nlohmann::json::parse(R"({"session":"S"})"));
    EXPECT_EQ(passwordPrompts_, 0);
}

TEST_F(SessionRemovalTest, PassesOnAChallengeOfAnotherSession)
{
    answers_.push_back(challenge(R"({"session":"S","flows":[{"stages":["m.login.password"]}]})"));
    answers_.push_back(challenge(R"({"session":"T","flows":[{"stages":["m.login.password"]}]})"));
    try {
        runTask(uia_.run(request()));
        FAIL() << "the foreign challenge was answered";
    } catch (const matrix::MatrixException& error) {
        EXPECT_EQ(error.body()["session"], "T");
    }
    EXPECT_FALSE(uia_.isBusy());
}

TEST_F(SessionRemovalTest, PassesOnErrorsThatAreNoChallenge)
{
    answers_.push_back(matrix::MatrixException(403, u"M_FORBIDDEN"_s, u"Invalid password"_s));
    EXPECT_THROW(runTask(uia_.run(request())), matrix::MatrixException);
    answers_.push_back(challenge(R"({"flows":[{"stages":["m.login.password"]}]})"));  // no session
    EXPECT_THROW(runTask(uia_.run(request())), matrix::MatrixException);
    answers_.push_back(challenge(R"({"session":"S","completed":["m.login.password"],"flows":[{"stages":["m.login.password"]}]})"));
    EXPECT_THROW(runTask(uia_.run(request())), matrix::MatrixException) << "no stage left to do";
    EXPECT_FALSE(uia_.isBusy());
}

TEST_F(SessionRemovalTest, EndsWithoutResultWhenTheUserOrTheSessionGoesAway)
{
    confirmAnswer_ = false;
    EXPECT_EQ(runTask(uia_.run(request())), std::nullopt);
    EXPECT_TRUE(calls_.empty());

    confirmAnswer_ = true;
    password_ = std::nullopt;
    answers_.push_back(challenge(R"({"session":"S","flows":[{"stages":["m.login.password"]}]})"));
    EXPECT_EQ(runTask(uia_.run(request())), std::nullopt);
    EXPECT_EQ(calls_.size(), 1u);

    fallbackAnswer_ = false;
    answers_.push_back(challenge(R"({"session":"S","flows":[{"stages":["m.login.recaptcha"]}]})"));
    EXPECT_EQ(runTask(uia_.run(request())), std::nullopt);

    current_ = false;
    EXPECT_EQ(runTask(uia_.run(request())), std::nullopt);
    EXPECT_EQ(calls_.size(), 2u);
    EXPECT_FALSE(uia_.isBusy());
}

TEST_F(SessionRemovalTest, WithoutAConfirmPromptTheRemovalStartsAtOnce)
{
    auto removal = request();
    removal.confirm = nullptr;  // confirmed earlier, e.g. in a new-device alert
    EXPECT_EQ(runTask(uia_.run(std::move(removal))), 2);
    EXPECT_EQ(confirmations_, 0);
}

TEST_F(SessionRemovalTest, OneRunAtATime)
{
    bool release = false;
    auto first = request();
    first.confirm = [&release]() -> QCoro::Task<bool> {
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return true;
    };
    auto running = uia_.run(std::move(first));
    EXPECT_TRUE(uia_.isBusy());
    EXPECT_EQ(runTask(uia_.run(request())), std::nullopt);
    release = true;
    EXPECT_EQ(runTask(std::move(running)), 2);
    EXPECT_FALSE(uia_.isBusy());
}

TEST_F(SessionRemovalTest, GivesUpAfterSixteenAttempts)
{
    for (int i = 0; i < 20; ++i)
        answers_.push_back(challenge(R"({"session":"S","flows":[{"stages":["m.login.password"]}]})"));
    try {
        runTask(uia_.run(request()));
        FAIL() << "the run did not give up";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "UIA did not complete");
    }
    EXPECT_EQ(calls_.size(), 16u);
    EXPECT_FALSE(uia_.isBusy());
}

// The Matrix client as the snapshot store sees it.
struct FakeClient {
    QString token = u"t"_s;
    QString user = u"@alice:hs"_s;
    QString device = u"DEV"_s;
    QUrl server = QUrl(u"https://hs"_s);

    QString accessToken() const { return token; }
    QString userId() const { return user; }
    QString deviceId() const { return device; }
    QUrl homeserver() const { return server; }
};

using SnapshotStore = zv::SessionRemovalSnapshotStore<QString, FakeClient>;

TEST(SessionRemovalSnapshot, PublishesOnlyTheLatestLoadOfTheSameSession)
{
    FakeClient client;
    SnapshotStore store;
    const auto stale = store.begin(client);
    store.selectedIds().insert(u"D1"_s);
    const auto latest = store.begin(client);
    EXPECT_TRUE(store.selectedIds().isEmpty());
    EXPECT_FALSE(store.publish(stale, client, {u"D1"_s}));
    EXPECT_FALSE(store.devices());
    EXPECT_TRUE(store.accepts(latest, client));
    EXPECT_FALSE(store.isCurrent(latest, client)) << "nothing published yet";
    ASSERT_TRUE(store.publish(latest, client, {u"D1"_s, u"D2"_s}));
    EXPECT_EQ(store.devices()->size(), 2u);
    EXPECT_TRUE(store.isCurrent(latest, client));
    EXPECT_FALSE(store.isCurrent(stale, client));
}

TEST(SessionRemovalSnapshot, AChangedClientVoidsTheTicket)
{
    FakeClient client;
    SnapshotStore store;
    const auto ticket = store.begin(client);
    ASSERT_TRUE(store.publish(ticket, client, {u"D1"_s}));

    FakeClient other = client;
    EXPECT_FALSE(store.isCurrent(ticket, other)) << "another client object";
    for (auto change : std::vector<std::function<void(FakeClient&)>>{
             [](FakeClient& c) { c.token.clear(); }, [](FakeClient& c) { c.user = u"@bob:hs"_s; },
             [](FakeClient& c) { c.device = u"OTHER"_s; }, [](FakeClient& c) { c.server = QUrl(u"https://hs2"_s); }}) {
        const FakeClient saved = client;
        change(client);
        EXPECT_FALSE(store.isCurrent(ticket, client));
        EXPECT_FALSE(store.publish(ticket, client, {u"D9"_s}));
        client = saved;
    }
    EXPECT_TRUE(store.isCurrent(ticket, client));

    FakeClient anonymous;
    anonymous.device.clear();
    const auto incomplete = store.begin(anonymous);
    EXPECT_FALSE(store.publish(incomplete, anonymous, {u"D1"_s})) << "a ticket needs user, device and homeserver";
}

} // namespace
