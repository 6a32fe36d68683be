// The navigation rail on Qt's offscreen platform over services a test sets: badges from the room list and the
// feed, what is selected for a section and a space, what each button asks of the workspace, and the two dialogs
// that create a space.
#include "features/workspace_rail/create_space_dialogs.h"
#include "features/workspace_rail/rail_buttons.h"
#include "features/workspace_rail/web_navigation_rail.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/workspace_rail/rail_fakes.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::FakeFeed;
using test::FakeRailServices;
using test::WorkspaceEnvironment;
using Membership = RailRoom::Membership;

RailRoom room(const QString& id, Membership membership, bool direct, int unread, bool space = false)
{
    return {.id = id, .membership = membership, .isDirect = direct, .isSpace = space, .unreadCount = unread};
}

// -- badge figures --

struct FigureCase
{
    const char* name;
    QList<RailRoom> rooms;
    int total;
    int direct;
    int groups;
    int invitations;
};

void PrintTo(const FigureCase& c, std::ostream* os)
{
    *os << c.name;
}

class RailFigures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(RailFigures, CountInvitationsAndUnreadMessagesOfJoinedRoomsOutsideSpaces)
{
    const FigureCase& c = GetParam();
    const RailBadges badges = RailBadges::from(c.rooms);
    EXPECT_EQ(badges.total, c.total);
    EXPECT_EQ(badges.direct, c.direct);
    EXPECT_EQ(badges.groups, c.groups);
    EXPECT_EQ(badges.invitations, c.invitations);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RailFigures,
    ::testing::Values(
        FigureCase{"invitations_and_a_busy_group",
                   {room(u"!d"_s, Membership::invite, true, 0), room(u"!g"_s, Membership::invite, false, 7),
                    room(u"!j"_s, Membership::join, false, 3)},
                   5, 1, 4, 2},
        // A room only marked unread has no count; left and banned rooms add nothing.
        FigureCase{"marked_unread_left_and_banned",
                   {room(u"!m"_s, Membership::join, true, 0), room(u"!l"_s, Membership::leave, false, 9),
                    room(u"!b"_s, Membership::ban, true, 4), room(u"!k"_s, Membership::knock, false, 2)},
                   0, 0, 0, 0},
        FigureCase{"spaces_count_nothing",
                   {room(u"!s"_s, Membership::join, false, 12, true), room(u"!t"_s, Membership::invite, false, 0, true)},
                   0, 0, 0, 0},
        FigureCase{"a_direct_room_past_99", {room(u"!x"_s, Membership::join, true, 150)}, 150, 150, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// -- the rail --

class RailTest : public ::testing::Test
{
protected:
    WebNavigationRail* make(RailInputs inputs = {}, bool withSpaceCallback = true)
    {
        if (!inputs.onSectionChanged)
            inputs.onSectionChanged = [this](WebNavSection section) { sections.append(section); };
        if (withSpaceCallback && !inputs.onSpaceSelected)
            inputs.onSpaceSelected = [this](const std::optional<QString>& id) { spaceChoices.append(id); };
        window = std::make_unique<QWidget>();
        window->resize(400, 900);
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        rail = new WebNavigationRail(*env.container, services, &feed, std::move(inputs), window.get());
        row->addWidget(rail);
        row->addStretch(1);
        window->show();
        QCoreApplication::processEvents();
        return rail;
    }

    RailItemButton* item(WebNavSection section) const { return rail->itemFor(section); }

    SpaceButton* space(const QString& id) const
    {
        for (SpaceButton* button : rail->spaceButtons()) {
            if (button->spaceId() == id)
                return button;
        }
        return nullptr;
    }

    WorkspaceEnvironment env;
    FakeRailServices services;
    FakeFeed feed;
    std::unique_ptr<QWidget> window;
    WebNavigationRail* rail = nullptr;
    QList<WebNavSection> sections;
    QList<std::optional<QString>> spaceChoices;
};

TEST_F(RailTest, BadgesTooltipsAndSpaceCountsFollowTheRoomList)
{
    services.spaceList = {{u"!space:x"_s, u"Kỹ thuật"_s}, {u"!empty:x"_s, QString()}};
    services.children = {{u"!space:x"_s, {u"!child:x"_s, u"!invited:x"_s}}};
    make();
    services.setRooms({room(u"!child:x"_s, Membership::join, false, 2), room(u"!invited:x"_s, Membership::invite, false, 0),
                       room(u"!dm:x"_s, Membership::join, true, 148)});

    EXPECT_EQ(item(WebNavSection::allChats)->badgeCount(), 151);
    EXPECT_EQ(railCountText(151), u"99+"_s);
    EXPECT_EQ(item(WebNavSection::allChats)->toolTip(), u"Tất cả tin nhắn (151 mới)"_s);
    EXPECT_EQ(item(WebNavSection::directMessages)->badgeCount(), 148);
    EXPECT_EQ(item(WebNavSection::groups)->badgeCount(), 3);
    EXPECT_EQ(item(WebNavSection::contacts)->toolTip(), u"Danh bạ & Bạn bè (1 mới)"_s);
    EXPECT_EQ(item(WebNavSection::settings)->toolTip(), u"Cài đặt hệ thống"_s);
    // The space counts its joined child's unread messages; the invitation inside it adds nothing.
    ASSERT_NE(space(u"!space:x"_s), nullptr);
    EXPECT_EQ(space(u"!space:x"_s)->badgeCount(), 2);
    EXPECT_EQ(space(u"!space:x"_s)->toolTip(), u"Không gian: Kỹ thuật"_s);
    EXPECT_EQ(space(u"!space:x"_s)->letter(), u"K"_s);
    EXPECT_EQ(space(u"!empty:x"_s)->letter(), u"S"_s);
    EXPECT_EQ(space(u"!empty:x"_s)->badgeCount(), 0);
    EXPECT_EQ(railCountText(99), u"99"_s);
    EXPECT_EQ(railCountText(100), u"99+"_s);
}

TEST_F(RailTest, TheFeedShowsItsCountOrItsDotAndRecordsTheVisit)
{
    RailInputs inputs;
    inputs.activeSpaceId = u"!space:x"_s;
    make(inputs);
    feed.set({.unreadNotificationsCount = 0, .hasUnreadFeedContent = true});
    EXPECT_TRUE(item(WebNavSection::feed)->showsDot());
    feed.set({.unreadNotificationsCount = 4, .hasUnreadFeedContent = true});
    EXPECT_FALSE(item(WebNavSection::feed)->showsDot());
    EXPECT_EQ(item(WebNavSection::feed)->badgeCount(), 4);

    QTest::mouseClick(item(WebNavSection::feed), Qt::LeftButton);
    EXPECT_EQ(feed.seen, 1);
    EXPECT_EQ(spaceChoices, QList<std::optional<QString>>{std::nullopt});
    EXPECT_EQ(sections, QList<WebNavSection>{WebNavSection::feed});

    // While the feed is the section, no dot.
    RailInputs onFeed;
    onFeed.activeSection = WebNavSection::feed;
    make(onFeed);
    feed.set({.unreadNotificationsCount = 0, .hasUnreadFeedContent = true});
    EXPECT_FALSE(item(WebNavSection::feed)->showsDot());
}

struct SelectionCase
{
    const char* name;
    WebNavSection section;
    std::optional<QString> space;
    std::optional<WebNavSection> selectedItem;
    bool spaceSelected;
    bool avatarRing;
};

void PrintTo(const SelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class RailSelection : public RailTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(RailSelection, SelectsTheSectionUnlessASpaceHidesTheChatSections)
{
    const SelectionCase& c = GetParam();
    services.spaceList = {{u"!space:x"_s, u"Dự án"_s}};
    RailInputs inputs;
    inputs.activeSection = c.section;
    inputs.activeSpaceId = c.space;
    make(inputs);
    for (WebNavSection section : {WebNavSection::allChats, WebNavSection::directMessages, WebNavSection::groups,
                                  WebNavSection::feed, WebNavSection::aiAssistant, WebNavSection::contacts,
                                  WebNavSection::discover, WebNavSection::profile, WebNavSection::settings}) {
        EXPECT_EQ(item(section)->isSelectedLook(), c.selectedItem == section) << toString(section).toStdString();
    }
    EXPECT_EQ(space(u"!space:x"_s)->isSelectedLook(), c.spaceSelected);
    EXPECT_EQ(rail->avatarButton()->isRingActive(), c.avatarRing);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RailSelection,
    ::testing::Values(
        SelectionCase{"all_chats", WebNavSection::allChats, std::nullopt, WebNavSection::allChats, false, false},
        SelectionCase{"a_space", WebNavSection::allChats, u"!space:x"_s, std::nullopt, true, false},
        SelectionCase{"groups_in_a_space", WebNavSection::groups, u"!space:x"_s, std::nullopt, true, false},
        SelectionCase{"contacts_keep_the_space", WebNavSection::contacts, u"!space:x"_s, WebNavSection::contacts, true,
                      false},
        SelectionCase{"profile", WebNavSection::profile, std::nullopt, WebNavSection::profile, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RailTest, ButtonsReportTheirSectionAndSpace)
{
    services.spaceList = {{u"!space:x"_s, u"Dự án"_s}};
    RailInputs inputs;
    inputs.activeSpaceId = u"!space:x"_s;
    make(inputs);
    QTest::mouseClick(item(WebNavSection::allChats), Qt::LeftButton);
    QTest::mouseClick(item(WebNavSection::contacts), Qt::LeftButton);
    QTest::mouseClick(space(u"!space:x"_s), Qt::LeftButton);
    QTest::mouseClick(rail->avatarButton(), Qt::LeftButton);
    EXPECT_EQ(spaceChoices, (QList<std::optional<QString>>{std::nullopt, u"!space:x"_s}));
    EXPECT_EQ(sections, (QList<WebNavSection>{WebNavSection::allChats, WebNavSection::contacts, WebNavSection::allChats,
                                              WebNavSection::profile}));

    // A right click on the avatar and the chip both open the switcher.
    QTest::mouseClick(rail->avatarButton(), Qt::RightButton);
    QTest::mouseClick(rail->switchChip(), Qt::LeftButton);
    EXPECT_EQ(services.switcherOpenedOver.size(), 2);
    EXPECT_EQ(rail->switchChip()->toolTip(), u"Chuyển đổi / Thêm tài khoản"_s);
    EXPECT_EQ(sections.size(), 4);
}

TEST_F(RailTest, WithoutASpaceCallbackASpaceOnlyShowsAllChats)
{
    services.spaceList = {{u"!space:x"_s, u"Dự án"_s}};
    make({}, false);
    QTest::mouseClick(space(u"!space:x"_s), Qt::LeftButton);
    QTest::mouseClick(item(WebNavSection::groups), Qt::LeftButton);
    EXPECT_EQ(sections, (QList<WebNavSection>{WebNavSection::allChats, WebNavSection::groups}));
}

TEST_F(RailTest, TheUserIsNamedByTheProfileOrElseByTheLocalPart)
{
    make();
    EXPECT_EQ(rail->displayName(), u"linh.tran"_s);
    EXPECT_EQ(rail->avatarButton()->toolTip(), u"linh.tran (Nhấn để chuyển tài khoản hoặc xem hồ sơ)"_s);
    services.profile = RailProfile{.displayName = u"Trần Linh"_s, .avatarUrl = std::nullopt};
    emit services.ownProfileChanged();
    ASSERT_TRUE(test::waitUntil([&] { return rail->displayName() == u"Trần Linh"_s; }, 2s));
    // A later load that brings nothing keeps the name.
    services.profile.reset();
    emit services.signedIn();
    QCoreApplication::processEvents();
    EXPECT_EQ(rail->displayName(), u"Trần Linh"_s);
}

TEST_F(RailTest, RailInBothThemes)
{
    services.spaceList = {{u"!space:x"_s, u"Kỹ thuật"_s}, {u"!b:x"_s, u"Bán hàng"_s}};
    services.children = {{u"!space:x"_s, {u"!child:x"_s}}};
    services.roomList = {room(u"!child:x"_s, Membership::join, false, 2), room(u"!dm:x"_s, Membership::join, true, 150),
                         room(u"!inv:x"_s, Membership::invite, false, 0)};
    feed.badges = {.unreadNotificationsCount = 0, .hasUnreadFeedContent = true};
    RailInputs inputs;
    inputs.activeSpaceId = u"!space:x"_s;
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        env.setThemeMode(mode);
        make(inputs);
        EXPECT_TRUE(WorkspaceEnvironment::screenshot(*rail, mode == ThemeMode::dark ? u"rail-dark"_s : u"rail-light"_s));
    }
}

// -- creating a space --

class CreateSpaceTest : public RailTest
{
protected:
    SpaceDetailsForm* openForm(bool isPublic)
    {
        CreateSpaceDialog* dialog = rail->showCreateSpaceDialog();
        QTest::mouseClick(isPublic ? dialog->publicCard() : dialog->privateCard(), Qt::LeftButton);
        QCoreApplication::processEvents();
        return rail->findChild<SpaceDetailsForm*>();
    }

    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus(Qt::OtherFocusReason);
        edit->insert(text);
    }
};

TEST_F(CreateSpaceTest, TheDialogLeadsToTheFormOrToDiscovery)
{
    make();
    QTest::mouseClick(rail->createSpaceButton(), Qt::LeftButton);
    auto* dialog = rail->findChild<CreateSpaceDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(rail->createSpaceButton()->toolTip(), u"Tạo không gian"_s);
    QTest::mouseClick(dialog->searchButton(), Qt::LeftButton);
    EXPECT_EQ(sections, QList<WebNavSection>{WebNavSection::discover});
    EXPECT_FALSE(dialog->isVisible());

    for (const bool isPublic : {true, false}) {
        SpaceDetailsForm* form = openForm(isPublic);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->titleLabel()->text(), isPublic ? u"Tạo không gian công khai"_s : u"Tạo không gian riêng tư"_s);
        EXPECT_EQ(form->nameEdit()->placeholderText(), u"Ví dụ: Đội ngũ Kỹ thuật, Dự án Vanu..."_s);
        QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        test::waitUntil([&] { return rail->findChild<SpaceDetailsForm*>() == nullptr; }, 2s);
    }
}

TEST_F(CreateSpaceTest, ABlankNameCreatesNothingAndASuccessSelectsTheSpace)
{
    make();
    SpaceDetailsForm* form = openForm(false);
    ASSERT_NE(form, nullptr);
    type(form->nameEdit(), u"   "_s);
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    EXPECT_TRUE(services.created.isEmpty());
    EXPECT_TRUE(form->isVisible());

    services.createdId = u"!new:x"_s;
    form->nameEdit()->clear();
    type(form->nameEdit(), u"  Đội Kỹ thuật "_s);
    type(form->topicEdit(), u" Hạ tầng "_s);
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    ASSERT_EQ(services.created.size(), 1);
    EXPECT_FALSE(services.created.front().isPublic);
    EXPECT_EQ(services.created.front().name, u"Đội Kỹ thuật"_s);
    EXPECT_EQ(services.created.front().topic, u"Hạ tầng"_s);
    ASSERT_TRUE(test::waitUntil([&] { return !sections.isEmpty(); }, 2s));
    EXPECT_EQ(spaceChoices, QList<std::optional<QString>>{u"!new:x"_s});
    EXPECT_EQ(sections, QList<WebNavSection>{WebNavSection::allChats});
}

TEST_F(CreateSpaceTest, AFailureKeepsTheFormAndItsInputAndSaysWhy)
{
    make();
    services.createFailure = u"M_FORBIDDEN: Không được phép"_s;
    SpaceDetailsForm* form = openForm(true);
    ASSERT_NE(form, nullptr);
    type(form->nameEdit(), u"Cộng đồng"_s);
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isCreating());
    EXPECT_TRUE(form->createButton()->isEnabled());
    EXPECT_EQ(form->nameEdit()->text(), u"Cộng đồng"_s);
    SnackBarOverlay* snack = SnackBarOverlay::current(window.get());
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), u"Lỗi tạo không gian: M_FORBIDDEN: Không được phép"_s);
    EXPECT_TRUE(spaceChoices.isEmpty());
    EXPECT_TRUE(sections.isEmpty());

    // Without a room service the form closes and nothing is chosen.
    services.createFailure.reset();
    services.createdId.reset();
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return rail->findChild<SpaceDetailsForm*>() == nullptr; }, 2s));
    EXPECT_TRUE(spaceChoices.isEmpty());
    EXPECT_TRUE(sections.isEmpty());
}

TEST_F(CreateSpaceTest, DialogsInBothThemes)
{
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        env.setThemeMode(mode);
        make();
        const QString suffix = mode == ThemeMode::dark ? u"-dark"_s : u"-light"_s;
        CreateSpaceDialog* dialog = rail->showCreateSpaceDialog();
        QCoreApplication::processEvents();
        EXPECT_TRUE(WorkspaceEnvironment::screenshot(*dialog, u"create-space-dialog"_s + suffix));
        QTest::mouseClick(dialog->publicCard(), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto* form = rail->findChild<SpaceDetailsForm*>();
        ASSERT_NE(form, nullptr);
        type(form->nameEdit(), u"Cộng đồng Vanu"_s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(WorkspaceEnvironment::screenshot(*form, u"space-details-form"_s + suffix));
        form->setCreating(true);
        EXPECT_TRUE(form->spinner()->isVisible());
        EXPECT_FALSE(form->cancelButton()->isEnabled());
        EXPECT_TRUE(WorkspaceEnvironment::screenshot(*form, u"space-details-form-creating"_s + suffix));
        form->setCreating(false);
        form->reject();
    }
}

} // namespace
} // namespace zv
