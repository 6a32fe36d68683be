// The rules of the follow-up views: reminder presets and times, the select-and-copy text, forward search,
// event details, permalinks and the quick-message template list.
#include "core/storage/quick_message_templates.h"
#include "features/chat_room/followups/followup_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

QStringList presetLabels(const QDateTime& at)
{
    QStringList labels;
    for (const ReminderPreset& preset : FollowupRules::reminderPresets(at))
        labels << preset.label;
    return labels;
}

TEST(ReminderPresets, ThisEveningOnlyWhile17IsAhead)
{
    const QDate day(2026, 12, 17);
    EXPECT_EQ(presetLabels(QDateTime(day, QTime(16, 59))),
        (QStringList{u"Sau 15 phút"_s, u"Sau 1 giờ"_s, u"Chiều nay lúc 17:00"_s, u"Sáng mai lúc 09:00"_s}));
    EXPECT_EQ(presetLabels(QDateTime(day, QTime(17, 0))),
        (QStringList{u"Sau 15 phút"_s, u"Sau 1 giờ"_s, u"Sáng mai lúc 09:00"_s}));
    EXPECT_EQ(presetLabels(QDateTime(day, QTime(23, 30))).size(), 3);
}

TEST(ReminderPresets, TimesFromTheOpeningDayAndTheTap)
{
    using Kind = ReminderPreset::Kind;
    const QDateTime opened(QDate(2026, 1, 31), QTime(16, 59));
    const QDateTime tapped(QDate(2026, 1, 31), QTime(17, 2, 30));
    EXPECT_EQ(FollowupRules::reminderTime(Kind::in15Minutes, opened, tapped), tapped.addSecs(900));
    EXPECT_EQ(FollowupRules::reminderTime(Kind::in1Hour, opened, tapped), tapped.addSecs(3600));
    EXPECT_EQ(FollowupRules::reminderTime(Kind::thisEvening, opened, tapped), QDateTime(QDate(2026, 1, 31), QTime(17, 0)));
    EXPECT_EQ(FollowupRules::reminderTime(Kind::tomorrowMorning, opened, tapped),
        QDateTime(QDate(2026, 2, 1), QTime(9, 0)));
    EXPECT_EQ(FollowupRules::reminderTime(Kind::tomorrowMorning, QDateTime(QDate(2026, 12, 31), QTime(8, 0)), tapped),
        QDateTime(QDate(2027, 1, 1), QTime(9, 0)));
}

TEST(ReminderPresets, CustomTimeMustLieAhead)
{
    const QDateTime now(QDate(2026, 12, 17), QTime(14, 30, 20));
    EXPECT_FALSE(FollowupRules::customReminderTime(now.date(), QTime(14, 0), now));
    EXPECT_FALSE(FollowupRules::customReminderTime(now.date(), QTime(14, 30), now));
    EXPECT_EQ(FollowupRules::customReminderTime(now.date(), QTime(14, 31, 59), now),
        QDateTime(now.date(), QTime(14, 31)));
    EXPECT_EQ(FollowupRules::reminderConfirmation(QDateTime(now.date(), QTime(9, 5)), true),
        u"⏰ Đã đặt nhắc hẹn tin nhắn lúc 09:05 17/12/2026"_s);
    EXPECT_EQ(FollowupRules::reminderConfirmation(QDateTime(now.date(), QTime(9, 5)), false),
        u"⏰ Đã đặt nhắc hẹn tin nhắn lúc 09:05 17/12/2026 (chỉ trên thiết bị này)"_s);
}

struct CleanCase
{
    const char* name;
    const char* body;
    const char* text;
};

class SelectableText : public ::testing::TestWithParam<CleanCase> {};

TEST_P(SelectableText, KeepsOnlyTheReadableText)
{
    EXPECT_EQ(FollowupRules::selectableText(QString::fromUtf8(GetParam().body)), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, SelectableText, ::testing::Values(
    CleanCase{"Plain", "  xin chào  ", "xin chào"},
    CleanCase{"TagsOnly", " <b></b> <br/> ", ""},
    CleanCase{"Ampersand", "Tom &amp; Jerry", "Tom & Jerry"},
    CleanCase{"Html", "<p>Họp <b>3 giờ</b></p>", "Họp 3 giờ"},
    CleanCase{"ReplyFallback", "> <@a:s> câu hỏi\n\ncâu trả lời", "câu trả lời"},
    CleanCase{"MxReply", "<mx-reply><blockquote>cũ</blockquote></mx-reply>mới", "mới"}),
    [](const auto& info) { return std::string(info.param.name); });

RoomInfo room(const QString& id, const QString& name)
{
    RoomInfo info;
    info.roomId = id;
    info.name = name;
    return info;
}

TEST(ForwardSearch, FoldsCaseAndAccents)
{
    const std::vector<RoomInfo> rooms{room(u"!a"_s, u"Phòng Kỹ Thuật"_s), room(u"!b"_s, u"Gia đình"_s),
        room(u"!c"_s, u"Đội bóng"_s)};
    const auto ids = [](const std::vector<RoomInfo>& list) {
        QStringList out;
        for (const RoomInfo& r : list)
            out << r.roomId;
        return out;
    };
    EXPECT_EQ(ids(FollowupRules::filterForwardTargets(rooms, u"ky thuat"_s)), QStringList{u"!a"_s});
    EXPECT_EQ(ids(FollowupRules::filterForwardTargets(rooms, u"DOI"_s)), QStringList{u"!c"_s});
    EXPECT_EQ(ids(FollowupRules::filterForwardTargets(rooms, u"   "_s)), (QStringList{u"!a"_s, u"!b"_s, u"!c"_s}));
    EXPECT_TRUE(FollowupRules::filterForwardTargets(rooms, u"xyz"_s).empty());
}

TEST(EventDetails, NamesIdSenderTimeAndKind)
{
    TimelineMessage m;
    m.eventId = u"$e:s"_s;
    m.senderName = u"Lan"_s;
    m.senderId = u"@lan:s"_s;
    m.timestamp = QDateTime(QDate(2026, 12, 17), QTime(9, 5, 7, 42));
    m.type = MessageType::image;
    EXPECT_EQ(FollowupRules::eventDetailLines(m), (QStringList{u"Event ID: $e:s"_s, u"Sender: Lan (@lan:s)"_s,
        u"Thời gian: 2026-12-17T09:05:07.042"_s, u"Loại: MessageType.image"_s}));
}

TEST(Permalink, EncodesIdsAsPathSegmentsKeepingMatrixSigils)
{
    EXPECT_EQ(FollowupRules::permalink(u"matrix.to"_s, u"!r:s"_s, u"$e"_s), u"https://matrix.to/#/!r:s/$e"_s);
    EXPECT_EQ(FollowupRules::permalink(u"matrix.to"_s, u"!r/x:s"_s, u"$a/b?c#d"_s),
        u"https://matrix.to/#/!r%2Fx:s/$a%2Fb%3Fc%23d"_s);
    EXPECT_EQ(FollowupRules::permalink(u"links.example"_s, u"!r:s"_s, u"@u:s"_s),
        u"https://links.example/#/!r:s/@u:s"_s);
}

TEST(QuickTemplates, NewestFirstWithoutRepeatsAtMost50)
{
    QStringList list = QuickMessageTemplates::withTemplate({}, u" a "_s);
    list = QuickMessageTemplates::withTemplate(list, u"b"_s);
    list = QuickMessageTemplates::withTemplate(list, u"a"_s);
    EXPECT_EQ(list, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(QuickMessageTemplates::withTemplate(list, u"   "_s), list);
    for (int i = 0; i < 60; ++i)
        list = QuickMessageTemplates::withTemplate(list, QString::number(i));
    EXPECT_EQ(list.size(), 50);
    EXPECT_EQ(list.first(), u"59"_s);
}

} // namespace
} // namespace zv::test
