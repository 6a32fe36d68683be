// The send mark of an own message and its retry of a failed text.
#include "features/chat_cards/message_send_state.h"

#include "tests/support/case_names.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using Mark = MessageSendState::Mark;

struct FaceCase
{
    std::string what;
    MessageStatus status;
    bool seen;
    bool retrying;
    bool hasRetry;
    Mark mark;
    QString toolTip;
    bool offersRetry;
};

class SendMarkFaces : public ::testing::TestWithParam<FaceCase> {};

TEST_P(SendMarkFaces, FirstMatchWins)
{
    const FaceCase& c = GetParam();
    const auto face = MessageSendState::faceOf(c.status, c.seen, c.retrying, c.hasRetry);
    EXPECT_EQ(face.mark, c.mark);
    EXPECT_EQ(face.toolTip, c.toolTip);
    EXPECT_EQ(face.offersRetry, c.offersRetry);
}

INSTANTIATE_TEST_SUITE_P(Marks, SendMarkFaces, ::testing::Values(
    FaceCase{"sending", MessageStatus::sending, true, false, true, Mark::spinner, u"Đang gửi"_s, false},
    FaceCase{"retrying failed", MessageStatus::error, false, true, true, Mark::spinner, u"Đang gửi"_s, false},
    FaceCase{"failed with retry", MessageStatus::error, false, false, true, Mark::failed, u"Gửi thất bại"_s, true},
    FaceCase{"failed without retry", MessageStatus::error, false, false, false, Mark::failed, u"Gửi thất bại"_s,
             false},
    FaceCase{"sent unread", MessageStatus::sent, false, false, false, Mark::sent,
             u"Gửi thành công tới máy chủ"_s, false},
    FaceCase{"synced read", MessageStatus::synced, true, false, false, Mark::seen, u"Đã xem"_s, false}),
    test::CaseName{});

// A retry action that completes only when released, with the given outcome.
struct HeldRetry
{
    QTimer release;
    int runs = 0;
    std::optional<QString> result;
    bool throws = false;

    HeldRetry() { release.setSingleShot(true); }

    RoomSends::RetryAction action()
    {
        return [this]() -> QCoro::Task<std::optional<QString>> {
            ++runs;
            co_await qCoro(&release, &QTimer::timeout);
            if (throws)
                throw std::runtime_error("PENDING_SEND");
            co_return result;
        };
    }

    void finish()
    {
        release.start(0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

struct RetryCase
{
    std::string what;
    std::optional<QString> result;
    bool throws;
    bool reportsFailure;
};

class SendMarkRetries : public ::testing::TestWithParam<RetryCase> {};

TEST_P(SendMarkRetries, RunsOnceAndReportsEveryFailureAlike)
{
    const RetryCase& c = GetParam();
    HeldRetry held;
    held.result = c.result;
    held.throws = c.throws;
    MessageSendState mark(MessageStatus::error, false, held.action());
    QSignalSpy failures(&mark, &MessageSendState::retryFailed);

    mark.retry();
    mark.retry();
    EXPECT_EQ(held.runs, 1);
    EXPECT_EQ(mark.face().mark, Mark::spinner);

    held.finish();
    EXPECT_FALSE(mark.isRetrying());
    ASSERT_EQ(failures.size(), c.reportsFailure ? 1 : 0);
    if (c.reportsFailure)
        EXPECT_EQ(failures.at(0).at(0).toString(), u"Gửi thất bại. Tin nhắn vẫn được giữ lại."_s);
    // Still failed until the timeline says otherwise: "Gửi lại" is offered again.
    EXPECT_TRUE(mark.face().offersRetry);
    mark.retry();
    EXPECT_EQ(held.runs, 2);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, SendMarkRetries, ::testing::Values(
    RetryCase{"new event id", u"$new"_s, false, false},
    RetryCase{"none", std::nullopt, false, true},
    RetryCase{"refused", std::nullopt, true, true}),
    test::CaseName{});

TEST(SendMark, WithoutRetryActionPressIsIgnored)
{
    MessageSendState mark(MessageStatus::error, false, std::nullopt);
    mark.retry();
    EXPECT_FALSE(mark.isRetrying());
    EXPECT_FALSE(mark.face().offersRetry);
}

TEST(SendMark, MarkGoneDuringRetryDropsTheOutcome)
{
    HeldRetry held;
    auto* mark = new MessageSendState(MessageStatus::error, false, held.action());
    QSignalSpy failures(mark, &MessageSendState::retryFailed);
    mark->retry();
    delete mark;
    held.finish();
    EXPECT_EQ(failures.size(), 0);
}

} // namespace
} // namespace zv
