// The room header in both forms: the subtitle's rules, the buttons each form shows with their tooltips and
// badges, the buttons without a target shown disabled, and the shared tap of the avatar and title.
#include "features/chat_room/chat_room_header.h"

#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_avatar.h"
#include "tests/features/chat_room/chat_room_test_support.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using Button = ChatRoomHeader::Button;

const QDateTime kNow = QDateTime::fromString(u"2024-05-02T10:00:00Z"_s, Qt::ISODate);

RoomPresentation groupCounts(std::optional<int> members, std::optional<int> online, bool exact)
{
    RoomPresentation presentation;
    presentation.joinedMemberCount = members;
    presentation.onlineCount = online;
    presentation.onlineExact = exact;
    return presentation;
}

struct SubtitleCase
{
    const char* name;
    ChatHeaderFacts facts;
    const char* text;
    HeaderSubtitleTone tone;
};

ChatHeaderFacts direct(std::optional<PresencePresentation> presence, bool unavailable = false)
{
    ChatHeaderFacts facts;
    facts.title = u"Lan"_s;
    facts.presence = std::move(presence);
    facts.peerUnavailable = unavailable;
    facts.availability = unavailable ? PeerAvailabilityStatus::deactivated : PeerAvailabilityStatus::active;
    return facts;
}

ChatHeaderFacts group(RoomPresentation presentation)
{
    ChatHeaderFacts facts;
    facts.title = u"Nhóm dự án"_s;
    facts.isGroup = true;
    facts.presentation = presentation;
    return facts;
}

void PrintTo(const SubtitleCase& value, std::ostream* os)
{
    *os << value.name;
}

class HeaderSubtitleRules : public ::testing::TestWithParam<SubtitleCase> {};

TEST_P(HeaderSubtitleRules, FirstRuleThatAppliesWins)
{
    const HeaderSubtitle subtitle = headerSubtitle(GetParam().facts, kNow);
    EXPECT_EQ(subtitle.text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(subtitle.tone, GetParam().tone);
}

PresencePresentation presenceOf(PresenceKind kind, std::optional<QDateTime> lastActive = std::nullopt)
{
    PresencePresentation presence;
    presence.kind = kind;
    presence.lastActive = lastActive;
    return presence;
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderSubtitleRules, ::testing::Values(
    SubtitleCase{"GroupLoading", group(groupCounts(std::nullopt, std::nullopt, false)),
                 "Đang tải thông tin thành viên", HeaderSubtitleTone::mutedMedium},
    SubtitleCase{"GroupMembersOnly", group(groupCounts(12, std::nullopt, false)), "12 thành viên",
                 HeaderSubtitleTone::mutedMedium},
    SubtitleCase{"GroupExact", group(groupCounts(12, 3, true)), "3 trực tuyến · 12 thành viên",
                 HeaderSubtitleTone::mutedMedium},
    SubtitleCase{"GroupLowerBound", group(groupCounts(12, 3, false)), "Ít nhất 3 trực tuyến · 12 thành viên",
                 HeaderSubtitleTone::mutedMedium},
    // An unavailable peer wins over a presence that is still known.
    SubtitleCase{"Unavailable", direct(presenceOf(PresenceKind::online), true), "Không hoạt động",
                 HeaderSubtitleTone::unavailable},
    SubtitleCase{"NoPresence", direct(std::nullopt), "Không rõ trạng thái", HeaderSubtitleTone::muted},
    SubtitleCase{"Online", direct(presenceOf(PresenceKind::online)), "Trực tuyến", HeaderSubtitleTone::online},
    SubtitleCase{"Away", direct(presenceOf(PresenceKind::away)), "Đang vắng mặt", HeaderSubtitleTone::muted},
    SubtitleCase{"OfflineMinutes", direct(presenceOf(PresenceKind::offline, kNow.addSecs(-25 * 60))),
                 "Hoạt động 25 phút trước", HeaderSubtitleTone::muted}),
    [](const auto& info) { return std::string(info.param.name); });

class RoomHeader : public ::testing::Test
{
protected:
    test::WorkspaceEnvironment env;
};

TEST_F(RoomHeader, EachFormShowsItsButtonsAndDisablesThoseWithoutATarget)
{
    int pinned = 0;
    int threads = 0;
    ChatHeaderActions actions;
    actions.pinned = [&] { ++pinned; };
    actions.threads = [&] { ++threads; };
    actions.search = [] {};
    actions.roomInfo = [] {};
    ChatRoomHeader embedded(true, actions);
    embedded.setFacts(direct(std::nullopt), kNow);
    EXPECT_EQ(embedded.button(Button::back), nullptr);
    EXPECT_EQ(embedded.button(Button::menu), nullptr);
    for (Button shown : {Button::aiTools, Button::socialWall, Button::callHistory, Button::voiceCall,
                         Button::videoCall, Button::tasks}) {
        ASSERT_NE(embedded.button(shown), nullptr);
        EXPECT_FALSE(embedded.button(shown)->isEnabled()) << int(shown);
    }
    for (Button wired : {Button::pinned, Button::threads, Button::search, Button::roomInfo})
        EXPECT_TRUE(embedded.button(wired)->isEnabled()) << int(wired);
    QTest::mouseClick(embedded.button(Button::pinned), Qt::LeftButton);
    QTest::mouseClick(embedded.button(Button::threads), Qt::LeftButton);
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(threads, 1);
    EXPECT_EQ(embedded.button(Button::aiTools)->toolTip(), u"Trợ lý Vanu AI"_s);
    EXPECT_EQ(embedded.button(Button::socialWall)->toolTip(), u"Xem Trang Dadu vu cá nhân"_s);
    EXPECT_EQ(embedded.button(Button::tasks)->toolTip(), u"Nhiệm vụ & Lịch của phòng"_s);
    EXPECT_EQ(embedded.button(Button::search)->toolTip(), u"Tìm kiếm trong phòng"_s);
    EXPECT_EQ(embedded.button(Button::roomInfo)->toolTip(), u"Thông tin phòng & Thành viên"_s);

    ChatHeaderActions fullActions;
    int back = 0;
    fullActions.back = [&] { ++back; };
    fullActions.menu = [] {};
    ChatRoomHeader full(false, fullActions);
    full.setFacts(direct(std::nullopt), kNow);
    for (Button absent : {Button::aiTools, Button::socialWall, Button::callHistory, Button::tasks, Button::pinned,
                          Button::threads, Button::search, Button::roomInfo})
        EXPECT_EQ(full.button(absent), nullptr) << int(absent);
    EXPECT_TRUE(full.button(Button::menu)->isEnabled());
    EXPECT_EQ(full.button(Button::menu)->toolTip(), u"Tùy chọn & Thông tin phòng"_s);
    EXPECT_FALSE(full.button(Button::voiceCall)->isEnabled());
    QTest::mouseClick(full.button(Button::back), Qt::LeftButton);
    EXPECT_EQ(back, 1);
}

TEST_F(RoomHeader, UnreadThreadsBadgeTheThreadsButtonAndTheMenu)
{
    ChatHeaderFacts facts = group(groupCounts(4, std::nullopt, false));
    ChatRoomHeader embedded(true, {});
    ChatRoomHeader full(false, {});
    embedded.setFacts(facts, kNow);
    full.setFacts(facts, kNow);
    EXPECT_EQ(embedded.badgeCount(), 0);
    EXPECT_EQ(embedded.button(Button::threads)->toolTip(), u"Luồng trò chuyện (Threads)"_s);
    EXPECT_EQ(full.badgeCount(), 0);
    facts.unreadThreadCount = 3;
    embedded.setFacts(facts, kNow);
    full.setFacts(facts, kNow);
    EXPECT_EQ(embedded.badgeCount(), 3);
    EXPECT_EQ(embedded.button(Button::threads)->toolTip(), u"Luồng trò chuyện (3 mới)"_s);
    EXPECT_EQ(full.badgeCount(), 3);
}

TEST_F(RoomHeader, AnUnavailablePeerIsToldInRedWithItsBadgeAndNoPresenceDot)
{
    env.setThemeMode(ThemeMode::light);
    ChatRoomHeader header(true, {});
    header.setFacts(direct(presenceOf(PresenceKind::online), true), kNow);
    EXPECT_EQ(header.subtitleText(), u"Không hoạt động"_s);
    EXPECT_EQ(header.subtitleColor(), QColor(0xB9, 0x1C, 0x1C));
    env.setThemeMode(ThemeMode::dark);
    EXPECT_EQ(header.subtitleColor(), QColor(0xFE, 0xCA, 0xCA));
    EXPECT_TRUE(header.showsAvailabilityBadge());
    EXPECT_FALSE(header.avatar()->presenceDotColor().has_value());
    EXPECT_EQ(header.button(Button::voiceCall)->toolTip(), u"Không hoạt động"_s);
    EXPECT_EQ(header.button(Button::videoCall)->toolTip(), u"Không hoạt động"_s);

    header.setFacts(direct(presenceOf(PresenceKind::online)), kNow);
    EXPECT_EQ(header.subtitleColor(), QColor(0x10, 0xB9, 0x81));
    EXPECT_FALSE(header.showsAvailabilityBadge());
    EXPECT_TRUE(header.avatar()->presenceDotColor().has_value());
    EXPECT_EQ(header.button(Button::voiceCall)->toolTip(), u"Gọi thoại"_s);
    EXPECT_EQ(header.button(Button::videoCall)->toolTip(), u"Gọi video"_s);
}

TEST_F(RoomHeader, GroupsSelfChatsAndDirectChatsShowTheirOwnButtons)
{
    ChatRoomHeader header(true, {});
    ChatHeaderFacts facts = group(groupCounts(5, std::nullopt, false));
    facts.isEncrypted = true;
    header.setFacts(facts, kNow);
    EXPECT_TRUE(header.showsLock());
    EXPECT_TRUE(header.button(Button::callHistory)->isHidden());
    EXPECT_FALSE(header.button(Button::socialWall)->isHidden());
    EXPECT_EQ(header.button(Button::socialWall)->toolTip(), u"Dadu vu & Tường nhóm"_s);

    ChatHeaderFacts self = direct(std::nullopt);
    self.isSelfChat = true;
    header.setFacts(self, kNow);
    EXPECT_FALSE(header.showsLock());
    EXPECT_TRUE(header.button(Button::socialWall)->isHidden());
    EXPECT_FALSE(header.button(Button::callHistory)->isHidden());
    EXPECT_EQ(header.subtitleText(), u"Không rõ trạng thái"_s);
}

// Beside the workspace's right pane the conversation is about 470 px wide: the nine icon buttons narrow so that
// the room's name keeps its room; a wide conversation gives them their full 40 px.
TEST_F(RoomHeader, ANarrowConversationNarrowsTheButtonsBeforeTheTitle)
{
    ChatRoomHeader header(true, {});
    header.setFacts(group(groupCounts(5, std::nullopt, false)), kNow);
    auto* title = header.findChild<QWidget*>(u"chat_header_title"_s);
    for (const int width : {470, 900}) {
        header.resize(width, 64);
        header.show();
        QCoreApplication::processEvents();
        const int buttonWidth = header.button(Button::threads)->width();
        if (width == 470) {
            EXPECT_GE(title->width(), 100) << width;
            EXPECT_LT(buttonWidth, 40);
            EXPECT_GE(buttonWidth, 30);
        } else {
            EXPECT_EQ(buttonWidth, 40);
        }
        EXPECT_LE(header.button(Button::roomInfo)->geometry().right(), width) << width;
    }
}

// In a small window with the right pane open the conversation is about 420 px wide: thirty-pixel buttons leave
// a room's name a few letters, so the least used buttons move into the "Thêm" menu, which runs them as before.
TEST_F(RoomHeader, ANarrowHeaderMovesItsLeastUsedButtonsIntoAMenu)
{
    int walls = 0;
    ChatHeaderActions actions;
    actions.socialWall = [&] { ++walls; };
    actions.roomInfo = [] {};
    ChatRoomHeader header(true, actions);
    ChatHeaderFacts facts = group(groupCounts(5, std::nullopt, false));
    facts.title = u"Dự án Logistics miền Bắc"_s;
    header.setFacts(facts, kNow);
    auto* title = header.findChild<QWidget*>(u"chat_header_title"_s);
    const int titleNeeds = QFontMetrics(title->font()).horizontalAdvance(facts.title);

    header.resize(900, 64);
    header.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(header.overflowButton()->isVisible());
    EXPECT_TRUE(header.foldedButtons().isEmpty());

    header.resize(420, 64);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(header.overflowButton()->isVisible());
    ASSERT_FALSE(header.foldedButtons().isEmpty());
    EXPECT_EQ(header.foldedButtons().front(), Button::socialWall);
    EXPECT_FALSE(header.button(Button::socialWall)->isVisible());
    for (Button kept : {Button::voiceCall, Button::videoCall, Button::threads, Button::search, Button::roomInfo})
        EXPECT_TRUE(header.button(kept)->isVisible()) << int(kept);
    EXPECT_GE(title->width(), std::min(titleNeeds, 150));
    EXPECT_LE(header.overflowButton()->geometry().right(), 420);

    QTest::mouseClick(header.overflowButton(), Qt::LeftButton);
    QPointer<QMenu> menu = header.findChild<QMenu*>(u"chat_header_more_menu"_s);
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), u"Dadu vu & Tường nhóm"_s);
    menu->actions().front()->trigger();
    EXPECT_EQ(walls, 1);
    menu->close();

    // Wide again: every button is back in the bar.
    header.resize(900, 64);
    QCoreApplication::processEvents();
    EXPECT_FALSE(header.overflowButton()->isVisible());
    EXPECT_TRUE(header.button(Button::socialWall)->isVisible());
}

TEST_F(RoomHeader, TheAvatarAndTheTitleShareOneTap)
{
    int taps = 0;
    ChatHeaderActions actions;
    actions.titleTapped = [&] { ++taps; };
    ChatRoomHeader header(false, actions);
    header.resize(420, 64);
    header.setFacts(direct(std::nullopt), kNow);
    header.show();
    QTest::mouseClick(header.avatar(), Qt::LeftButton);
    QTest::mouseClick(header.findChild<QWidget*>(u"chat_header_title"_s), Qt::LeftButton);
    QTest::mouseClick(header.button(Button::voiceCall), Qt::LeftButton);
    EXPECT_EQ(taps, 2);
}

} // namespace
} // namespace zv
