#include "core/connectivity/connectivity_service.h"

#include "platform/matrix/client/sync_status.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using namespace zv;
using matrix::SyncStatus;
using matrix::SyncStatusUpdate;

// gtest shows a status by its fields.
namespace zv {
void PrintTo(const ConnectionStatus& status, std::ostream* os)
{
    *os << (status.quality == ConnectionQuality::online ? "online" : "syncError") << " #" << status.failureCount
        << " detail=" << status.detail.value_or(u"<none>"_s).toStdString();
}
} // namespace zv

namespace {

SyncStatusUpdate failed(const char* text)
{
    return SyncStatusUpdate{SyncStatus::Error, std::make_exception_ptr(std::runtime_error(text))};
}

SyncStatusUpdate phase(SyncStatus status)
{
    return SyncStatusUpdate{status, nullptr};
}

ConnectionStatus syncError(int count, std::optional<QString> detail)
{
    return ConnectionStatus{ConnectionQuality::syncError, std::move(detail), count};
}

// Everything a service publishes, in order.
struct Published
{
    explicit Published(ConnectivityService& service)
    {
        QObject::connect(&service, &ConnectivityService::statusChanged, &context,
            [this](const ConnectionStatus& status) { statuses.push_back(status); });
    }
    QObject context;
    std::vector<ConnectionStatus> statuses;
};

void drainEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// -- scripted sync results --

struct SyncScript
{
    const char* name;
    std::vector<SyncStatusUpdate> updates;
    std::vector<ConnectionStatus> published;
    ConnectionStatus final;
};

class ConnectivityFromSync : public ::testing::TestWithParam<SyncScript> {};

TEST_P(ConnectivityFromSync, PublishesOnlyRealChanges)
{
    ConnectivityService service;
    Published published(service);
    for (const auto& update : GetParam().updates)
        service.reportSyncStatus(update);
    EXPECT_EQ(published.statuses, GetParam().published);
    EXPECT_EQ(service.status(), GetParam().final);
}

const ConnectionStatus kOnline = ConnectionStatus::online();

INSTANTIATE_TEST_SUITE_P(Scripts, ConnectivityFromSync,
    ::testing::Values(
        SyncScript{"NothingReported", {}, {}, kOnline},
        SyncScript{"OneFailureStaysOnline", {failed("timeout")}, {}, kOnline},
        SyncScript{"OneFailureThenSuccessPublishesNothing",
            {failed("timeout"), phase(SyncStatus::Processing), phase(SyncStatus::Finished)}, {}, kOnline},
        SyncScript{"TwoFailuresPublishSyncErrorWithCountTwo", {failed("a"), failed("host down")},
            {syncError(2, u"host down"_s)}, syncError(2, u"host down"_s)},
        SyncScript{"EachFurtherFailureRaisesTheCount", {failed("a"), failed("b"), failed("c")},
            {syncError(2, u"b"_s), syncError(3, u"c"_s)}, syncError(3, u"c"_s)},
        SyncScript{"ProcessingAfterFailuresPublishesOnlineOnce",
            {failed("a"), failed("b"), phase(SyncStatus::Processing), phase(SyncStatus::CleaningUp),
                phase(SyncStatus::Finished)},
            {syncError(2, u"b"_s), kOnline}, kOnline},
        SyncScript{"FinishedAlsoCountsAsSuccess", {failed("a"), failed("b"), phase(SyncStatus::Finished)},
            {syncError(2, u"b"_s), kOnline}, kOnline},
        SyncScript{"WaitingAndCleaningUpLeaveTheStatusAlone",
            {failed("a"), phase(SyncStatus::WaitingForResponse), phase(SyncStatus::CleaningUp), failed("b")},
            {syncError(2, u"b"_s)}, syncError(2, u"b"_s)},
        SyncScript{"ErrorReportWithoutAnErrorObjectStillCounts",
            {phase(SyncStatus::Error), phase(SyncStatus::Error)}, {syncError(2, std::nullopt)},
            syncError(2, std::nullopt)},
        SyncScript{"FailuresAfterRecoveryStartCountingAgain",
            {failed("a"), failed("b"), phase(SyncStatus::Finished), failed("c"), failed("d")},
            {syncError(2, u"b"_s), kOnline, syncError(2, u"d"_s)}, syncError(2, u"d"_s)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectivityService, WrappedErrorGivesTheInnerExceptionsText)
{
    ConnectivityService service;
    std::exception_ptr wrapped;
    try {
        try {
            throw std::runtime_error("connection refused");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("sync failed"));
        }
    } catch (...) {
        wrapped = std::current_exception();
    }
    service.reportSyncError(wrapped);
    service.reportSyncError(wrapped);
    EXPECT_EQ(service.status().detail, u"connection refused"_s);
}

TEST(ConnectivityService, InitializePublishesNothingAndRunsOnce)
{
    ConnectivityService service;
    Published published(service);
    EXPECT_FALSE(service.isInitialized());
    service.initialize();
    service.initialize();
    EXPECT_TRUE(service.isInitialized());
    EXPECT_TRUE(published.statuses.empty());
    EXPECT_EQ(service.status(), kOnline);
}

TEST(ConnectivityService, SecondSuccessPublishesNothing)
{
    ConnectivityService service;
    service.reportSyncError(u"a"_s);
    service.reportSyncError(u"b"_s);
    Published published(service);
    service.reportSyncSuccess();
    service.reportSyncSuccess();
    EXPECT_EQ(published.statuses, std::vector<ConnectionStatus>{kOnline});
}

// -- the status stream --

TEST(ConnectivityStream, NewListenerGetsTheCurrentStatusFromTheEventLoop)
{
    ConnectivityService service;
    QObject context;
    std::vector<ConnectionStatus> seen;
    service.listen(&context, [&](const ConnectionStatus& status) { seen.push_back(status); });
    EXPECT_TRUE(seen.empty()) << "delivered inside listen()";
    drainEvents();
    EXPECT_EQ(seen, std::vector<ConnectionStatus>{kOnline});
}

TEST(ConnectivityStream, ListenerDuringSyncErrorGetsItFirstThenChanges)
{
    ConnectivityService service;
    service.reportSyncError(u"a"_s);
    service.reportSyncError(u"b"_s);
    QObject context;
    std::vector<ConnectionStatus> seen;
    service.listen(&context, [&](const ConnectionStatus& status) { seen.push_back(status); });
    service.reportSyncError(u"c"_s);
    service.reportSyncSuccess();
    drainEvents();
    EXPECT_EQ(seen, (std::vector<ConnectionStatus>{syncError(2, u"b"_s), syncError(3, u"c"_s), kOnline}));
}

TEST(ConnectivityStream, EachListenerHasItsOwnStreamAndEndsWithItsContext)
{
    ConnectivityService service;
    std::vector<ConnectionStatus> first;
    std::vector<ConnectionStatus> second;
    auto context = std::make_unique<QObject>();
    QObject other;
    service.listen(context.get(), [&](const ConnectionStatus& status) { first.push_back(status); });
    service.listen(&other, [&](const ConnectionStatus& status) { second.push_back(status); });
    drainEvents();
    context.reset();
    service.reportSyncError(u"a"_s);
    service.reportSyncError(u"b"_s);
    drainEvents();
    EXPECT_EQ(first, std::vector<ConnectionStatus>{kOnline});
    EXPECT_EQ(second, (std::vector<ConnectionStatus>{kOnline, syncError(2, u"b"_s)}));
}

// -- the status rule and texts --

struct RuleCase
{
    int failures;
    bool lastSucceeded;
    bool online;
};

class StatusRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(StatusRule, OnlineUntilTwoFailuresInARow)
{
    const auto& rule = GetParam();
    const ConnectionStatus status = ConnectivityService::resolveStatus(rule.failures, u"e"_s, rule.lastSucceeded);
    if (rule.online) {
        EXPECT_EQ(status, kOnline);
    } else {
        EXPECT_EQ(status, syncError(rule.failures, u"e"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StatusRule,
    ::testing::Values(RuleCase{0, true, true}, RuleCase{5, true, true}, RuleCase{0, false, true},
        RuleCase{1, false, true}, RuleCase{2, false, false}, RuleCase{7, false, false}));

struct TextCase
{
    ConnectionStatus status;
    const char* message;
    const char* hint;
};

class StatusTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(StatusTexts, MessageAndHint)
{
    EXPECT_EQ(GetParam().status.message(), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(GetParam().status.hint(), QString::fromUtf8(GetParam().hint));
}

INSTANTIATE_TEST_SUITE_P(Table, StatusTexts,
    ::testing::Values(TextCase{kOnline, "Đã kết nối", ""},
        TextCase{syncError(2, u"x"_s), "Mất kết nối tới máy chủ i-Zentrivo", "Đang thử kết nối lại (lần 2)..."},
        TextCase{syncError(13, std::nullopt), "Mất kết nối tới máy chủ i-Zentrivo",
            "Đang thử kết nối lại (lần 13)..."},
        TextCase{syncError(0, std::nullopt), "Mất kết nối tới máy chủ i-Zentrivo", "Đang thử kết nối lại..."}));

TEST(ConnectionStatusValue, EqualityAndHashCoverAllThreeFields)
{
    const ConnectionStatus base = syncError(2, u"a"_s);
    for (const ConnectionStatus& other :
        {syncError(3, u"a"_s), syncError(2, u"b"_s), syncError(2, std::nullopt),
            ConnectionStatus{ConnectionQuality::online, u"a"_s, 2}}) {
        EXPECT_NE(base, other);
    }
    EXPECT_EQ(base, syncError(2, u"a"_s));
    EXPECT_EQ(qHash(base), qHash(syncError(2, u"a"_s)));
    EXPECT_NE(qHash(syncError(2, std::nullopt)), qHash(syncError(2, u""_s)));
}

} // namespace
