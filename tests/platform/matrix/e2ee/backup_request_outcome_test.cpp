#include "platform/matrix/e2ee/backup_request_outcome.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using zv::test::runTask;

namespace matrix::e2ee {
namespace {

const QString kRoom = u"!room:example.org"_s;
const QString kSession = u"ab+cd/ef"_s;  // base64: may hold "/" and "+"
const QString kVersion = u"7"_s;

zv::platform::http::HttpRequest backupGet(const QString& path, const QByteArray& method = "GET")
{
    zv::platform::http::HttpRequest request;
    request.method = method;
    request.url = QUrl(u"https://hs.example.org"_s + path);
    return request;
}

struct StatusCase {
    const char* name;
    const char* method;
    const char* path;  // percent-encoded as the request layer sees it
    int status;
    bool notFound;
    bool ok;
    bool failed;
};

class OutcomeStatus : public ::testing::TestWithParam<StatusCase> {};

// Records the one answer of the case inside a run for kRoom/kSession/kVersion.
QCoro::Task<void> answerOnce(StatusCase which, QVariant context)
{
    auto request = backupGet(QString::fromLatin1(which.path), which.method);
    request.context = context;
    BackupRequestOutcome::recordStatus(request, which.status);
    co_return;
}

TEST_P(OutcomeStatus, OnlyTheRunsOwnSessionFetchCountsAsFoundOrNotFound)
{
    const StatusCase which = GetParam();
    const auto outcome = runTask(BackupRequestOutcome::run(
        [which](QVariant context) { return answerOnce(which, std::move(context)); }, kRoom, kSession, kVersion));
    EXPECT_EQ(outcome.notFound, which.notFound);
    EXPECT_EQ(outcome.ok, which.ok);
    EXPECT_EQ(outcome.failed, which.failed);
    EXPECT_EQ(outcome.isDefinitiveMiss(), which.notFound && !which.ok && !which.failed);
    EXPECT_EQ(outcome.roomId, kRoom);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutcomeStatus,
    ::testing::Values(
        StatusCase{"Missing", "GET", "/_matrix/client/v3/room_keys/keys/!room:example.org/ab+cd%2Fef?version=7", 404,
                   true, false, false},
        StatusCase{"Found", "GET", "/_matrix/client/v3/room_keys/keys/%21room%3Aexample.org/ab%2Bcd%2Fef?version=7",
                   200, false, true, false},
        StatusCase{"FoundR0", "GET", "/_matrix/client/r0/room_keys/keys/!room:example.org/ab+cd%2Fef?version=7", 200,
                   false, true, false},
        StatusCase{"MissingUnstable", "GET",
                   "/_matrix/client/unstable/room_keys/keys/!room:example.org/ab+cd%2Fef?version=7", 404, true, false,
                   false},
        StatusCase{"ServerError", "GET", "/_matrix/client/v3/room_keys/keys/!room:example.org/ab+cd%2Fef?version=7",
                   500, false, false, true},
        StatusCase{"OtherVersion", "GET", "/_matrix/client/v3/room_keys/keys/!room:example.org/ab+cd%2Fef?version=8",
                   404, false, false, false},
        StatusCase{"NoVersion", "GET", "/_matrix/client/v3/room_keys/keys/!room:example.org/ab+cd%2Fef", 404, false,
                   false, false},
        StatusCase{"OtherSession", "GET", "/_matrix/client/v3/room_keys/keys/!room:example.org/other?version=7", 404,
                   false, false, false},
        StatusCase{"WholeRoom", "GET", "/_matrix/client/v3/room_keys/keys/!room:example.org?version=7", 404, false,
                   false, false},
        StatusCase{"WholeRoomFailing", "GET", "/_matrix/client/v3/room_keys/keys/!room:example.org?version=7", 502,
                   false, false, true},
        StatusCase{"SessionSplitBySlash", "GET", "/_matrix/client/v3/room_keys/keys/!room:example.org/ab+cd/ef?version=7",
                   404, false, false, false},
        StatusCase{"NotAGet", "PUT", "/_matrix/client/v3/room_keys/keys/!room:example.org/ab+cd%2Fef?version=7", 200,
                   false, false, false},
        StatusCase{"OtherApi", "GET", "/_matrix/client/v3/room_keys/version?version=7", 404, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

QCoro::Task<void> failOnce(QVariant context)
{
    auto request = backupGet(u"/_matrix/client/v3/room_keys/keys/!room:example.org/ab+cd%2Fef?version=7"_s);
    request.context = context;
    BackupRequestOutcome::recordStatus(request, 404);
    BackupRequestOutcome::recordFailure(request);  // the body broke off afterwards
    co_return;
}

QCoro::Task<void> throwAfterAnswer(QVariant context)
{
    auto request = backupGet(u"/_matrix/client/v3/room_keys/keys/!room:example.org/ab+cd%2Fef?version=7"_s);
    request.context = context;
    BackupRequestOutcome::recordStatus(request, 404);
    throw std::runtime_error("the restore failed");
    co_return;
}

TEST(BackupRequestOutcome, AFailureAfterANotFoundIsNoDefinitiveMissAndAFailingActionPassesOn)
{
    const auto outcome = runTask(BackupRequestOutcome::run(&failOnce, kRoom, kSession, kVersion));
    EXPECT_TRUE(outcome.notFound);
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(outcome.isDefinitiveMiss());
    EXPECT_THROW(runTask(BackupRequestOutcome::run(&throwAfterAnswer, kRoom, kSession, kVersion)), std::runtime_error);

    // A request outside any run changes nothing and does not fail.
    const auto outside = backupGet(u"/_matrix/client/v3/room_keys/keys/!room:example.org/ab+cd%2Fef?version=7"_s);
    BackupRequestOutcome::recordStatus(outside, 404);
    BackupRequestOutcome::recordFailure(outside);
}

} // namespace
} // namespace matrix::e2ee
