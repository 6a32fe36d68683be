// The sync loop against synthetic answers: its phases, the since token, back-off after failures, the server's
// delay, aborting, token rejection and one-shot passes.
#include "platform/async/timeout.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/sync_loop.h"

#include "tests/platform/matrix/client/scripted_answers.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using matrix::SyncLoop;
using matrix::SyncStatus;
using matrix::test::ScriptedAnswer;
using matrix::test::ScriptedAnswers;
using matrix::test::waitUntil;
using zv::test::runTask;

namespace {

class SyncLoopTest : public ::testing::Test
{
protected:
    void build(std::vector<ScriptedAnswer> script)
    {
        answers_ = std::make_shared<ScriptedAnswers>(std::move(script));
        auto http = std::make_shared<zv::platform::http::HttpClient>();
        http->addInterceptor(answers_);
        api_ = std::make_shared<matrix::Api>(http, QUrl(u"https://hs.example"_s), u"secret-token"_s);
        loop_ = std::make_unique<SyncLoop>(api_, [this](const nlohmann::json& response) {
            if (failProcessing_) {
                failProcessing_ = false;
                throw std::runtime_error("the store refused the response");
            }
            processed_.push_back(response);
        });
        loop_->setBackoff(40ms, 400ms);
        QObject::connect(loop_.get(), &SyncLoop::statusChanged, [this](const matrix::SyncStatusUpdate& update) {
            statuses_.push_back(update.status);
            if (update.error)
                errors_.push_back(update.errorMessage());
        });
    }

    std::shared_ptr<ScriptedAnswers> answers_;
    std::shared_ptr<matrix::Api> api_;
    std::unique_ptr<SyncLoop> loop_;
    std::vector<nlohmann::json> processed_;
    std::vector<SyncStatus> statuses_;
    std::vector<QString> errors_;
    bool failProcessing_ = false;
};

TEST_F(SyncLoopTest, ReportsEachPhaseAndContinuesFromTheLastToken)
{
    build({ScriptedAnswer::sync("s1"), ScriptedAnswer::sync("s2")});
    loop_->start();
    ASSERT_TRUE(waitUntil([&] { return processed_.size() == 2; }));
    runTask(loop_->stop());

    const std::vector<SyncStatus> cycle{SyncStatus::WaitingForResponse, SyncStatus::Processing,
        SyncStatus::CleaningUp, SyncStatus::Finished};
    ASSERT_GE(statuses_.size(), 8u);
    EXPECT_EQ(std::vector<SyncStatus>(statuses_.begin(), statuses_.begin() + 4), cycle);
    EXPECT_EQ(std::vector<SyncStatus>(statuses_.begin() + 4, statuses_.begin() + 8), cycle);

    const auto& requests = answers_->requests();
    ASSERT_GE(requests.size(), 3u);
    // The initial sync asks for whatever there is at once; later ones long-poll from the previous token.
    EXPECT_FALSE(requests[0].hasQuery(u"since"_s));
    EXPECT_EQ(requests[0].query(u"timeout"_s), u"0"_s);
    EXPECT_EQ(requests[1].query(u"since"_s), u"s1"_s);
    EXPECT_EQ(requests[1].query(u"timeout"_s), u"30000"_s);
    EXPECT_EQ(requests[2].query(u"since"_s), u"s2"_s);
    EXPECT_EQ(loop_->since(), u"s2"_s);
    EXPECT_FALSE(loop_->isRunning());
}

TEST_F(SyncLoopTest, EachRunCatchesUpFromItsTokenBeforeItLongPolls)
{
    // A restarted client, or a loop started again: the server may still hold the long-poll of the run before
    // with this token, and would make a request just like it wait for that one's answer.
    build({ScriptedAnswer::sync("s1"), ScriptedAnswer::sync("s2")});
    loop_->setSince(u"s0"_s);
    loop_->start();
    ASSERT_TRUE(waitUntil([&] { return processed_.size() == 2; }));
    runTask(loop_->stop());
    const std::size_t firstRun = answers_->requests().size();
    loop_->start();
    ASSERT_TRUE(waitUntil([&] { return answers_->requests().size() > firstRun; }));
    runTask(loop_->stop());

    const auto& requests = answers_->requests();
    ASSERT_GE(firstRun, 2u);
    EXPECT_EQ(requests[0].query(u"since"_s), u"s0"_s);
    EXPECT_EQ(requests[0].query(u"timeout"_s), u"0"_s);
    EXPECT_EQ(requests[1].query(u"since"_s), u"s1"_s);
    EXPECT_EQ(requests[1].query(u"timeout"_s), u"30000"_s);
    EXPECT_EQ(requests[firstRun].query(u"since"_s), u"s2"_s);
    EXPECT_EQ(requests[firstRun].query(u"timeout"_s), u"0"_s);
}

TEST_F(SyncLoopTest, SendsFilterAndChosenPresence)
{
    build({ScriptedAnswer::sync("s1"), ScriptedAnswer::sync("s2")});
    loop_->setFilter(uR"({"room":{"state":{"lazy_load_members":true}}})"_s);
    loop_->setPresence(u"unavailable"_s);
    runTask(loop_->syncOnce(5s));
    loop_->setPresence(std::nullopt);
    runTask(loop_->syncOnce(5s));

    const auto& requests = answers_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query(u"filter"_s), uR"({"room":{"state":{"lazy_load_members":true}}})"_s);
    EXPECT_EQ(requests[0].query(u"set_presence"_s), u"unavailable"_s);
    EXPECT_FALSE(requests[1].hasQuery(u"set_presence"_s));
}

TEST_F(SyncLoopTest, BacksOffAfterFailuresAndHonoursTheServersDelay)
{
    const nlohmann::json serverError = {{"errcode", "M_UNKNOWN"}, {"error", "boom"}};
    const nlohmann::json limited = {{"errcode", "M_LIMIT_EXCEEDED"}, {"error", "slow down"}, {"retry_after_ms", 300}};
    build({ScriptedAnswer::error(500, serverError), ScriptedAnswer::error(502, serverError),
        ScriptedAnswer::error(429, limited), ScriptedAnswer::sync("s1")});
    loop_->start();
    ASSERT_TRUE(waitUntil([&] { return processed_.size() == 1; }));
    runTask(loop_->stop());

    const auto& requests = answers_->requests();
    ASSERT_GE(requests.size(), 4u);
    // 40 ms after the first failure, doubled after the second, the server's 300 ms after the 429.
    EXPECT_GE(requests[1].atMs - requests[0].atMs, 35);
    EXPECT_GE(requests[2].atMs - requests[1].atMs, 75);
    EXPECT_GE(requests[3].atMs - requests[2].atMs, 290);
    const auto errorCount = std::count(statuses_.begin(), statuses_.end(), SyncStatus::Error);
    EXPECT_EQ(errorCount, 3);
    ASSERT_EQ(errors_.size(), 3u);
    EXPECT_TRUE(errors_[2].contains(u"M_LIMIT_EXCEEDED"_s)) << errors_[2].toStdString();
    EXPECT_EQ(processed_.size(), 1u);
}

struct BackoffCase {
    int failures;
    int expectedMs;
};

void PrintTo(const BackoffCase& c, std::ostream* os)
{
    *os << c.failures << " failures";
}

class SyncLoopBackoff : public ::testing::TestWithParam<BackoffCase> {};

TEST_P(SyncLoopBackoff, DoublesUpToTheMaximum)
{
    SyncLoop loop(nullptr, {});
    loop.setBackoff(1000ms, 8000ms);
    EXPECT_EQ(loop.backoffDelay(GetParam().failures).count(), GetParam().expectedMs);
}

INSTANTIATE_TEST_SUITE_P(Table, SyncLoopBackoff, ::testing::Values(
    BackoffCase{1, 1000}, BackoffCase{2, 2000}, BackoffCase{3, 4000}, BackoffCase{4, 8000}, BackoffCase{5, 8000},
    BackoffCase{60, 8000}));

TEST(SyncLoopSettings, KeepsTheLongPollAtLeastTwentySeconds)
{
    SyncLoop loop(nullptr, {});
    EXPECT_EQ(loop.pollTimeout(), 30000ms);
    loop.setPollTimeout(5000ms);
    EXPECT_EQ(loop.pollTimeout(), 20000ms);
    loop.setPollTimeout(45000ms);
    EXPECT_EQ(loop.pollTimeout(), 45000ms);
}

TEST_F(SyncLoopTest, FailedProcessingKeepsTheTokenForTheNextAttempt)
{
    build({ScriptedAnswer::sync("s1"), ScriptedAnswer::sync("s1"), ScriptedAnswer::sync("s2")});
    failProcessing_ = true;
    loop_->start();
    ASSERT_TRUE(waitUntil([&] { return processed_.size() == 2; }));
    runTask(loop_->stop());

    const auto& requests = answers_->requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_FALSE(requests[1].hasQuery(u"since"_s));  // the first answer was not applied: ask again
    EXPECT_EQ(requests[2].query(u"since"_s), u"s1"_s);
    ASSERT_FALSE(errors_.empty());
    EXPECT_TRUE(errors_[0].contains(u"the store refused the response"_s));
}

struct MalformedCase {
    const char* name;
    int status;
    std::string body;
};

void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.name;
}

class SyncLoopMalformed : public SyncLoopTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(SyncLoopMalformed, FailsTheCycleWithoutProcessing)
{
    build({ScriptedAnswer{GetParam().status, QByteArray::fromStdString(GetParam().body), 0ms}});
    EXPECT_ANY_THROW(runTask(loop_->syncOnce(5s)));
    EXPECT_TRUE(processed_.empty());
    ASSERT_FALSE(statuses_.empty());
    EXPECT_EQ(statuses_.back(), SyncStatus::Error);
    EXPECT_TRUE(loop_->since().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, SyncLoopMalformed, ::testing::Values(
    MalformedCase{"NotJson", 200, "<html>proxy error</html>"},
    MalformedCase{"Truncated", 200, "{\"next_batch\": \"s1\", \"rooms\": {"},
    MalformedCase{"NoNextBatch", 200, "{\"rooms\": {}}"},
    MalformedCase{"NextBatchNotText", 200, "{\"next_batch\": 12}"},
    MalformedCase{"NextBatchNoToken", 200, "{\"next_batch\": \"" + std::string(65537, 't') + "\"}"},
    MalformedCase{"NotAnObject", 200, "[1, 2, 3]"},
    MalformedCase{"GatewayError", 504, "upstream timed out"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncLoopTest, StopAbortsAWaitingLongPollAndDropsItsAnswer)
{
    build({ScriptedAnswer::sync("s1"), ScriptedAnswer::sync("late", 700ms)});
    loop_->start();
    ASSERT_TRUE(waitUntil([&] { return answers_->requests().size() == 2; }));

    QElapsedTimer stopping;
    stopping.start();
    runTask(loop_->stop());
    EXPECT_LT(stopping.elapsed(), 300);
    EXPECT_FALSE(loop_->isRunning());

    // The answer that comes after the stop is thrown away.
    waitUntil([] { return false; }, 1000ms);
    EXPECT_EQ(processed_.size(), 1u);
    EXPECT_EQ(loop_->since(), u"s1"_s);
    EXPECT_EQ(statuses_.back(), SyncStatus::WaitingForResponse);
}

TEST_F(SyncLoopTest, StopDuringBackoffEndsTheLoop)
{
    build({ScriptedAnswer::error(500, {{"errcode", "M_UNKNOWN"}})});
    loop_->setBackoff(5000ms, 5000ms);
    loop_->start();
    ASSERT_TRUE(waitUntil([&] { return !statuses_.empty() && statuses_.back() == SyncStatus::Error; }));
    QElapsedTimer stopping;
    stopping.start();
    runTask(loop_->stop());
    EXPECT_LT(stopping.elapsed(), 300);
    EXPECT_EQ(answers_->requests().size(), 1u);
}

TEST_F(SyncLoopTest, DestroyingTheLoopWhileARequestWaitsIsSafe)
{
    build({ScriptedAnswer::sync("late", 300ms)});
    loop_->start();
    ASSERT_TRUE(waitUntil([&] { return answers_->requests().size() == 1; }));
    loop_.reset();
    waitUntil([] { return false; }, 600ms);  // the late answer arrives with nobody left to take it
    EXPECT_TRUE(processed_.empty());
}

TEST_F(SyncLoopTest, RejectedTokenStopsTheLoop)
{
    build({ScriptedAnswer::error(401, {{"errcode", "M_UNKNOWN_TOKEN"}, {"error", "gone"}, {"soft_logout", true}})});
    std::optional<bool> softLogout;
    QObject::connect(loop_.get(), &SyncLoop::tokenRejected, [&](bool soft) { softLogout = soft; });
    loop_->start();
    ASSERT_TRUE(waitUntil([&] { return softLogout.has_value(); }));
    EXPECT_TRUE(*softLogout);
    EXPECT_TRUE(waitUntil([&] { return !loop_->isRunning(); }));
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(answers_->requests().size(), 1u);
}

TEST_F(SyncLoopTest, SyncOnceRunsOneCycleWhenTheLoopIsStopped)
{
    build({ScriptedAnswer::sync("s1")});
    runTask(loop_->syncOnce(5s));
    EXPECT_EQ(processed_.size(), 1u);
    EXPECT_EQ(loop_->since(), u"s1"_s);
    EXPECT_FALSE(loop_->isRunning());
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(answers_->requests().size(), 1u);  // no second cycle
}

TEST_F(SyncLoopTest, SyncOnceGivesUpAfterItsLimit)
{
    build({ScriptedAnswer::sync("slow", 2000ms)});
    EXPECT_THROW(runTask(loop_->syncOnce(200ms)), zv::platform::async::TimeoutError);
    EXPECT_TRUE(processed_.empty());
}

TEST_F(SyncLoopTest, SyncOnceRethrowsTheCyclesError)
{
    build({ScriptedAnswer::error(403, {{"errcode", "M_FORBIDDEN"}, {"error", "no"}})});
    try {
        runTask(loop_->syncOnce(5s));
        FAIL() << "the failed cycle was not reported";
    } catch (const matrix::MatrixException& error) {
        EXPECT_TRUE(error.isForbidden());
    }
}

TEST_F(SyncLoopTest, SyncOnceCutsTheBackoffOfTheRunningLoopShort)
{
    build({ScriptedAnswer::error(500, {{"errcode", "M_UNKNOWN"}}), ScriptedAnswer::sync("s1")});
    loop_->setBackoff(10000ms, 10000ms);
    loop_->start();
    ASSERT_TRUE(waitUntil([&] { return !statuses_.empty() && statuses_.back() == SyncStatus::Error; }));
    QElapsedTimer waited;
    waited.start();
    runTask(loop_->syncOnce(3s));
    EXPECT_LT(waited.elapsed(), 1000);
    EXPECT_EQ(processed_.size(), 1u);
    EXPECT_TRUE(loop_->isRunning());
    runTask(loop_->stop());
}

} // namespace
