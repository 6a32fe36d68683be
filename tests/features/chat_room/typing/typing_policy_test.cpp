// When the composer starts, refreshes and stops the user's typing notice, and how other members' typing reads.
#include "features/chat_room/typing/typing_policy.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'700'000'100'000);

struct NextActionCase
{
    const char* name;
    friend void PrintTo(const NextActionCase& row, std::ostream* out) { *out << row.name; }
    bool isTyping;
    // Milliseconds from the last accepted start to now; none without one.
    std::optional<qint64> startAgoMs;
    const char* text;
    TypingAction expected;
};

class TypingPolicyNextAction : public ::testing::TestWithParam<NextActionCase>
{};

TEST_P(TypingPolicyNextAction, DecidesFromTextAndLastStart)
{
    const NextActionCase& c = GetParam();
    std::optional<QDateTime> lastStartAt;
    if (c.startAgoMs)
        lastStartAt = kNow.addMSecs(-*c.startAgoMs);
    EXPECT_EQ(TypingPolicy::nextAction(c.isTyping, lastStartAt, kNow, QString::fromUtf8(c.text)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TypingPolicyNextAction, ::testing::Values(
    NextActionCase{"FirstCharacterStarts", false, std::nullopt, "a", TypingAction::Start},
    NextActionCase{"TypingWithoutAcceptedStartStarts", true, std::nullopt, "ab", TypingAction::Start},
    NextActionCase{"NotTypingWithOldStartStarts", false, 3'000, "ab", TypingAction::Start},
    NextActionCase{"WithinTenSecondsNothing", true, 9'999, "abc", TypingAction::None},
    NextActionCase{"JustStartedNothing", true, 0, "abc", TypingAction::None},
    NextActionCase{"AtTenSecondsRefreshes", true, 10'000, "abc", TypingAction::Refresh},
    NextActionCase{"LongAfterRefreshes", true, 95'000, "abc", TypingAction::Refresh},
    NextActionCase{"EmptiedWhileTypingStops", true, 2'000, "", TypingAction::Stop},
    NextActionCase{"WhitespaceOnlyWhileTypingStops", true, 2'000, " \n\t ", TypingAction::Stop},
    NextActionCase{"EmptyWhileIdleNothing", false, std::nullopt, "", TypingAction::None},
    NextActionCase{"WhitespaceWhileIdleNothing", false, std::nullopt, "   ", TypingAction::None}),
    [](const auto& info) { return std::string(info.param.name); });

struct IdleCase
{
    const char* name;
    friend void PrintTo(const IdleCase& row, std::ostream* out) { *out << row.name; }
    bool isTyping;
    // Milliseconds from the last keystroke to now; none without one.
    std::optional<qint64> keystrokeAgoMs;
    bool expected;
};

class TypingPolicyIdle : public ::testing::TestWithParam<IdleCase>
{};

TEST_P(TypingPolicyIdle, StopsOnlyTenSecondsAfterTheLastKeystroke)
{
    const IdleCase& c = GetParam();
    std::optional<QDateTime> lastKeystrokeAt;
    if (c.keystrokeAgoMs)
        lastKeystrokeAt = kNow.addMSecs(-*c.keystrokeAgoMs);
    EXPECT_EQ(TypingPolicy::shouldStopAfterIdle(c.isTyping, lastKeystrokeAt, kNow), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TypingPolicyIdle, ::testing::Values(
    IdleCase{"TenSecondsStops", true, 10'000, true},
    IdleCase{"LongerStops", true, 60'000, true},
    IdleCase{"JustUnderKeeps", true, 9'999, false},
    IdleCase{"NotTypingKeeps", false, 60'000, false},
    IdleCase{"NoKeystrokeKeeps", true, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct NamesCase
{
    const char* name;
    friend void PrintTo(const NamesCase& row, std::ostream* out) { *out << row.name; }
    QStringList names;
    std::optional<QString> expected;
};

class TypingPolicyFormatNames : public ::testing::TestWithParam<NamesCase>
{};

TEST_P(TypingPolicyFormatNames, NamesTheFirstTwoAndCountsTheRest)
{
    EXPECT_EQ(TypingPolicy::formatNames(GetParam().names), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TypingPolicyFormatNames, ::testing::Values(
    NamesCase{"Nobody", {}, std::nullopt},
    NamesCase{"OnlyBlankNames", {u""_s, u"   "_s}, std::nullopt},
    NamesCase{"One", {u"An"_s}, u"An đang nhập..."_s},
    NamesCase{"OneTrimmed", {u"  Bình \n"_s}, u"Bình đang nhập..."_s},
    NamesCase{"Two", {u"An"_s, u"Bình"_s}, u"An và Bình đang nhập..."_s},
    NamesCase{"BlankLeftOutOfTwo", {u"An"_s, u" "_s, u"Chi"_s}, u"An và Chi đang nhập..."_s},
    NamesCase{"Three", {u"An"_s, u"Bình"_s, u"Chi"_s}, u"An, Bình và 1 người khác đang nhập..."_s},
    NamesCase{"Four", {u"An"_s, u"Bình"_s, u"Chi"_s, u"Dũng"_s}, u"An, Bình và 2 người khác đang nhập..."_s},
    NamesCase{"BlankNotCounted", {u"An"_s, u""_s, u"Bình"_s, u"Chi"_s, u"\t"_s},
        u"An, Bình và 1 người khác đang nhập..."_s}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
