// The presence cache of one client: the homeserver's answers read into presentations (through a server that
// answers as told), the formatter's labels, and the fetch queues and freshness on a clock the test moves.
#include "core/matrix/presence/matrix_presence_repository.h"
#include "core/matrix/presence/presence_fetch.h"
#include "core/matrix/presence/presence_formatter.h"
#include "platform/http/http_client.h"
#include "tests/core/matrix/presence/scripted_answers.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

QByteArray utf16(const QString& text)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return encoder.encode(text);
}

struct AnswerCase
{
    const char* name;
    int status;
    QByteArray contentType;
    QByteArray body;
    PresencePresentation expected;
};

class PresenceAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(PresenceAnswers, BecomeTheStoredPresentation)
{
    const AnswerCase& row = GetParam();
    FaultServer server;
    const QByteArray path = "/_matrix/client/v3/presence/%40bob%3Ahs.example/status";
    server.on(path, FaultReply::body(row.status, row.body, row.contentType));
    auto http = std::make_shared<platform::http::HttpClient>();
    // A homeserver address with a path of its own: only its scheme, host and port count.
    QUrl homeserver = server.url(u"/base/path"_s);
    MatrixPresenceRepositoryImpl repository(u"@me:hs.example|"_s + homeserver.toString(),
        [http, homeserver](QString userId) {
            return fetchPresenceStatus(http, homeserver, u"secret-token"_s, userId, [] { return kNow; });
        },
        [] { return true; }, std::make_shared<SystemRoomServiceClock>());

    const PresencePresentation value = runTask(repository.refresh(u"@bob:hs.example"_s));

    EXPECT_EQ(value, row.expected);
    EXPECT_EQ(repository.cached(u"@bob:hs.example"_s), row.expected) << "failures are stored too";
    EXPECT_TRUE(repository.isFresh(u"@bob:hs.example"_s));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().target, path);
    EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer secret-token");
}

const QByteArray kJson = "application/json";
const QByteArray kOnline = R"({"presence":"online","last_active_ago":5,"currently_active":true})";

INSTANTIATE_TEST_SUITE_P(Table, PresenceAnswers,
    ::testing::Values(
        AnswerCase{"online", 200, kJson, kOnline, PresencePresentation::online()},
        AnswerCase{"unavailable_has_no_time", 200, kJson, R"({"presence":"unavailable","last_active_ago":60000})",
            PresencePresentation::away()},
        AnswerCase{"offline_since", 200, kJson, R"({"presence":"offline","last_active_ago":60000.9})",
            PresencePresentation::offline(kNow.addMSecs(-60'000))},
        AnswerCase{"offline_without_time", 200, kJson, R"({"presence":"offline"})", PresencePresentation::offline()},
        AnswerCase{"other_value", 200, kJson, R"({"presence":"busy"})",
            PresencePresentation::unknown(PresenceUnknownReason::restricted)},
        AnswerCase{"no_value", 200, kJson, R"({"status_msg":"hi"})",
            PresencePresentation::unknown(PresenceUnknownReason::restricted)},
        AnswerCase{"unauthorised", 401, kJson, "{}", PresencePresentation::unknown(PresenceUnknownReason::restricted)},
        AnswerCase{"forbidden", 403, kJson, R"({"errcode":"M_FORBIDDEN"})",
            PresencePresentation::unknown(PresenceUnknownReason::restricted)},
        AnswerCase{"rate_limited", 429, kJson, R"({"errcode":"M_LIMIT_EXCEEDED"})",
            PresencePresentation::unknown(PresenceUnknownReason::rateLimited)},
        AnswerCase{"server_error", 500, kJson, kOnline,
            PresencePresentation::unknown(PresenceUnknownReason::networkError)},
        AnswerCase{"not_found", 404, kJson, kOnline,
            PresencePresentation::unknown(PresenceUnknownReason::networkError)},
        AnswerCase{"json_array", 200, kJson, "[]", PresencePresentation::unknown(PresenceUnknownReason::networkError)},
        AnswerCase{"not_json", 200, kJson, "<html>gateway</html>",
            PresencePresentation::unknown(PresenceUnknownReason::networkError)},
        AnswerCase{"ago_not_a_number", 200, kJson, R"({"presence":"offline","last_active_ago":"60000"})",
            PresencePresentation::unknown(PresenceUnknownReason::networkError)},
        AnswerCase{"named_charset", 200, "application/json; charset=\"UTF-16LE\"", utf16(QString::fromUtf8(kOnline)),
            PresencePresentation::online()},
        // Without a charset anything but JSON is Latin-1, and so is a charset nobody knows.
        AnswerCase{"text_without_charset", 200, "text/plain", utf16(QString::fromUtf8(kOnline)),
            PresencePresentation::unknown(PresenceUnknownReason::networkError)},
        AnswerCase{"unknown_charset", 200, "application/json; charset=x-nobody-knows", utf16(QString::fromUtf8(kOnline)),
            PresencePresentation::unknown(PresenceUnknownReason::networkError)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PresenceFetch, WithoutTokenOrHomeserverNothingIsSent)
{
    FaultServer server;
    auto http = std::make_shared<platform::http::HttpClient>();
    const auto now = [] { return kNow; };
    for (const auto& [homeserver, token] : {std::pair{server.url(), QString()}, std::pair{QUrl(), u"token"_s}}) {
        try {
            runTask(fetchPresenceStatus(http, homeserver, token, u"@bob:hs"_s, now));
            ADD_FAILURE() << "a fetch without credentials succeeded";
        } catch (const PresenceFetchException& failure) {
            EXPECT_EQ(failure.reason(), PresenceUnknownReason::restricted);
        }
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(PresenceFetch, AStalledAnswerEndsAsNetworkErrorAtTheLimit)
{
    FaultServer server;
    FaultReply stalled = FaultReply::body(200, "{\"presence\":\"online\"}", "application/json");
    stalled.headerDelay = 5s;
    server.on("/_matrix/client/v3/presence/%40slow%3Ahs/status", stalled);
    auto http = std::make_shared<platform::http::HttpClient>();
    const QUrl homeserver = server.url();
    MatrixPresenceRepositoryImpl repository(u"@me:hs|"_s,
        [http, homeserver](QString userId) {
            return fetchPresenceStatus(http, homeserver, u"token"_s, userId, [] { return kNow; });
        },
        [] { return true; }, std::make_shared<SystemRoomServiceClock>(), 300ms);

    EXPECT_EQ(runTask(repository.refresh(u"@slow:hs"_s), 3s),
        PresencePresentation::unknown(PresenceUnknownReason::networkError));
    EXPECT_EQ(repository.cached(u"@slow:hs"_s), PresencePresentation::unknown(PresenceUnknownReason::networkError));
}

struct LabelCase
{
    PresencePresentation presence;
    QString label;
    PresenceVisualState visual;
};

TEST(PresenceFormatterLabels, FollowKindAndElapsedTime)
{
    const std::vector<LabelCase> cases{
        {PresencePresentation::online(), u"Trực tuyến"_s, PresenceVisualState::online},
        {PresencePresentation::away(), u"Đang vắng mặt"_s, PresenceVisualState::away},
        {PresencePresentation::unknown(PresenceUnknownReason::loading), u"Không rõ trạng thái"_s,
            PresenceVisualState::unknown},
        {PresencePresentation::membershipOverride(), u"Không rõ trạng thái"_s, PresenceVisualState::unknown},
        {PresencePresentation::offline(), u"Không trực tuyến"_s, PresenceVisualState::offline},
        {PresencePresentation::offline(kNow.addSecs(120)), u"Hoạt động 0 phút trước"_s, PresenceVisualState::offline},
        {PresencePresentation::offline(kNow.addSecs(-59)), u"Hoạt động 0 phút trước"_s, PresenceVisualState::offline},
        {PresencePresentation::offline(kNow.addSecs(-59 * 60)), u"Hoạt động 59 phút trước"_s,
            PresenceVisualState::offline},
        {PresencePresentation::offline(kNow.addSecs(-60 * 60)), u"Hoạt động 1 giờ trước"_s,
            PresenceVisualState::offline},
        {PresencePresentation::offline(kNow.addSecs(-90 * 60)), u"Hoạt động 1 giờ trước"_s,
            PresenceVisualState::offline},
        {PresencePresentation::offline(kNow.addSecs(-(24 * 3600 - 1))), u"Hoạt động 23 giờ trước"_s,
            PresenceVisualState::offline},
        {PresencePresentation::offline(kNow.addSecs(-25 * 3600)), u"Hoạt động 1 ngày trước"_s,
            PresenceVisualState::offline},
        {PresencePresentation::offline(kNow.addDays(-400)), u"Hoạt động 400 ngày trước"_s,
            PresenceVisualState::offline},
    };
    for (const LabelCase& row : cases) {
        const PresenceFormattedValue value = PresenceFormatter::format(row.presence, kNow);
        EXPECT_EQ(value.label, row.label) << row.label.toStdString();
        EXPECT_EQ(value.visualState, row.visual) << row.label.toStdString();
    }
}

// A repository whose fetches the test answers by hand, on a clock the test moves.
class PresenceQueues : public ::testing::Test
{
protected:
    static QString user(int n) { return u"@u%1:hs"_s.arg(n); }

    std::shared_ptr<ManualRoomServiceClock> clock = std::make_shared<ManualRoomServiceClock>(kNow);
    ScriptedAnswers<PresencePresentation> answers;
    bool online = true;
    MatrixPresenceRepositoryImpl repository{u"@me:hs|https://hs"_s, answers.operation(), [this] { return online; },
        clock};
};

TEST_F(PresenceQueues, ABurstOfPrefetchesRunsNewestFirstInFourSlots)
{
    for (int n = 1; n <= 6; ++n)
        repository.prefetch(user(n));
    repository.prefetch(user(1)); // already queued: keeps its place
    nextTurn();
    EXPECT_EQ(answers.started(), (QStringList{user(6), user(5), user(4), user(3)}));

    answers.settle(user(5), PresencePresentation::online());
    EXPECT_EQ(answers.started().mid(4), QStringList{user(2)});
    answers.settle(user(3), PresencePresentation::away());
    EXPECT_EQ(answers.started().mid(5), QStringList{user(1)});
    EXPECT_EQ(repository.cached(user(3)), PresencePresentation::away());
}

TEST_F(PresenceQueues, FreshnessDecidesWhetherAPrefetchFetchesAgain)
{
    for (const auto& [age, fetchesAgain] : {std::pair{30s, false}, std::pair{89s, false}, std::pair{100s, true}}) {
        const QString id = u"@age%1:hs"_s.arg(age.count());
        auto first = repository.refresh(id);
        answers.settle(id, PresencePresentation::online());
        runTask(std::move(first));
        clock->advance(age);
        repository.prefetch(id);
        nextTurn();
        EXPECT_EQ(answers.started().count(id), fetchesAgain ? 2 : 1) << age.count();
        if (fetchesAgain)
            answers.settle(id, PresencePresentation::online());
    }
}

TEST_F(PresenceQueues, CallsDuringAFetchShareIt)
{
    const QString id = user(1);
    auto first = repository.refresh(id);
    auto forced = repository.refresh(id, true);
    repository.prefetch(id);
    nextTurn();
    EXPECT_EQ(answers.started(), QStringList{id});

    answers.settle(id, PresencePresentation::away());
    EXPECT_EQ(runTask(std::move(first)), PresencePresentation::away());
    EXPECT_EQ(runTask(std::move(forced)), PresencePresentation::away());
    EXPECT_EQ(runTask(repository.refresh(id)), PresencePresentation::away()) << "fresh: served from the cache";
    EXPECT_EQ(answers.started().size(), 1);
    auto again = repository.refresh(id, true);
    EXPECT_EQ(answers.started().size(), 2) << "forced refreshes fetch even when fresh";
    answers.fail(id);
    EXPECT_EQ(runTask(std::move(again)), PresencePresentation::unknown(PresenceUnknownReason::networkError));
}

TEST_F(PresenceQueues, AFetchOverTheLimitIsANetworkError)
{
    auto slow = repository.refresh(user(1));
    clock->advance(9s);
    EXPECT_FALSE(repository.cached(user(1)));
    clock->advance(2s);
    EXPECT_EQ(runTask(std::move(slow)), PresencePresentation::unknown(PresenceUnknownReason::networkError));
    EXPECT_EQ(repository.cached(user(1)), PresencePresentation::unknown(PresenceUnknownReason::networkError));
    answers.settle(user(1), PresencePresentation::online());
    EXPECT_EQ(repository.cached(user(1)), PresencePresentation::unknown(PresenceUnknownReason::networkError))
        << "an answer after the limit is not heard";
}

TEST_F(PresenceQueues, ClearMidFlightAnswersTheCallerButStoresNothing)
{
    QStringList changes;
    QObject::connect(&repository, &MatrixPresenceRepository::changed, [&](const QString& id) { changes << id; });
    auto pending = repository.refresh(user(1));
    for (int n = 2; n <= 6; ++n)
        repository.prefetch(user(n));
    nextTurn();
    auto watch = repository.watch(user(1));
    bool ended = false;
    QObject::connect(watch.get(), &PresenceWatch::ended, [&] { ended = true; });

    repository.clear();
    EXPECT_TRUE(ended);
    answers.settle(user(1), PresencePresentation::online());
    answers.settle(user(6), PresencePresentation::online());
    EXPECT_EQ(runTask(std::move(pending)), PresencePresentation::online());
    nextTurn();
    EXPECT_FALSE(repository.cached(user(1)));
    EXPECT_FALSE(repository.cached(user(6)));
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(answers.started().size(), 5) << "the cleared queue starts nothing more";

    // The slots of the cleared prefetches are free again.
    for (int n = 7; n <= 10; ++n)
        repository.prefetch(user(n));
    nextTurn();
    EXPECT_EQ(answers.started().mid(5), (QStringList{user(10), user(9), user(8), user(7)}));
}

TEST_F(PresenceQueues, AWatchGetsTheStoredValueAndLaterOnesWithoutFetching)
{
    repository.ingest(user(1), PresencePresentation::away());
    EXPECT_TRUE(repository.isFresh(user(1))) << "sync presence counts as fresh";
    auto first = repository.watch(user(1));
    QList<PresencePresentation> seen;
    QObject::connect(first.get(), &PresenceWatch::presence, [&](const PresencePresentation& p) { seen << p; });
    EXPECT_TRUE(seen.isEmpty()) << "delivered after the call, once the listener is connected";
    nextTurn();
    EXPECT_EQ(seen, QList<PresencePresentation>{PresencePresentation::away()});

    repository.ingest(user(1), PresencePresentation::online());
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.back(), PresencePresentation::online());
    EXPECT_TRUE(answers.started().isEmpty());
}

TEST_F(PresenceQueues, WatchedUsersAreRefreshedOncePerThirtySeconds)
{
    auto watchA = repository.watch(user(1));
    auto watchB = repository.watch(user(2));
    auto gone = repository.watch(user(3));
    gone.reset(); // no listener left: not watched

    auto run = repository.refreshWatched();
    auto joined = repository.refreshWatched();
    EXPECT_EQ(answers.started(), (QStringList{user(2), user(1)}));
    answers.settle(user(1), PresencePresentation::online());
    answers.settle(user(2), PresencePresentation::away());
    runTask(std::move(run));
    runTask(std::move(joined));

    clock->advance(29s);
    runTask(repository.refreshWatched());
    EXPECT_EQ(answers.started().size(), 2);
    clock->advance(2s);
    auto later = repository.refreshWatched();
    EXPECT_EQ(answers.started().size(), 4) << "forced although still fresh";
    answers.settle(user(1), PresencePresentation::online());
    answers.settle(user(2), PresencePresentation::online());
    runTask(std::move(later));
}

TEST_F(PresenceQueues, OfflineDropsBackgroundWorkButNotARefresh)
{
    auto watch = repository.watch(user(1));
    online = false;
    repository.prefetch(user(2));
    runTask(repository.refreshWatched());
    nextTurn();
    EXPECT_TRUE(answers.started().isEmpty());

    auto direct = repository.refresh(user(3));
    EXPECT_EQ(answers.started(), QStringList{user(3)});
    answers.settle(user(3), PresencePresentation::online());
    EXPECT_EQ(runTask(std::move(direct)), PresencePresentation::online());
}


// While the device is offline nobody's presence is known: what the server said was online or away reads as
// unknown for want of the network, in the cache and to watchers, and reads as stored once the device is back.
struct OfflineReadCase
{
    const char* name;
    PresencePresentation stored;
    PresencePresentation whileOffline;
};

class PresenceWhileOffline : public PresenceQueues, public ::testing::WithParamInterface<OfflineReadCase>
{
};

TEST_P(PresenceWhileOffline, LiveValuesReadAsUnknownUntilTheConnectionReturns)
{
    const OfflineReadCase& row = GetParam();
    const QString bob = u"@bob:hs"_s;
    repository.ingest(bob, row.stored);
    auto watch = repository.watch(bob);
    std::vector<PresencePresentation> heard;
    QObject::connect(watch.get(), &PresenceWatch::presence, watch.get(),
        [&heard](const PresencePresentation& value) { heard.push_back(value); });
    QSignalSpy changes(&repository, &MatrixPresenceRepository::changed);
    nextTurn();
    ASSERT_EQ(heard, std::vector<PresencePresentation>{row.stored});

    online = false;
    repository.connectivityChanged();
    EXPECT_EQ(repository.cached(bob), row.whileOffline);
    const bool differs = !(row.whileOffline == row.stored);
    EXPECT_EQ(heard.size(), differs ? 2u : 1u);
    EXPECT_EQ(heard.back(), row.whileOffline);
    EXPECT_EQ(changes.count(), differs ? 1 : 0);
    repository.connectivityChanged();  // no change of the answer: nothing new
    EXPECT_EQ(heard.size(), differs ? 2u : 1u);

    // A watch made while offline hears the offline reading too (and the stream's listeners hear it again).
    auto later = repository.watch(bob);
    std::optional<PresencePresentation> first;
    QObject::connect(later.get(), &PresenceWatch::presence, later.get(),
        [&first](const PresencePresentation& value) { first = value; });
    nextTurn();
    EXPECT_EQ(first, row.whileOffline);
    EXPECT_EQ(heard.back(), row.whileOffline);

    const std::size_t heardBefore = heard.size();
    online = true;
    repository.connectivityChanged();
    EXPECT_EQ(repository.cached(bob), row.stored);
    EXPECT_EQ(heard.back(), row.stored);
    EXPECT_EQ(heard.size(), heardBefore + (differs ? 1u : 0u));
    EXPECT_EQ(changes.count(), differs ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PresenceWhileOffline, ::testing::Values(
    OfflineReadCase{"online", PresencePresentation::online(),
        PresencePresentation::unknown(PresenceUnknownReason::networkError)},
    OfflineReadCase{"away", PresencePresentation::away(),
        PresencePresentation::unknown(PresenceUnknownReason::networkError)},
    OfflineReadCase{"offline_since", PresencePresentation::offline(kNow.addSecs(-600)),
        PresencePresentation::offline(kNow.addSecs(-600))},
    OfflineReadCase{"restricted", PresencePresentation::unknown(PresenceUnknownReason::restricted),
        PresencePresentation::unknown(PresenceUnknownReason::restricted)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::test
