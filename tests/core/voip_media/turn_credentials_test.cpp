#include "core/voip_media/turn_credentials_service.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zv::IceHostSettings;
using zv::TurnCredentials;
using zv::TurnCredentialsService;
using zv::TurnServerReply;

namespace {

const IceHostSettings kHosts {
    .relayHost = u"relay.example"_s,
    .secondStunHost = u"stun2.example"_s,
    .publicStunA1 = u"a1.example"_s,
    .publicStunA2 = u"a2.example"_s,
    .publicStunB = u"b.example"_s,
};

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

TEST(IceHostSettings, BuiltInEntriesKeepTheirOrderAndDropEmptyHosts)
{
    EXPECT_EQ(kHosts.stunUrls(), (QStringList {u"stun:relay.example:3478"_s, u"stun:stun2.example:3478"_s,
                                     u"stun:a1.example:19302"_s, u"stun:a2.example:19302"_s, u"stun:b.example:3478"_s}));
    EXPECT_EQ(kHosts.builtInTurnUrls(), (QStringList {u"turn:relay.example:3478?transport=udp"_s,
                                            u"turn:relay.example:3478?transport=tcp"_s, u"turns:relay.example:5349?transport=tcp"_s}));

    IceHostSettings partial = kHosts;
    partial.relayHost.clear();
    partial.publicStunA2 = u"  "_s;
    EXPECT_EQ(partial.stunUrls(), (QStringList {u"stun:stun2.example:3478"_s, u"stun:a1.example:19302"_s, u"stun:b.example:3478"_s}));
    EXPECT_TRUE(partial.builtInTurnUrls().isEmpty());
    EXPECT_EQ(partial.fallbackUrls(), QStringList {u"stun:a1.example:19302"_s});
}

struct MergeCase
{
    const char* name;
    QStringList uris;
    QStringList urls;
};

class TurnUrlMerge : public ::testing::TestWithParam<MergeCase> {};

// Built-in TURN URLs join only credentials the homeserver issued for the same relay host, after its own URIs,
// and never twice.
TEST_P(TurnUrlMerge, AddsBuiltInUrlsOnlyForTheHomeserversRelay)
{
    const auto made = TurnCredentials::fromReply({u"u"_s, u"p"_s, GetParam().uris, 3600}, kNow, kHosts);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->urls, GetParam().urls);
    EXPECT_EQ(made->source, u"matrix"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, TurnUrlMerge,
    ::testing::Values(
        MergeCase {"other_host_gets_none", {u"turn:turn.home.example:3478?transport=udp"_s},
            {u"turn:turn.home.example:3478?transport=udp"_s}},
        MergeCase {"same_host_gets_the_rest",
            {u"turns:relay.example:5349?transport=tcp"_s, u"turn:relay.example:3478?transport=udp"_s},
            {u"turns:relay.example:5349?transport=tcp"_s, u"turn:relay.example:3478?transport=udp"_s,
                u"turn:relay.example:3478?transport=tcp"_s}},
        MergeCase {"host_case_does_not_matter", {u"turn:Relay.Example:3478"_s},
            {u"turn:Relay.Example:3478"_s, u"turn:relay.example:3478?transport=udp"_s,
                u"turn:relay.example:3478?transport=tcp"_s, u"turns:relay.example:5349?transport=tcp"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExpiryCase
{
    const char* name;
    QString username;
    qint64 ttl;
    QDateTime expected;
};

class TurnExpiry : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(TurnExpiry, TheEarlierOfTimeToLiveAndTheUserNamesEpoch)
{
    const auto made = TurnCredentials::fromReply({GetParam().username, u"p"_s, {u"turn:h:3478"_s}, GetParam().ttl}, kNow, kHosts);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->expiresAt, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TurnExpiry,
    ::testing::Values(
        ExpiryCase {"earlier_epoch_wins", u"1800000600:@a:localhost"_s, 3600, QDateTime::fromSecsSinceEpoch(1'800'000'600)},
        ExpiryCase {"later_epoch_leaves_ttl", u"1900000000:@a:localhost"_s, 3600, kNow.addSecs(3600)},
        ExpiryCase {"no_colon", u"1800000600"_s, 3600, kNow.addSecs(3600)},
        ExpiryCase {"colon_first", u":1800000600"_s, 3600, kNow.addSecs(3600)},
        ExpiryCase {"not_numeric", u"abc:@a:localhost"_s, 3600, kNow.addSecs(3600)},
        ExpiryCase {"zero_prefix", u"0:@a:localhost"_s, 3600, kNow.addSecs(3600)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TurnCredentials, UsableOnlyWithMoreThanFiveMinutesLeftAndStunOnlyHasNoSecrets)
{
    const auto made = TurnCredentials::fromReply({u"u"_s, u"p"_s, {u"turn:h:3478"_s}, 301}, kNow, kHosts);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isUsable(kNow));
    EXPECT_FALSE(made->isUsable(kNow.addSecs(1)));
    EXPECT_EQ(made->toIceServer().username, u"u"_s);
    EXPECT_EQ(made->toIceServer().credential, u"p"_s);

    const TurnCredentials fallback = TurnCredentials::stunOnly(kNow, kHosts);
    EXPECT_EQ(fallback.urls, (QStringList {u"stun:a1.example:19302"_s, u"stun:a2.example:19302"_s}));
    EXPECT_EQ(fallback.expiresAt, kNow.addSecs(600));
    EXPECT_TRUE(fallback.toIceServer().username.isEmpty());
    EXPECT_TRUE(fallback.toIceServer().credential.isEmpty());
    EXPECT_FALSE(TurnCredentials::fromReply({u"u"_s, u"p"_s, {}, 3600}, kNow, kHosts));
    EXPECT_THROW(TurnCredentials::fromReply({u"99999999999999:@a:b"_s, u"p"_s, {u"turn:h"_s}, 3600}, kNow, kHosts),
        std::out_of_range);
}

// A homeserver whose answers the test scripts, a user who can switch, and a clock the test moves.
struct ScriptedHomeserver
{
    std::optional<QString> user = u"@a:localhost"_s;
    qint64 generation = 1;
    QDateTime now = kNow;
    std::optional<TurnServerReply> next;
    bool hang = false;
    int requests = 0;

    TurnCredentialsService service(std::chrono::milliseconds timeout = std::chrono::milliseconds(8000))
    {
        return TurnCredentialsService({
            .currentUserId = [this] { return user; },
            .sessionGeneration = [this] { return generation; },
            .request = [this]() -> QCoro::Task<TurnServerReply> {
                ++requests;
                const bool hangs = hang;
                const std::optional<TurnServerReply> reply = next;
                if (hangs)
                    co_await QCoro::sleepFor(std::chrono::seconds(5));
                if (!reply)
                    throw std::runtime_error("M_UNKNOWN: no TURN");
                co_return *reply;
            },
            .clock = [this] { return now; },
            .hosts = kHosts,
            .timeout = timeout,
        });
    }
};

TEST(TurnCredentialsService, AFailedRefreshKeepsUsableCredentialsOfTheSameUserOnly)
{
    ScriptedHomeserver server;
    auto service = server.service();
    server.next = TurnServerReply {u"u"_s, u"p"_s, {u"turn:h:3478"_s}, 3600};
    const auto first = zv::test::runTask(service.getCredentials());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->source, u"matrix"_s);

    server.next.reset();
    server.now = kNow.addSecs(3000);
    EXPECT_EQ(zv::test::runTask(service.getCredentials()), first) << "kept while more than five minutes are left";

    server.now = kNow.addSecs(3301);
    EXPECT_EQ(zv::test::runTask(service.getCredentials())->source, u"stun_only"_s) << "spent credentials are not reused";

    server.next = TurnServerReply {u"u"_s, u"p"_s, {u"turn:h:3478"_s}, 3600};
    server.now = kNow;
    ASSERT_EQ(zv::test::runTask(service.getCredentials())->source, u"matrix"_s);
    server.next.reset();
    server.user = u"@b:localhost"_s;
    EXPECT_EQ(zv::test::runTask(service.getCredentials())->source, u"stun_only"_s) << "another user never gets them";

    server.user = u"@a:localhost"_s;
    server.next = TurnServerReply {u"u"_s, u"p"_s, {u"turn:h:3478"_s}, 3600};
    ASSERT_EQ(zv::test::runTask(service.getCredentials())->source, u"matrix"_s);
    server.next.reset();
    server.generation = 2;
    EXPECT_EQ(zv::test::runTask(service.getCredentials())->source, u"stun_only"_s) << "a new session starts without them";
}

TEST(TurnCredentialsService, SignedOutOrSlowHomeserverGivesTheFallback)
{
    ScriptedHomeserver server;
    server.user.reset();
    auto signedOut = server.service();
    EXPECT_EQ(zv::test::runTask(signedOut.getCredentials())->source, u"stun_only"_s);
    EXPECT_EQ(server.requests, 0);

    server.user = u"@a:localhost"_s;
    server.hang = true;
    server.next = TurnServerReply {u"u"_s, u"p"_s, {u"turn:h:3478"_s}, 3600};
    auto slow = server.service(std::chrono::milliseconds(50));
    EXPECT_FALSE(zv::test::runTask(slow.fetchFromMatrix()));
}

} // namespace
