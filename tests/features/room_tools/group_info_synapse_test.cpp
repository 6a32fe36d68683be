// The group information screen as its route opens it over a real account: the summary, the members known at once,
// the full member list on request, and the red line when a full load fails.
#include "features/room_tools/group_info_screen.h"
#include "features/room_tools/group_member_list.h"
#include "tests/app/shell_over_account.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class GroupInfoOverAccount : public test::ShellOverAccountFixture
{
protected:
    GroupInfoScreen* screen() const { return shown<GroupInfoScreen>(); }

    void openGroup(const QString& roomId)
    {
        router().push(u"/groups/"_s + QString::fromLatin1(QUrl::toPercentEncoding(roomId)));
        settle();
    }
};

TEST_F(GroupInfoOverAccount, LoadsTheFullMemberListOnRequestAndShowsEveryMemberById)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"grp-alice"_s), 60s);
    const test::TestUser bob = test::runTask(test::registerUser(u"grp-bob"_s), 60s);
    const test::TestUser chi = test::runTask(test::registerUser(u"grp-chi"_s), 60s);
    setDisplayName(bob, u"Bảo"_s);
    const QString room = createRoomAs(alice, {{"name", "Nhóm Kế toán"},
        {"invite", nlohmann::json::array({bob.userId.toStdString(), chi.userId.toStdString()})}});
    join(bob, room);
    join(chi, room);

    signIn(alice);
    ASSERT_TRUE(test::waitUntil([&] { return roomService().getRoomInfoById(room).has_value(); }, 60s));
    show(u"/"_s, QSize(700, 900));
    openGroup(room);
    GroupInfoScreen* info = screen();
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return info->titleLabel()->text() == u"Nhóm Kế toán"_s; }, 30s));
    EXPECT_TRUE(test::waitUntil([&] { return info->memberLabel()->text() == u"3 thành viên"_s; }, 30s))
        << info->memberLabel()->text().toStdString();

    if (info->loadButton()->isVisible()) {
        EXPECT_TRUE(info->progressLabel()->text().startsWith(u"Đã tải "_s));
        EXPECT_TRUE(info->progressLabel()->text().endsWith(u"/3 thành viên"_s)) << info->progressLabel()->text().toStdString();
        EXPECT_EQ(info->loadButton()->text(), u"Tải đầy đủ thành viên"_s);
        QTest::mouseClick(info->loadButton(), Qt::LeftButton);
        // While the load runs the button cannot be pressed again.
        if (info->isLoadingFullMembers()) {
            EXPECT_EQ(info->loadButton()->text(), u"Đang tải thành viên…"_s);
            EXPECT_FALSE(info->loadButton()->isEnabled());
        }
        ASSERT_TRUE(test::waitUntil([&] { return info->fullListLoaded(); }, 60s));
    }
    EXPECT_FALSE(info->progressLabel()->isVisible());
    EXPECT_FALSE(info->loadButton()->isVisible());
    EXPECT_FALSE(info->errorLabel()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return info->memberModel()->rowCount() == 3; }, 60s));
    QStringList ids = info->memberModel()->userIds();
    ids.sort();
    QStringList expected{alice.userId, bob.userId, chi.userId};
    expected.sort();
    EXPECT_EQ(ids, expected);
    const std::pair<ThemeMode, QString> themes[] = {{ThemeMode::dark, u"dark"_s}, {ThemeMode::light, u"light"_s}};
    for (const auto& [mode, suffix] : themes) {
        setMode(mode);
        router().pop();
        openGroup(room);
        ASSERT_NE(screen(), nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return screen()->memberModel()->rowCount() == 3; }, 30s));
        EXPECT_TRUE(shoot(u"group-info-"_s + suffix));
    }
}

TEST_F(GroupInfoOverAccount, AFailedFullLoadShowsTheRedLineAndLetsTheUserTryAgain)
{
    const test::TestUser alice = test::runTask(test::registerUser(u"grpfail-alice"_s), 60s);
    signIn(alice);
    show(u"/"_s, QSize(700, 900));
    const std::pair<ThemeMode, QString> themes[] = {{ThemeMode::dark, u"dark"_s}, {ThemeMode::light, u"light"_s}};
    for (const auto& [mode, suffix] : themes) {
        setMode(mode);
        router().go(u"/"_s);
        settle();
        openGroup(u"!unknown-room:localhost"_s);
        GroupInfoScreen* info = screen();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->titleLabel()->text(), u"Nhóm trò chuyện"_s);
        EXPECT_EQ(info->progressLabel()->text(), u"Đã tải 0/? thành viên"_s);
        ASSERT_TRUE(info->loadButton()->isVisible());
        QTest::mouseClick(info->loadButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return !info->isLoadingFullMembers(); }, 60s));
        EXPECT_TRUE(info->errorLabel()->isVisible());
        EXPECT_EQ(info->errorLabel()->text(), u"Không thể tải danh sách thành viên. Vui lòng thử lại."_s);
        EXPECT_TRUE(info->loadButton()->isEnabled());
        EXPECT_TRUE(info->loadButton()->isVisible());
        EXPECT_FALSE(info->fullListLoaded());
        EXPECT_TRUE(shoot(u"group-info-failed-"_s + suffix));
    }
}

} // namespace
} // namespace zv
