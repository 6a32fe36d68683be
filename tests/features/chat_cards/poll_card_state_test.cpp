// The poll card's choice, taps, vote button, bars and header, apart from drawing.
#include "features/chat_cards/poll_card_state.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kMe = u"@me:hs"_s;
const QDateTime kNow(QDate(2026, 12, 17), QTime(12, 0));

std::shared_ptr<const MatrixPoll> pollOf(int maxSelections, QStringList myVotes, bool closed = false,
    std::optional<QDateTime> endsAt = std::nullopt, int optionCount = 3)
{
    MatrixPoll poll;
    poll.id = u"p1"_s;
    poll.eventId = u"$poll"_s;
    poll.question = u"Ăn trưa ở đâu?"_s;
    poll.maxSelections = maxSelections;
    poll.creatorId = kMe;
    poll.isClosed = closed;
    poll.endsAt = endsAt;
    for (int i = 1; i <= optionCount; ++i) {
        PollOption option;
        option.id = u"opt_%1"_s.arg(i);
        option.text = u"Lựa chọn %1"_s.arg(i);
        if (myVotes.contains(option.id))
            option.voterIds << kMe;
        if (i == 1)
            option.voterIds << u"@b:hs"_s;
        poll.options.push_back(option);
    }
    return std::make_shared<const MatrixPoll>(poll);
}

PollCardState stateOf(std::shared_ptr<const MatrixPoll> poll)
{
    return PollCardState(std::move(poll), kMe, [] { return kNow; });
}

enum class Ended { no, closed, expired };

struct TapCase
{
    std::string what;
    int maxSelections;
    QStringList voted;
    Ended ended;
    QString tapped;
    QStringList selectedAfter;
    std::optional<QStringList> sent;
    std::optional<QString> message;
};

class PollTaps : public ::testing::TestWithParam<TapCase> {};

TEST_P(PollTaps, Tap)
{
    const TapCase& c = GetParam();
    const auto endsAt = c.ended == Ended::expired ? std::optional(kNow.addSecs(-60)) : std::nullopt;
    PollCardState state = stateOf(pollOf(c.maxSelections, c.voted, c.ended == Ended::closed, endsAt));
    const auto outcome = state.tapOption(c.tapped);
    EXPECT_EQ(state.selected(), c.selectedAfter);
    EXPECT_EQ(outcome.send, c.sent);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(state.isSending(), c.sent.has_value());
}

const QString kClosedText = u"Cuộc bình chọn đã kết thúc, không thể thay đổi phiếu bầu."_s;
const QString kExpiredText = u"Cuộc bình chọn đã hết hạn, không thể thay đổi phiếu bầu."_s;

INSTANTIATE_TEST_SUITE_P(Table, PollTaps, ::testing::Values(
    TapCase{"single not voted sends at once", 1, {}, Ended::no, u"opt_2"_s, {u"opt_2"_s}, QStringList{u"opt_2"_s}, {}},
    TapCase{"single voted other option changes", 1, {u"opt_1"_s}, Ended::no, u"opt_2"_s, {u"opt_2"_s},
            QStringList{u"opt_2"_s}, {}},
    TapCase{"single voted same option withdraws", 1, {u"opt_1"_s}, Ended::no, u"opt_1"_s, {}, QStringList{}, {}},
    TapCase{"single closed", 1, {u"opt_1"_s}, Ended::closed, u"opt_2"_s, {u"opt_1"_s}, {}, kClosedText},
    TapCase{"single expired", 1, {}, Ended::expired, u"opt_2"_s, {}, {}, kExpiredText},
    TapCase{"multiple not voted adds", 2, {}, Ended::no, u"opt_2"_s, {u"opt_2"_s}, {}, {}},
    TapCase{"multiple voted removes", 2, {u"opt_1"_s, u"opt_3"_s}, Ended::no, u"opt_1"_s, {u"opt_3"_s}, {}, {}},
    TapCase{"multiple over the limit", 2, {u"opt_1"_s, u"opt_3"_s}, Ended::no, u"opt_2"_s,
            {u"opt_1"_s, u"opt_3"_s}, {}, u"Bạn chỉ được chọn tối đa 2 phương án"_s},
    TapCase{"multiple closed", 2, {u"opt_1"_s}, Ended::closed, u"opt_2"_s, {u"opt_1"_s}, {}, kClosedText},
    TapCase{"multiple expired", 2, {}, Ended::expired, u"opt_1"_s, {}, {}, kExpiredText}),
    test::CaseName{});

TEST(PollCard, TapsWhileSendingAreIgnoredAndNoUserSendsNothing)
{
    PollCardState state = stateOf(pollOf(1, {}));
    EXPECT_TRUE(state.tapOption(u"opt_1"_s).send);
    EXPECT_FALSE(state.tapOption(u"opt_2"_s).send);
    EXPECT_EQ(state.selected(), QStringList{u"opt_1"_s});

    PollCardState anonymousUser(pollOf(1, {}), QString(), [] { return kNow; });
    EXPECT_FALSE(anonymousUser.tapOption(u"opt_1"_s).send);
    EXPECT_FALSE(anonymousUser.offersClose());
}

struct ButtonCase
{
    std::string what;
    QStringList voted;
    QStringList taps;
    bool sending;
    bool ended;
    bool enabled;
    QString label;
    bool danger;
};

class PollVoteButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(PollVoteButton, Reads)
{
    const ButtonCase& c = GetParam();
    PollCardState state = stateOf(pollOf(3, c.voted, c.ended));
    for (const QString& tap : c.taps)
        state.tapOption(tap);
    state.setSending(c.sending);
    const auto button = state.voteButton();
    EXPECT_TRUE(button.shown);
    EXPECT_EQ(button.enabled, c.enabled);
    EXPECT_EQ(button.label, c.label);
    EXPECT_EQ(button.spinner, c.sending);
    EXPECT_EQ(button.danger, c.danger);
}

INSTANTIATE_TEST_SUITE_P(Table, PollVoteButton, ::testing::Values(
    ButtonCase{"not voted empty", {}, {}, false, false, false, u"Xác nhận bình chọn"_s, false},
    ButtonCase{"not voted chosen", {}, {u"opt_1"_s}, false, false, true, u"Xác nhận bình chọn"_s, false},
    ButtonCase{"voted unchanged", {u"opt_1"_s}, {}, false, false, false, u"Đã bình chọn"_s, false},
    ButtonCase{"voted reordered is unchanged", {u"opt_1"_s, u"opt_2"_s}, {u"opt_1"_s, u"opt_1"_s}, false, false,
               false, u"Đã bình chọn"_s, false},
    ButtonCase{"voted changed", {u"opt_1"_s}, {u"opt_2"_s}, false, false, true, u"Đổi bình chọn"_s, false},
    ButtonCase{"voted emptied", {u"opt_1"_s}, {u"opt_1"_s}, false, false, true, u"Hủy bình chọn"_s, true},
    ButtonCase{"sending", {}, {u"opt_1"_s}, true, false, false, u""_s, false},
    ButtonCase{"closed", {u"opt_1"_s}, {}, false, true, false, u"Đã bình chọn"_s, false}),
    test::CaseName{});

TEST(PollCard, PressingTheEmptiedVoteWithdraws)
{
    PollCardState state = stateOf(pollOf(2, {u"opt_2"_s}));
    state.tapOption(u"opt_2"_s);
    EXPECT_EQ(state.pressVote().send, QStringList{});
    EXPECT_TRUE(state.isSending());
    EXPECT_EQ(PollCardState::voteDoneText(true), u"Đã hủy bình chọn của bạn."_s);
}

TEST(PollCard, ANewPollObjectResetsAnUnsentChoice)
{
    const auto poll = pollOf(3, {u"opt_1"_s});
    PollCardState state = stateOf(poll);
    state.tapOption(u"opt_2"_s);
    state.setPoll(poll);
    EXPECT_EQ(state.selected(), (QStringList{u"opt_1"_s, u"opt_2"_s}));
    state.setPoll(std::make_shared<const MatrixPoll>(*poll));
    EXPECT_EQ(state.selected(), QStringList{u"opt_1"_s});
}

TEST(PollCard, HeaderLinesAndBars)
{
    PollCardState open = stateOf(pollOf(2, {u"opt_1"_s}, false, kNow.addDays(1), 5));
    EXPECT_EQ(open.endChip(), PollCardState::EndChip::none);
    EXPECT_TRUE(open.offersClose());
    EXPECT_EQ(open.infoLine(), u"Kết thúc lúc 12:00 18/12/2026 • Chọn nhiều phương án"_s);
    EXPECT_EQ(open.votersLine(), u"2 người bình chọn"_s);
    EXPECT_EQ(open.totalVotes(), 2);
    EXPECT_DOUBLE_EQ(open.shareOf(open.poll().options[0]), 1.0);
    EXPECT_DOUBLE_EQ(open.shareOf(open.poll().options[1]), 0.0);
    EXPECT_EQ(open.shownOptionCount(), 4);
    EXPECT_EQ(open.hiddenOptionCount(), 1);
    open.toggleShowAll();
    EXPECT_EQ(open.shownOptionCount(), 5);
    EXPECT_EQ(open.hiddenOptionCount(), 0);

    PollCardState expired = stateOf(pollOf(1, {}, false, kNow.addSecs(-1)));
    EXPECT_EQ(expired.endChip(), PollCardState::EndChip::expired);
    EXPECT_FALSE(expired.offersClose());
    PollCardState closed = stateOf(pollOf(1, {}, true, kNow.addSecs(-1)));
    EXPECT_EQ(closed.endChip(), PollCardState::EndChip::closed);

    MatrixPoll empty = *pollOf(1, {});
    empty.options[0].voterIds.clear();
    empty.isAnonymous = true;
    PollCardState none = stateOf(std::make_shared<const MatrixPoll>(empty));
    EXPECT_EQ(none.totalVotes(), 0);
    EXPECT_DOUBLE_EQ(none.shareOf(none.poll().options[0]), 0.0);
    EXPECT_EQ(none.votersLine(), u"0 người tham gia (Ẩn danh)"_s);
    EXPECT_EQ(none.infoLine(), u"Chọn 1 phương án"_s);
}

} // namespace
} // namespace zv
