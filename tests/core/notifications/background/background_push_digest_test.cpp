#include "core/notifications/background/background_push_digest.h"

#include "tests/core/notifications/background/background_test_support.h"

#include "platform/prefs/preferences.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

class BackgroundPushDigestTest : public BackgroundStoreTest
{
protected:
    std::string stored() const
    {
        return platform::prefs::Preferences(newPreferences()).getRawString(BackgroundPushDigest::kKey);
    }

    BackgroundPushDigest digest_{preferences_, clock_.function()};
};

struct SummaryCase
{
    QStringList rooms; // one entry per event
    const char* text;
};

class DigestSummaryText : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(DigestSummaryText, CountsEventsAndRooms)
{
    QList<DigestEntry> entries;
    for (int i = 0; i < GetParam().rooms.size(); ++i)
        entries.append(DigestEntry{u"$e%1"_s.arg(i), GetParam().rooms[i], i});
    EXPECT_EQ(BackgroundPushDigest::summarize(entries).text, QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, DigestSummaryText, ::testing::Values(
    SummaryCase{{}, "Bạn có tin nhắn mới"},
    SummaryCase{{u"!a"_s}, "Bạn có tin nhắn mới"},
    SummaryCase{{u"!a"_s, u"!a"_s, u"!a"_s}, "3 tin nhắn mới"},
    SummaryCase{{u"!a"_s, u"!b"_s, u"!a"_s}, "3 tin nhắn mới trong 2 cuộc trò chuyện"}));

TEST_F(BackgroundPushDigestTest, RecordKeepsOneEntryPerEventWithItsLatestTime)
{
    const auto first = digest_.record(u"$a"_s, u"!r1"_s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->eventCount, 1);
    EXPECT_EQ(first->roomIds, QStringList{u"!r1"_s});
    clock_.advance(1000);
    digest_.record(u"$b"_s, u"!r2"_s);
    clock_.advance(1000);
    const auto again = digest_.record(u"$a"_s, u"!r1"_s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->eventCount, 2);
    EXPECT_EQ(again->roomIds, (QStringList{u"!r1"_s, u"!r2"_s}));
    EXPECT_EQ(stored(), u"{\"$a\":{\"r\":\"!r1\",\"t\":%1},\"$b\":{\"r\":\"!r2\",\"t\":%2}}"_s
        .arg(clock_.now()).arg(clock_.now() - 1000).toStdString());
    EXPECT_FALSE(digest_.record(QString(), u"!r1"_s));
}

TEST_F(BackgroundPushDigestTest, EntriesOlderThanTwoHoursAreDroppedAndFiftyAreKept)
{
    digest_.record(u"$old"_s, u"!r"_s);
    clock_.advance(1);
    digest_.record(u"$edge"_s, u"!r"_s);
    clock_.advance(BackgroundPushDigest::kMaxAgeMs);
    // $old is now 2 h + 1 ms old, $edge exactly 2 h.
    EXPECT_TRUE(digest_.containsEvent(u"!r"_s, u"$old"_s)); // not pruned until the next write
    const auto summary = digest_.clearEvent(u"!r"_s, u"$none"_s);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->eventCount, 1);
    EXPECT_FALSE(digest_.containsEvent(u"!r"_s, u"$old"_s));
    EXPECT_TRUE(digest_.isOnlyEvent(u"!r"_s, u"$edge"_s));

    for (int i = 0; i < BackgroundPushDigest::kMaxEntries + 1; ++i) {
        clock_.advance(1);
        digest_.record(u"$n%1"_s.arg(i), u"!r"_s);
    }
    EXPECT_EQ(BackgroundPushDigest::decodeEntries(stored()).size(), BackgroundPushDigest::kMaxEntries);
    EXPECT_FALSE(digest_.containsEvent(u"!r"_s, u"$n0"_s));
}

TEST_F(BackgroundPushDigestTest, ClearingNeedsTheMatchingRoomAndTheLastEntryRemovesTheKey)
{
    digest_.record(u"$a"_s, u"!r1"_s);
    EXPECT_TRUE(digest_.clearEvent(u"!other"_s, u"$a"_s));
    EXPECT_TRUE(digest_.containsEvent(u"!r1"_s, u"$a"_s));
    EXPECT_FALSE(digest_.containsEvent(u"!other"_s, u"$a"_s));
    EXPECT_FALSE(digest_.clearEvent(u"!r1"_s, u"$a"_s));
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(newPreferences()->contains(BackgroundPushDigest::kKey));

    digest_.record(u"$a"_s, u"!r1"_s);
    digest_.record(u"$b"_s, u"!r2"_s);
    const auto left = digest_.clearRoom(u"!r1"_s);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->roomIds, QStringList{u"!r2"_s});
    digest_.clear();
    EXPECT_FALSE(digest_.containsEvent(u"!r2"_s, u"$b"_s));
}

TEST_F(BackgroundPushDigestTest, UnreadableValueIsAnEmptyDigestThatTheNextRecordReplaces)
{
    for (const std::string& bad : {std::string("not json"), std::string("[1,2]"),
             std::string(R"({"$a":{"r":"","t":1},"$b":{"r":"!r","t":"x"},"$c":5})")}) {
        EXPECT_TRUE(BackgroundPushDigest::decodeEntries(bad).isEmpty()) << bad;
    }
    EXPECT_TRUE(BackgroundPushDigest::decodeEntries(R"({"$a":{"r":"!r","t":99999999999999999}})").isEmpty());
    platform::prefs::Preferences(preferences_).setRawString(BackgroundPushDigest::kKey, "{broken");
    const auto summary = digest_.record(u"$a"_s, u"!r"_s);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->eventCount, 1);
}

// The main context removes what it showed while the background context records new pushes, each with its own
// preferences object on the one file: no recorded push is lost to a stale copy.
TEST_F(BackgroundPushDigestTest, MainContextClearingLosesNoEventTheBackgroundRecorded)
{
    BackgroundPushDigest main(preferences_, clock_.function());
    main.isOnlyEvent(u"!r"_s, u"$x"_s); // the main context has read (and cached) the empty digest
    BackgroundPushDigest background(newPreferences(), clock_.function());
    background.record(u"$shown"_s, u"!r"_s);
    background.record(u"$new"_s, u"!r"_s);
    main.clearEvent(u"!r"_s, u"$shown"_s);
    EXPECT_TRUE(background.containsEvent(u"!r"_s, u"$new"_s));
    EXPECT_FALSE(background.containsEvent(u"!r"_s, u"$shown"_s));

    constexpr int kPushes = 40; // under the 50-entry cap
    std::thread recorder([&] {
        BackgroundPushDigest digest(newPreferences(), clock_.function());
        for (int i = 0; i < kPushes; ++i)
            digest.record(u"$bg%1"_s.arg(i), u"!bg"_s);
    });
    std::thread remover([&] {
        BackgroundPushDigest digest(newPreferences(), clock_.function());
        for (int i = 0; i < kPushes; ++i)
            digest.clearEvent(u"!r"_s, u"$unrelated%1"_s.arg(i));
    });
    recorder.join();
    remover.join();
    int kept = 0;
    for (const DigestEntry& entry : BackgroundPushDigest::decodeEntries(stored()))
        kept += entry.roomId == u"!bg"_s ? 1 : 0;
    EXPECT_EQ(kept, kPushes);
}

} // namespace
} // namespace zv::test
