// The words a user meets where the app states a fact: an invitation on every surface that shows it, a task's
// deadline around midnight, a file's size in the timeline and the send sheet, a group's online count, and
// Qt's own dialog texts in the chosen language.
#include "tests/app/app_test_support.h"
#include "core/l10n/l10n_providers.h"
#include "core/l10n/qt_translations.h"
#include "core/matrix/matrix_task.h"
#include "core/matrix/providers/room_presentation.h"
#include "core/matrix/rooms/notification_texts.h"
#include "core/matrix/rooms/room_texts.h"
#include "features/chat_room/bubbles/message_bubble_rules.h"
#include "features/chat_room/composer_surface/chat_composer_footer.h"
#include "features/chat_room/stranger_safety_banner.h"
#include "features/media_send/media_preview_item.h"
#include "features/room_list/room_tile.h"
#include "features/workspace_rooms/web_room_row_delegate.h"
#include "platform/matrix/model/room_list.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// ---- invitations ----

struct InviteCase
{
    const char* name;
    bool direct;
    const char* inviterName; // "" when the inviter has no display name
    const char* roomName;    // "" when the room has no name
    const char* roomListLine;
    const char* bannerTitle;
    const char* footer;
    const char* notificationTitle;
    const char* notificationBody;
    const char* inviterTimeline; // the invitation as the inviter's own timeline tells it
};

void PrintTo(const InviteCase& c, std::ostream* os)
{
    *os << c.name;
}

nlohmann::json stateEvent(const char* type, const std::string& stateKey, nlohmann::json content,
    const std::string& sender)
{
    return {{"type", type}, {"state_key", stateKey}, {"sender", sender}, {"content", std::move(content)},
        {"event_id", "$" + stateKey + type}, {"origin_server_ts", 1000}};
}

class InvitationWording : public ::testing::TestWithParam<InviteCase>
{
protected:
    // The room as the invited account's sync leaves it: the invite's stripped state only.
    std::shared_ptr<matrix::Room> invitedRoom()
    {
        const InviteCase& c = GetParam();
        auto room = list_.getOrCreate(u"!r:x"_s);
        room->setMembership(matrix::Membership::Invite);
        nlohmann::json own{{"membership", "invite"}};
        if (c.direct)
            own["is_direct"] = true;
        nlohmann::json inviter{{"membership", "join"}};
        if (*c.inviterName)
            inviter["displayname"] = c.inviterName;
        std::vector<matrix::Event> state{matrix::Event(stateEvent("m.room.member", "@lan:x", inviter, "@lan:x")),
            matrix::Event(stateEvent("m.room.member", "@me:x", own, "@lan:x"))};
        if (*c.roomName)
            state.emplace_back(stateEvent("m.room.name", "", {{"name", c.roomName}}, "@lan:x"));
        room->setInviteState(std::move(state));
        return room;
    }

    matrix::RoomList list_{u"@me:x"_s};
};

TEST_P(InvitationWording, EverySurfaceTellsTheKindAndWhoInvites)
{
    const InviteCase& c = GetParam();
    const auto room = invitedRoom();
    ASSERT_EQ(room->isDirectInvite(), c.direct);
    const bool direct = room->isDirectInvite();

    const QString inviterName = invitationInviterName(room.get(), room->inviter());
    const QString roomName = invitationRoomName(room.get(), direct, inviterName);
    const NotificationText notification = invitationNotification(direct, inviterName, roomName);
    EXPECT_EQ(notification.title, QString::fromUtf8(c.notificationTitle));
    EXPECT_EQ(notification.body, QString::fromUtf8(c.notificationBody));

    RoomInfo row;
    row.roomId = room->id();
    row.membership = matrix::Membership::Invite;
    row.isDirect = direct;
    const QDateTime now(QDate(2026, 3, 5), QTime(10, 0));
    EXPECT_EQ(WebRoomRowLook::of(row, now, nullptr).secondLine, QString::fromUtf8(c.roomListLine));
    EXPECT_EQ(RoomTile::derive(row, roomName, now).previewText, QString::fromUtf8(c.roomListLine));

    const InvitationTexts banner = InvitationTexts::of(!direct, roomName, L10n::Language::vi);
    EXPECT_EQ(banner.title, QString::fromUtf8(c.bannerTitle));
    EXPECT_EQ(ChatComposerFooter::invitationHintFor(banner.accept, banner.decline), QString::fromUtf8(c.footer));

    // The inviter's side of the same invitation: the member event it sent.
    nlohmann::json content{{"membership", "invite"}, {"displayname", "Bình"}};
    if (c.direct)
        content["is_direct"] = true;
    matrix::RoomList inviterList(u"@me:x"_s);
    const auto inviterRoom = inviterList.getOrCreate(u"!r:x"_s);
    const matrix::Event sent(stateEvent("m.room.member", "@binh:x", content, "@me:x"));
    EXPECT_EQ(formatMembershipChange(sent, nullptr, {inviterRoom.get(), nullptr}),
        QString::fromUtf8(c.inviterTimeline));
}

INSTANTIATE_TEST_SUITE_P(Table, InvitationWording,
    ::testing::Values(
        InviteCase{"directNamedInviter", true, "Lan Phạm", "", "Đã gửi lời mời trò chuyện",
            "Lan Phạm muốn bắt đầu cuộc trò chuyện với bạn",
            "Vui lòng chọn \"Đồng ý kết nối\" hoặc \"Từ chối & Xóa\" ở trên để bắt đầu trò chuyện.",
            "Lời mời kết nối mới", "👋 Lan Phạm đã gửi lời mời kết nối trò chuyện với bạn.",
            "Bạn đã mời Bình trò chuyện"},
        InviteCase{"directInviterWithoutName", true, "", "", "Đã gửi lời mời trò chuyện",
            "Lan muốn bắt đầu cuộc trò chuyện với bạn",
            "Vui lòng chọn \"Đồng ý kết nối\" hoặc \"Từ chối & Xóa\" ở trên để bắt đầu trò chuyện.",
            "Lời mời kết nối mới", "👋 lan đã gửi lời mời kết nối trò chuyện với bạn.", "Bạn đã mời Bình trò chuyện"},
        InviteCase{"groupNamedInviter", false, "Lan Phạm", "Nhóm kế toán", "Đã mời bạn tham gia nhóm",
            "Bạn được mời tham gia nhóm \"Nhóm kế toán\"",
            "Vui lòng chọn \"Tham gia nhóm\" hoặc \"Từ chối\" ở trên để bắt đầu trò chuyện.", "Lời mời tham gia nhóm",
            "👥 Lan Phạm đã mời bạn tham gia nhóm \"Nhóm kế toán\".", "Bạn đã mời Bình vào nhóm"},
        InviteCase{"groupInviterWithoutName", false, "", "Nhóm kế toán", "Đã mời bạn tham gia nhóm",
            "Bạn được mời tham gia nhóm \"Nhóm kế toán\"",
            "Vui lòng chọn \"Tham gia nhóm\" hoặc \"Từ chối\" ở trên để bắt đầu trò chuyện.", "Lời mời tham gia nhóm",
            "👥 lan đã mời bạn tham gia nhóm \"Nhóm kế toán\".", "Bạn đã mời Bình vào nhóm"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- deadlines around midnight ----

struct MidnightCase
{
    const char* name;
    QDateTime now;
    QDateTime due;
    const char* text;
};

void PrintTo(const MidnightCase& c, std::ostream* os)
{
    *os << c.name;
}

QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

class DeadlineAroundMidnight : public ::testing::TestWithParam<MidnightCase>
{
};

TEST_P(DeadlineAroundMidnight, CountsCalendarDays)
{
    MatrixTask task;
    task.title = u"Nộp báo cáo"_s;
    task.dueDate = GetParam().due;
    EXPECT_EQ(task.deadlineFormatted(GetParam().now), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, DeadlineAroundMidnight,
    ::testing::Values(MidnightCase{"tomorrowMorning", at(5, 10), at(6, 9), "Ngày mai lúc 09:00"},
        MidnightCase{"justAfterMidnight", at(5, 23, 30), at(6, 0, 30), "Ngày mai lúc 00:30"},
        MidnightCase{"beforeMidnight", at(5, 23, 30), at(5, 23, 59), "Hôm nay lúc 23:59"},
        MidnightCase{"dayAfterTomorrowEarly", at(5, 23, 30), at(7, 1), "2 ngày nữa (01:00 07/03)"},
        MidnightCase{"lateTonightFromJustAfterMidnight", at(6, 0, 5), at(6, 23, 55), "Hôm nay lúc 23:55"},
        MidnightCase{"tomorrowFromJustAfterMidnight", at(6, 0, 5), at(7, 9), "Ngày mai lúc 09:00"},
        MidnightCase{"aWeekOfDays", at(5, 23, 30), at(12, 0, 30), "00:30 12/03/2026"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- file sizes ----

struct SizeCase
{
    qint64 bytes;
    const char* text;
};

class FileSizeWording : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(FileSizeWording, TheTimelineAndTheSendSheetAgree)
{
    const QString expected = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(MessageBubbleRules::fileSizeText(GetParam().bytes), std::optional<QString>(expected));
    EXPECT_EQ(MediaPreviewItem::formattedSizeOf(GetParam().bytes), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FileSizeWording,
    ::testing::Values(SizeCase{0, "0 B"}, SizeCase{25, "25 B"}, SizeCase{1023, "1023 B"}, SizeCase{1024, "1.0 KB"},
        SizeCase{1536 * 1024, "1.50 MB"}));

// ---- the online count of a group ----

struct OnlineCountCase
{
    const char* name;
    int joinedInRoom;
    const char* subtitle;
};

void PrintTo(const OnlineCountCase& c, std::ostream* os)
{
    *os << c.name;
}

class OnlineCountWording : public ::testing::TestWithParam<OnlineCountCase>
{
};

// The member list is still loading: the snapshot holds the two members the sync brought, both online.
TEST_P(OnlineCountWording, IsALowerBoundOnlyWhileMembersAreMissing)
{
    const RoomMembersSnapshot partial{{u"@a:x"_s, u"@b:x"_s}, 2, false};
    const RoomOnlineAggregate online = aggregateRoomOnline(partial, GetParam().joinedInRoom,
        [](const QString&) -> std::optional<PresencePresentation> { return PresencePresentation::online(); });
    RoomInfo room;
    room.roomId = u"!g:x"_s;
    room.explicitRoomName = u"Nhóm dự án"_s;
    room.memberCount = GetParam().joinedInRoom;
    const RoomPresentation presentation =
        RoomPresentation::fromRoomInfo(room, partial.complete, online.exact, partial.joinedCount, online.onlineCount);
    EXPECT_EQ(presentation.mobileSubtitle(), QString::fromUtf8(GetParam().subtitle));
}

INSTANTIATE_TEST_SUITE_P(Table, OnlineCountWording,
    ::testing::Values(OnlineCountCase{"everyMemberKnown", 2, "2 trực tuyến · 2 thành viên"},
        OnlineCountCase{"membersMissing", 3, "Ít nhất 2 trực tuyến · 3 thành viên"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Qt's own texts ----

struct QtTextCase
{
    const char* code;
    const char* cancel;
    const char* yes;
};

class QtTextsFollowTheLanguage : public test::AppShellTest, public ::testing::WithParamInterface<QtTextCase>
{
protected:
    static QString standardButtonText(QDialogButtonBox::StandardButton which)
    {
        QDialogButtonBox box(which);
        return box.button(which)->text();
    }
};

TEST_P(QtTextsFollowTheLanguage, ADialogsStandardButtonsReadInIt)
{
    providers().read(localeProvider).setLocale(QString::fromUtf8(GetParam().code));
    {
        QtTranslations texts(providers());
        EXPECT_EQ(standardButtonText(QDialogButtonBox::Cancel), QString::fromUtf8(GetParam().cancel));
        EXPECT_EQ(standardButtonText(QDialogButtonBox::Yes), QString::fromUtf8(GetParam().yes));
    }
    // Gone with its owner: the next case starts from Qt's English.
    EXPECT_EQ(standardButtonText(QDialogButtonBox::Cancel), u"Cancel"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, QtTextsFollowTheLanguage,
    ::testing::Values(QtTextCase{"vi", "Hủy", "&Có"}, QtTextCase{"zh", "取消", "是(&Y)"},
        QtTextCase{"en", "Cancel", "&Yes"}, QtTextCase{"km", "Cancel", "&Yes"}),
    [](const auto& info) { return std::string(info.param.code); });

class QtTextsOnALanguageChange : public test::AppShellTest
{
};

TEST_F(QtTextsOnALanguageChange, AreReplacedByTheNewLanguagesOnes)
{
    providers().read(localeProvider).setLocale(u"vi"_s);
    QtTranslations texts(providers());
    EXPECT_EQ(texts.installedLanguage(), u"vi"_s);
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), u"Hủy"_s);

    providers().read(localeProvider).setLocale(u"zh"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(texts.installedLanguage(), u"zh"_s);
    EXPECT_EQ(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text(), u"取消"_s);

    providers().read(localeProvider).setLocale(u"en"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(texts.installedLanguage().isEmpty());
    EXPECT_EQ(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text(), u"Cancel"_s);
}

} // namespace
} // namespace zv
