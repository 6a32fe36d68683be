#include "core/notifications/background/notification_context_store.h"

#include "tests/core/notifications/background/background_test_support.h"

#include "platform/db/database.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

class NotificationContextStoreTest : public BackgroundStoreTest
{
protected:
    NotificationContextStore store_{folder(), factory_};
};

TEST_F(NotificationContextStoreTest, RowIsFreshForThirtyDaysToTheMillisecond)
{
    const NotificationRoomContext context{u"!r:x"_s, u" Nhóm dự án "_s, u"mxc://x/a"_s, true, clock_.now()};
    ASSERT_TRUE(store_.upsertAll({context}));
    NotificationContextStore reader(folder(), factory_); // the background context's own connection
    EXPECT_EQ(reader.readFresh(u"!r:x"_s, clock_.now() + NotificationRoomContextPolicy::kFreshMs), context);
    EXPECT_FALSE(reader.readFresh(u"!r:x"_s, clock_.now() + NotificationRoomContextPolicy::kFreshMs + 1));
    EXPECT_FALSE(reader.readFresh(QString(), clock_.now()));
    EXPECT_FALSE(reader.readFresh(u"!unknown:x"_s, clock_.now()));

    EXPECT_EQ(store_.purgeExpired(clock_.now() + NotificationRoomContextPolicy::kFreshMs), 0);
    EXPECT_EQ(store_.purgeExpired(clock_.now() + NotificationRoomContextPolicy::kFreshMs + 1), 1);
}

TEST_F(NotificationContextStoreTest, CellsOfAnotherTypeReadAsInvalidOrNotDirect)
{
    struct Case { const char* sql; std::optional<bool> direct; };
    const Case cases[] = {
        {"INSERT OR REPLACE INTO notification_room_context VALUES ('!r', 'Name', NULL, 2, %1)", false},
        {"INSERT OR REPLACE INTO notification_room_context VALUES ('!r', 'Name', x'05', 'yes', %1)", false},
        {"INSERT OR REPLACE INTO notification_room_context VALUES ('!r', 'Name', NULL, 1, %1)", true},
        {"INSERT OR REPLACE INTO notification_room_context VALUES ('!r', '', NULL, 1, %1)", std::nullopt},
        {"INSERT OR REPLACE INTO notification_room_context VALUES ('!r', 'Name', NULL, 1, 'soon')", std::nullopt},
    };
    store_.clearAll(); // creates the file
    auto db = platform::db::Database::open(*factory_, store_.databasePath());
    for (const Case& c : cases) {
        db.execute(QString::fromUtf8(c.sql).replace(u"%1"_s, QString::number(clock_.now())));
        const auto read = store_.readFresh(u"!r"_s, clock_.now());
        ASSERT_EQ(read.has_value(), c.direct.has_value()) << c.sql;
        if (read) {
            EXPECT_EQ(read->isDirect, *c.direct) << c.sql;
            EXPECT_FALSE(read->avatarMxc) << c.sql;
        }
    }
}

struct TitleCase { const char* name; const char* title; };
class ContextTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ContextTitle, UsesTheTrimmedNameUnlessItLooksLikeARawId)
{
    const NotificationRoomContext context{u"!r"_s, QString::fromUtf8(GetParam().name), std::nullopt, false, 0};
    EXPECT_EQ(NotificationRoomContextPolicy::titleFor(context), QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(Table, ContextTitle, ::testing::Values(
    TitleCase{"  Nhóm A  ", "Nhóm A"}, TitleCase{" !abc:x", "i-Zentrivo@QVR"}, TitleCase{"@bob:x", "i-Zentrivo@QVR"},
    TitleCase{"   ", "i-Zentrivo@QVR"}, TitleCase{"Bob @ work", "Bob @ work"}));

TEST(NotificationContextDiffTest, OnlyChangedRoomsAreSelectedAndOnlyRememberedOnesAreSkipped)
{
    NotificationContextDiff diff;
    const NotificationRoomContext a{u"!a"_s, u"A"_s, std::nullopt, false, 1};
    const NotificationRoomContext b{u"!b"_s, u"B"_s, u"mxc://x/b"_s, true, 1};
    EXPECT_EQ(diff.selectChanged({a, b}).size(), 2);
    diff.remember({a, b});
    NotificationRoomContext newAvatar = a;
    newAvatar.avatarMxc = u"mxc://x/a"_s;
    NotificationRoomContext laterTime = b;
    laterTime.updatedAtMs = 99;
    EXPECT_EQ(diff.selectChanged({newAvatar, laterTime}), QList<NotificationRoomContext>{newAvatar});
    diff.reset();
    EXPECT_EQ(diff.selectChanged({a, b}).size(), 2);
}

} // namespace
} // namespace zv::test
