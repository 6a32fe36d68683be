// The directory search's rules: the failure kinds, the answer's reading, and the notifier's single flight and
// stale-answer dropping over a gateway whose answers the test releases in the order it chooses.
#include "core/matrix/contacts/matrix_directory_search.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "platform/async/timeout.h"
#include "platform/http/http_error.h"
#include "platform/matrix/api/matrix_exception.h"
#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

struct ClassifyCase
{
    const char* name;
    std::function<std::exception_ptr()> error;
    MatrixDirectorySearchFailure kind;
};

std::exception_ptr matrixError(int status, const char* code)
{
    return std::make_exception_ptr(matrix::MatrixException(status, QString::fromLatin1(code), u"x"_s));
}

class DirectoryFailureKinds : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(DirectoryFailureKinds, NameTheFailureTheScreenWords)
{
    EXPECT_EQ(classifyMatrixDirectorySearchFailure(GetParam().error()), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Table, DirectoryFailureKinds, ::testing::Values(
    ClassifyCase{"TimeOut", [] { return std::make_exception_ptr(platform::async::TimeoutError(10s)); },
        MatrixDirectorySearchFailure::timeout},
    ClassifyCase{"Status429", [] { return matrixError(429, ""); }, MatrixDirectorySearchFailure::rateLimited},
    ClassifyCase{"LimitExceeded", [] { return matrixError(400, "M_LIMIT_EXCEEDED"); },
        MatrixDirectorySearchFailure::rateLimited},
    ClassifyCase{"Status403", [] { return matrixError(403, "M_UNKNOWN"); }, MatrixDirectorySearchFailure::unavailable},
    ClassifyCase{"Status404", [] { return matrixError(404, ""); }, MatrixDirectorySearchFailure::unavailable},
    ClassifyCase{"Unrecognized", [] { return matrixError(400, "M_UNRECOGNIZED"); },
        MatrixDirectorySearchFailure::unavailable},
    ClassifyCase{"ServerError", [] { return matrixError(500, "M_UNKNOWN"); }, MatrixDirectorySearchFailure::unexpected},
    ClassifyCase{"SocketError", [] {
        return std::make_exception_ptr(platform::http::HttpError(platform::http::HttpErrorKind::Network, "POST",
            QUrl(u"http://127.0.0.1/"_s), u"connection refused"_s));
    }, MatrixDirectorySearchFailure::network},
    ClassifyCase{"NoResponse", [] {
        return std::make_exception_ptr(matrix::NetworkError(platform::http::HttpErrorKind::Network, u"reset"_s));
    }, MatrixDirectorySearchFailure::network},
    ClassifyCase{"Malformed", [] {
        return std::make_exception_ptr(SessionDirectorySearchGateway::MalformedResponse("results is a number"));
    }, MatrixDirectorySearchFailure::unexpected},
    ClassifyCase{"MalformedMatrixAnswer", [] {
        return std::make_exception_ptr(matrix::MatrixException::malformedResponse(200, u"not JSON"_s));
    }, MatrixDirectorySearchFailure::unexpected},
    ClassifyCase{"NotLoggedIn", [] { return std::make_exception_ptr(MatrixServiceError(u"Not logged in"_s)); },
        MatrixDirectorySearchFailure::unexpected}),
    [](const auto& info) { return std::string(info.param.name); });

struct PageCase
{
    const char* name;
    const char* json;
    QStringList ids;
    bool limited;
};

class DirectoryPageReading : public ::testing::TestWithParam<PageCase> {};

TEST_P(DirectoryPageReading, KeepsTheUsableEntriesAndTheLimitedFlag)
{
    const MatrixDirectoryPage page = matrixDirectoryPageFromJson(nlohmann::json::parse(GetParam().json));
    QStringList ids;
    for (const MatrixProfile& profile : page.results)
        ids.append(profile.userId);
    EXPECT_EQ(ids, GetParam().ids);
    EXPECT_EQ(page.limited, GetParam().limited);
}

INSTANTIATE_TEST_SUITE_P(Table, DirectoryPageReading, ::testing::Values(
    PageCase{"Entries", R"({"results":[{"user_id":"@a:x","display_name":"An"},{"user_id":"@b:x"}],"limited":true})",
        {u"@a:x"_s, u"@b:x"_s}, true},
    PageCase{"LimitedAsTextIsFalse", R"({"results":[],"limited":"true"})", {}, false},
    PageCase{"EntriesWithoutUsableIdsAreSkipped",
        R"({"results":[{"display_name":"x"},{"user_id":""},{"user_id":7},"@c:x",{"user_id":"@d:x","display_name":3}]})",
        {u"@d:x"_s}, false},
    PageCase{"ResultsNotAList", R"({"results":{"user_id":"@a:x"}})", {}, false},
    PageCase{"NoResults", R"({})", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DirectoryPageReading, NamesAndAvatarsOnlyWhenTexts)
{
    const MatrixDirectoryPage page = matrixDirectoryPageFromJson(nlohmann::json::parse(
        R"({"results":[{"user_id":"@a:x","display_name":3,"avatar_url":"mxc://x/y"}]})"));
    ASSERT_EQ(page.results.size(), 1);
    EXPECT_EQ(page.results[0].displayName, std::nullopt);
    EXPECT_EQ(page.results[0].avatarUrl, u"mxc://x/y"_s);
}

// A gateway whose answers wait until the test releases them, each in the order the test chooses.
class HeldGateway final : public MatrixDirectorySearchGateway
{
public:
    struct Pending
    {
        QString term;
        std::optional<MatrixDirectoryPage> page;
        std::exception_ptr error;
        bool released = false;
        std::coroutine_handle<> waiter;
    };

    std::optional<QString> boundUserId() const override { return u"@me:x"_s; }
    bool isSessionCurrent() const override { return current; }
    QCoro::Task<MatrixDirectoryPage> searchUserDirectory(QString term, int limit) override
    {
        limits.append(limit);
        auto pending = std::make_shared<Pending>();
        pending->term = term;
        asked.push_back(pending);
        struct Awaiter
        {
            std::shared_ptr<Pending> pending;
            bool await_ready() const noexcept { return pending->released; }
            void await_suspend(std::coroutine_handle<> handle) { pending->waiter = handle; }
            void await_resume() const noexcept {}
        };
        co_await Awaiter{pending};
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return *pending->page;
    }

    void answer(int index, MatrixDirectoryPage page)
    {
        asked[std::size_t(index)]->page = std::move(page);
        release(index);
    }
    void fail(int index, std::exception_ptr error)
    {
        asked[std::size_t(index)]->error = std::move(error);
        release(index);
    }

    bool current = true;
    std::vector<std::shared_ptr<Pending>> asked;
    QList<int> limits;

private:
    void release(int index)
    {
        auto& pending = *asked[std::size_t(index)];
        pending.released = true;
        if (auto waiter = std::exchange(pending.waiter, {}))
            waiter.resume();
    }
};

MatrixProfile profile(const char* id, std::optional<QString> name = std::nullopt)
{
    MatrixProfile result;
    result.userId = QString::fromLatin1(id);
    result.displayName = std::move(name);
    return result;
}

class DirectorySearch : public ::testing::Test
{
protected:
    std::shared_ptr<HeldGateway> gateway = std::make_shared<HeldGateway>();
    MatrixDirectorySearchNotifier notifier{gateway, 200ms};
};

TEST_F(DirectorySearch, ShortQueriesAreIdleWithoutARequest)
{
    for (const QString& query : {u"a"_s, u" a "_s, u""_s, u"   "_s}) {
        runTask(notifier.search(query));
        EXPECT_TRUE(notifier.value().isIdle());
    }
    runTask(notifier.retry());
    EXPECT_TRUE(gateway->asked.empty());
}

TEST_F(DirectorySearch, ARepeatOfTheQueryBeingLoadedSharesItsRequest)
{
    auto first = notifier.search(u"an"_s);
    auto second = notifier.search(u" an "_s);
    EXPECT_EQ(gateway->asked.size(), 1u);
    EXPECT_TRUE(notifier.value().isLoading);
    gateway->answer(0, {{profile("@an:x", u"An"_s)}, false});
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(notifier.requestsSent(), 1);
    EXPECT_EQ(gateway->limits, QList<int>{50});
    EXPECT_EQ(notifier.value().results.size(), 1);
}

TEST_F(DirectorySearch, AnAnswerForAnOlderQueryArrivingLastIsDropped)
{
    auto older = notifier.search(u"an"_s);
    auto newer = notifier.search(u"anh"_s);
    gateway->answer(1, {{profile("@anh:x", u"Anh"_s)}, true});
    runTask(std::move(newer));
    gateway->answer(0, {{profile("@an:x", u"An"_s)}, false});
    runTask(std::move(older));
    EXPECT_EQ(notifier.value().query, u"anh"_s);
    ASSERT_EQ(notifier.value().results.size(), 1);
    EXPECT_EQ(notifier.value().results[0].userId, u"@anh:x"_s);
    EXPECT_TRUE(notifier.value().limited);
    EXPECT_FALSE(notifier.value().isLoading);
}

TEST_F(DirectorySearch, ResultsLeaveOutTheViewerAndRepeatsAndHideRawNames)
{
    auto searching = notifier.search(u"ng"_s);
    gateway->answer(0, {{profile("@me:x", u"Tôi"_s), profile("@a:x", u"  An  "_s), profile("@a:x", u"An 2"_s),
        profile("@raw:x", u"@raw:x"_s), profile("@none:x")}, false});
    runTask(std::move(searching));
    const QList<MatrixProfile>& results = notifier.value().results;
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].userId, u"@a:x"_s);
    EXPECT_EQ(results[0].displayName, u"An"_s);
    EXPECT_EQ(results[1].displayName, u"Thành viên"_s);
    EXPECT_EQ(results[2].displayName, u"Thành viên"_s);
}

TEST_F(DirectorySearch, AFailureKeepsTheQueryForRetry)
{
    auto searching = notifier.search(u"an"_s);
    gateway->fail(0, matrixError(429, "M_LIMIT_EXCEEDED"));
    runTask(std::move(searching));
    EXPECT_EQ(notifier.value().query, u"an"_s);
    EXPECT_EQ(notifier.value().failure, MatrixDirectorySearchFailure::rateLimited);
    EXPECT_TRUE(notifier.value().results.isEmpty());

    auto again = notifier.retry();
    ASSERT_EQ(gateway->asked.size(), 2u);
    EXPECT_EQ(gateway->asked[1]->term, u"an"_s);
    gateway->answer(1, {{profile("@an:x", u"An"_s)}, false});
    runTask(std::move(again));
    EXPECT_EQ(notifier.value().failure, std::nullopt);
}

TEST_F(DirectorySearch, NoAnswerWithinTheBoundIsATimeOut)
{
    runTask(notifier.search(u"an"_s), 5s);
    EXPECT_EQ(notifier.value().failure, MatrixDirectorySearchFailure::timeout);
    EXPECT_FALSE(notifier.value().isLoading);
    gateway->answer(0, {{profile("@an:x")}, false});
    EXPECT_EQ(notifier.value().failure, MatrixDirectorySearchFailure::timeout);
}

TEST_F(DirectorySearch, ASessionThatMovedOnLeavesTheStateIdleWhateverTheAnswer)
{
    auto searching = notifier.search(u"an"_s);
    gateway->current = false;
    gateway->answer(0, {{profile("@an:x", u"An"_s)}, false});
    runTask(std::move(searching));
    EXPECT_TRUE(notifier.value().isIdle());
    EXPECT_TRUE(notifier.value().results.isEmpty());
}

} // namespace
} // namespace zv
