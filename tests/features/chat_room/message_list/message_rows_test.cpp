// Which messages the room shows, and the separators and grouping flags drawn around them, over one timeline
// fixture in two time zones (one of them across the spring clock change).
#include "features/chat_room/message_list/chat_message_rows.h"
#include "features/chat_room/message_list/room_timeline_visibility.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// Sets the process time zone for one test and restores the previous one.
class LocalZone
{
public:
    explicit LocalZone(const char* zone) : previous_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (previous_.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous_);
        tzset();
    }

private:
    QByteArray previous_;
};

// A local wall-clock time of the zone in force.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

TimelineMessage message(const QString& id, const QString& sender, const QDateTime& at, const QString& body = u"xin chào"_s)
{
    TimelineMessage m;
    m.id = id;
    m.eventId = id;
    m.senderId = sender;
    m.senderName = sender.mid(1, sender.indexOf(u':') - 1);
    m.body = body;
    m.timestamp = at;
    return m;
}

TimelineMessage notice(const QString& id, const QDateTime& at, SystemNoticeKind kind, const QString& body)
{
    TimelineMessage m = message(id, u"@system:hs"_s, at, body);
    m.isSystemNotice = true;
    m.systemNoticeKind = kind;
    m.type = MessageType::notice;
    return m;
}

std::vector<ChatListRow> rowsOf(const std::vector<TimelineMessage>& visible, const QDate& today,
    L10n::Language language = L10n::Language::vi, bool twelveHour = false)
{
    std::vector<const TimelineMessage*> pointers;
    for (const auto& m : visible)
        pointers.push_back(&m);
    ChatMessageRows::Inputs inputs;
    inputs.visible = &pointers;
    inputs.today = today;
    inputs.language = language;
    inputs.twelveHour = twelveHour;
    return ChatMessageRows::build(inputs);
}

const ChatListRow& rowFor(const std::vector<ChatListRow>& rows, const QString& key)
{
    for (const auto& row : rows) {
        if (row.key == key)
            return row;
    }
    throw std::runtime_error("no row " + key.toStdString());
}

QStringList idsOf(const std::vector<TimelineMessage>& messages)
{
    QStringList ids;
    for (const auto& m : messages)
        ids.append(m.eventId);
    return ids;
}

// One afternoon and the night before it in Ho Chi Minh City (no clock changes), newest first, as the room
// service hands it over. Minutes and seconds sit on the thresholds the list judges by.
std::vector<TimelineMessage> saigonTimeline()
{
    std::vector<TimelineMessage> t;
    t.push_back(message(u"$m10"_s, u"@lan:hs"_s, local(2024, 3, 5, 14, 45)));
    // 5:00 after m8: not grouped.
    t.push_back(message(u"$m9"_s, u"@lan:hs"_s, local(2024, 3, 5, 14, 40)));
    // 4:59 after m7: grouped, other minute.
    t.push_back(message(u"$m8"_s, u"@lan:hs"_s, local(2024, 3, 5, 14, 35)));
    t.push_back(message(u"$m7"_s, u"@lan:hs"_s, local(2024, 3, 5, 14, 30, 1)));
    // A thread reply, a poll vote in both forms, an empty notice: never shown.
    TimelineMessage reply = message(u"$reply"_s, u"@minh:hs"_s, local(2024, 3, 5, 14, 20));
    reply.threadRootId = u"$m5"_s;
    t.push_back(reply);
    t.push_back(message(u"$vote1"_s, u"@minh:hs"_s, local(2024, 3, 5, 14, 19), u"[POLL_VOTE]:$poll:1"_s));
    t.push_back(message(u"$vote2"_s, u"@minh:hs"_s, local(2024, 3, 5, 14, 18),
        u"{\"type\":\"poll_vote\",\"option\":2}"_s));
    t.push_back(notice(u"$blank"_s, local(2024, 3, 5, 14, 17), SystemNoticeKind::other, u"   "_s));
    // 30:00 after m5: a session-time separator.
    t.push_back(message(u"$m6"_s, u"@lan:hs"_s, local(2024, 3, 5, 14, 5)));
    // 29:59 after m4, same sender: no separator, and not grouped (5 minutes or more).
    t.push_back(message(u"$m5"_s, u"@lan:hs"_s, local(2024, 3, 5, 13, 35)));
    t.push_back(message(u"$m4"_s, u"@lan:hs"_s, local(2024, 3, 5, 13, 5, 1)));
    // A notice and an undecryptable message between messages of one sender a minute apart: never grouped.
    t.push_back(notice(u"$join"_s, local(2024, 3, 5, 13, 4), SystemNoticeKind::joinLeave, u"Minh đã tham gia"_s));
    TimelineMessage locked = message(u"$enc"_s, u"@lan:hs"_s, local(2024, 3, 5, 13, 3));
    locked.type = MessageType::encrypted;
    t.push_back(locked);
    t.push_back(message(u"$m3"_s, u"@lan:hs"_s, local(2024, 3, 5, 13, 2)));
    // Either side of midnight, one minute apart: a date separator, not a session separator, no grouping.
    t.push_back(message(u"$m2"_s, u"@lan:hs"_s, local(2024, 3, 5, 0, 0, 30)));
    t.push_back(message(u"$m1"_s, u"@lan:hs"_s, local(2024, 3, 4, 23, 59, 40)));
    t.push_back(message(u"$hidden"_s, u"@minh:hs"_s, local(2024, 3, 4, 23, 0)));
    t.push_back(message(u"$m0"_s, u"@minh:hs"_s, local(2024, 2, 1, 14, 5)));
    t.push_back(message(u"$old"_s, u"@minh:hs"_s, local(2023, 12, 31, 9, 0)));
    return t;
}

TEST(MessageRows, SaigonTimelineThroughVisibilitySeparatorsAndGrouping)
{
    LocalZone zone("Asia/Ho_Chi_Minh");
    const auto timeline = saigonTimeline();
    const auto visible = RoomTimelineVisibility::visibleMessages({u"$hidden"_s}, false, timeline, 0);
    EXPECT_EQ(idsOf(visible),
        QStringList({u"$m10"_s, u"$m9"_s, u"$m8"_s, u"$m7"_s, u"$m6"_s, u"$m5"_s, u"$m4"_s, u"$join"_s, u"$enc"_s,
            u"$m3"_s, u"$m2"_s, u"$m1"_s, u"$m0"_s, u"$old"_s}));

    const QDate today(2024, 3, 5);
    const auto rows = rowsOf(visible, today);
    ASSERT_EQ(rows.size(), visible.size() + 1);
    EXPECT_EQ(rows.back().kind, ChatListRow::Kind::olderHistory);

    struct Expect
    {
        const char* id;
        const char* separator;
        bool first;
        bool last;
        bool sameMinute;
    };
    const Expect expected[] = {
        {"$m10", "", true, true, false},
        {"$m9", "", true, true, false},
        {"$m8", "", false, true, false},
        {"$m7", "", true, false, false},
        {"$m6", "14:05 • Hôm nay", true, true, false},
        {"$m5", "", true, true, false},
        {"$m4", "", true, true, false},
        {"$join", "", true, true, false},
        {"$enc", "", true, true, false},
        {"$m3", "13:02 • Hôm nay", true, true, false},
        {"$m2", "Hôm nay, 05/03", true, true, false},
        {"$m1", "Hôm qua, 04/03", true, true, false},
        {"$m0", "", true, true, false},
        {"$old", "", true, true, false},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const ChatListRow& row = rowFor(rows, QString::fromLatin1(e.id));
        if (QByteArray(e.id) != "$m0" && QByteArray(e.id) != "$old")
            EXPECT_EQ(row.separator, QString::fromUtf8(e.separator));
        EXPECT_EQ(row.bubble->firstInGroup, e.first);
        EXPECT_EQ(row.bubble->lastInGroup, e.last);
        EXPECT_EQ(row.bubble->sameMinuteAsNext, e.sameMinute);
    }
    // Other days of this year carry the weekday and the short date; other years the long date; the oldest
    // loaded message always opens with a date separator.
    EXPECT_TRUE(rowFor(rows, u"$m0"_s).separator.endsWith(u", 01/02"_s));
    EXPECT_TRUE(rowFor(rows, u"$m0"_s).separatorIsDate);
    EXPECT_TRUE(rowFor(rows, u"$old"_s).separator.endsWith(u", 31/12/2023"_s));
    EXPECT_FALSE(rowFor(rows, u"$m6"_s).separatorIsDate);
}

TEST(MessageRows, GroupsASenderWithinOneMinuteAndMarksTheSharedMinute)
{
    LocalZone zone("Asia/Ho_Chi_Minh");
    const std::vector<TimelineMessage> visible = {
        message(u"$c"_s, u"@lan:hs"_s, local(2024, 3, 5, 9, 1, 10)),
        message(u"$b"_s, u"@lan:hs"_s, local(2024, 3, 5, 9, 0, 50)),
        message(u"$a"_s, u"@lan:hs"_s, local(2024, 3, 5, 9, 0, 5)),
    };
    const auto rows = rowsOf(visible, QDate(2024, 3, 5));
    EXPECT_TRUE(rows[2].bubble->firstInGroup);
    EXPECT_FALSE(rows[2].bubble->lastInGroup);
    EXPECT_TRUE(rows[2].bubble->sameMinuteAsNext);
    EXPECT_FALSE(rows[1].bubble->firstInGroup);
    EXPECT_FALSE(rows[1].bubble->lastInGroup);
    EXPECT_FALSE(rows[1].bubble->sameMinuteAsNext);
    EXPECT_FALSE(rows[0].bubble->firstInGroup);
    EXPECT_TRUE(rows[0].bubble->lastInGroup);
}

// A build over the rows of the last one keeps what did not change, but a message whose time moved is judged by
// its new time: a day separator and grouping follow it.
TEST(MessageRows, RebuiltOverThePreviousRowsFollowsAMessageWhoseTimeMoved)
{
    LocalZone zone("Asia/Ho_Chi_Minh");
    std::vector<TimelineMessage> visible = {
        message(u"$c"_s, u"@lan:hs"_s, local(2024, 3, 5, 9, 2)),
        message(u"$b"_s, u"@lan:hs"_s, local(2024, 3, 5, 9, 1)),
        message(u"$a"_s, u"@lan:hs"_s, local(2024, 3, 5, 9, 0)),
    };
    const auto first = rowsOf(visible, QDate(2024, 3, 5));
    ASSERT_TRUE(rowFor(first, u"$b"_s).separator.isEmpty());

    const auto rebuild = [&first](const std::vector<TimelineMessage>& messages) {
        std::vector<const TimelineMessage*> pointers;
        for (const auto& m : messages)
            pointers.push_back(&m);
        ChatMessageRows::Inputs inputs;
        inputs.visible = &pointers;
        inputs.today = QDate(2024, 3, 5);
        inputs.previousRow = [&first](const QString& key) -> const ChatListRow* {
            for (const auto& row : first) {
                if (row.key == key)
                    return &row;
            }
            return nullptr;
        };
        return ChatMessageRows::build(inputs);
    };

    const auto same = rebuild(visible);
    EXPECT_EQ(rowFor(same, u"$b"_s).bubble, rowFor(first, u"$b"_s).bubble);

    // The middle message now carries the evening before (a corrected server time).
    visible[1].timestamp = local(2024, 3, 4, 21, 0);
    visible[2].timestamp = local(2024, 3, 4, 20, 59);
    const auto moved = rebuild(visible);
    EXPECT_EQ(rowFor(moved, u"$c"_s).separator, u"Hôm nay, 05/03"_s);
    EXPECT_TRUE(rowFor(moved, u"$c"_s).bubble->firstInGroup);
    EXPECT_FALSE(rowFor(moved, u"$b"_s).bubble->firstInGroup);
    EXPECT_TRUE(rowFor(moved, u"$b"_s).bubble->lastInGroup);
}

TEST(MessageRows, AThreadRootCarriesItsSummaryAndAChangedSummaryRebuildsItsRow)
{
    std::vector<TimelineMessage> visible = {message(u"$root"_s, u"@lan:hs"_s, local(2024, 3, 5, 9, 0))};
    visible[0].threadReplyCount = 2;
    std::vector<const TimelineMessage*> pointers{&visible[0]};
    ThreadSummary summary;
    summary.rootEventId = u"$root"_s;
    summary.replyCount = 2;
    summary.latestReplyPreview = u"ok"_s;
    summary.readState = ThreadReadState::unread;
    std::vector<ChatListRow> previous;
    const auto build = [&] {
        ChatMessageRows::Inputs inputs;
        inputs.visible = &pointers;
        inputs.today = QDate(2024, 3, 5);
        inputs.threadSummary = [&summary](const TimelineMessage& m) -> std::optional<ThreadSummary> {
            if (m.eventId != summary.rootEventId)
                return std::nullopt;
            return summary;
        };
        inputs.previousRow = [&previous](const QString& key) -> const ChatListRow* {
            for (const auto& row : previous) {
                if (row.key == key)
                    return &row;
            }
            return nullptr;
        };
        return ChatMessageRows::build(inputs);
    };
    previous = build();
    ASSERT_TRUE(rowFor(previous, u"$root"_s).bubble->threadSummary);
    EXPECT_EQ(rowFor(previous, u"$root"_s).bubble->threadSummary->readState, ThreadReadState::unread);
    // Unchanged: the row is kept.
    const auto same = build();
    EXPECT_EQ(rowFor(same, u"$root"_s).bubble, rowFor(previous, u"$root"_s).bubble);
    // Read elsewhere: the row is made again with the read summary and another revision.
    summary.readState = ThreadReadState::read;
    const auto read = build();
    EXPECT_NE(rowFor(read, u"$root"_s).bubble, rowFor(previous, u"$root"_s).bubble);
    EXPECT_EQ(rowFor(read, u"$root"_s).bubble->threadSummary->readState, ThreadReadState::read);
    EXPECT_NE(rowFor(read, u"$root"_s).revision, rowFor(previous, u"$root"_s).revision);
}

struct CatalogueCase
{
    L10n::Language language;
    const char* today;
    const char* yesterday;
    const char* sessionYesterday;
};

class SeparatorCatalogues : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(SeparatorCatalogues, NameTodayAndYesterdayInTheActiveCatalogue)
{
    LocalZone zone("Asia/Ho_Chi_Minh");
    const QDate today(2024, 3, 5);
    const auto& c = GetParam();
    EXPECT_EQ(ChatMessageRows::formatDateSeparator(local(2024, 3, 5, 14, 5), today, c.language),
        QString::fromUtf8(c.today));
    EXPECT_EQ(ChatMessageRows::formatDateSeparator(local(2024, 3, 4, 14, 5), today, c.language),
        QString::fromUtf8(c.yesterday));
    EXPECT_EQ(ChatMessageRows::formatSessionTimeSeparator(local(2024, 3, 4, 14, 5), today, c.language, false),
        QString::fromUtf8(c.sessionYesterday));
}

INSTANTIATE_TEST_SUITE_P(Table, SeparatorCatalogues,
    ::testing::Values(CatalogueCase{L10n::Language::vi, "Hôm nay, 05/03", "Hôm qua, 04/03", "14:05 • Hôm qua (04/03)"},
        CatalogueCase{L10n::Language::en, "Today, 05/03", "Yesterday, 04/03", "14:05 • Yesterday (04/03)"},
        CatalogueCase{L10n::Language::km, "ថ្ងៃនេះ, 05/03", "ម្សិលមិញ, 04/03", "14:05 • ម្សិលមិញ (04/03)"},
        CatalogueCase{L10n::Language::zh, "今天, 05/03", "昨天, 04/03", "14:05 • 昨天 (04/03)"}));

TEST(MessageRows, SessionSeparatorsFollowTheTwelveHourClock)
{
    LocalZone zone("Asia/Ho_Chi_Minh");
    const QDate today(2024, 3, 5);
    const auto vi = L10n::Language::vi;
    EXPECT_EQ(ChatMessageRows::formatSessionTimeSeparator(local(2024, 2, 1, 14, 5), today, vi, true),
        u"2:05 PM • 01/02"_s);
    EXPECT_EQ(ChatMessageRows::formatSessionTimeSeparator(local(2024, 3, 5, 0, 5), today, vi, true),
        u"12:05 AM • Hôm nay"_s);
    EXPECT_EQ(ChatMessageRows::formatSessionTimeSeparator(local(2023, 12, 31, 9, 0), today, vi, false),
        u"09:00 • 31/12/2023"_s);
}

// Berlin moves its clocks from 02:00 to 03:00 on 31 March 2024, so that day has 23 hours: "yesterday" must be
// the calendar day before, not 24 hours before midnight.
TEST(MessageRows, YesterdayIsTheCalendarDayBeforeAcrossTheClockChange)
{
    LocalZone zone("Europe/Berlin");
    const auto vi = L10n::Language::vi;
    const QDateTime justAfterMidnight = QDateTime::fromString(u"2024-03-30T23:30:00Z"_s, Qt::ISODate);
    const QDateTime lateOnSaturday = QDateTime::fromString(u"2024-03-30T22:30:00Z"_s, Qt::ISODate);
    ASSERT_EQ(ChatMessageRows::localDay(justAfterMidnight), QDate(2024, 3, 31));
    ASSERT_EQ(ChatMessageRows::localDay(lateOnSaturday), QDate(2024, 3, 30));

    EXPECT_EQ(ChatMessageRows::formatDateSeparator(justAfterMidnight, QDate(2024, 4, 1), vi), u"Hôm qua, 31/03"_s);
    EXPECT_NE(ChatMessageRows::formatDateSeparator(lateOnSaturday, QDate(2024, 4, 1), vi), u"Hôm qua, 30/03"_s);
    EXPECT_EQ(ChatMessageRows::formatDateSeparator(lateOnSaturday, QDate(2024, 3, 31), vi), u"Hôm qua, 30/03"_s);

    // A message of the short day and one of the next day, 20 minutes apart in real time: a new day.
    const std::vector<TimelineMessage> visible = {
        message(u"$b"_s, u"@lan:hs"_s, QDateTime::fromString(u"2024-03-31T22:10:00Z"_s, Qt::ISODate)),
        message(u"$a"_s, u"@lan:hs"_s, QDateTime::fromString(u"2024-03-31T21:50:00Z"_s, Qt::ISODate)),
    };
    const auto rows = rowsOf(visible, QDate(2024, 4, 1));
    EXPECT_EQ(rows[0].separator, u"Hôm nay, 01/04"_s);
    EXPECT_EQ(rows[1].separator, u"Hôm qua, 31/03"_s);
    EXPECT_TRUE(rows[0].bubble->firstInGroup);
}

struct VisibilityCase
{
    const char* name;
    ChatPreferences::Changes switches;
    QStringList shown;
};

class VisibilitySwitches : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(VisibilitySwitches, LeaveOutWhatThePreferencesTurnOff)
{
    const QDateTime at = QDateTime::fromString(u"2024-03-05T07:00:00Z"_s, Qt::ISODate);
    TimelineMessage redacted = message(u"$redacted"_s, u"@lan:hs"_s, at);
    redacted.isRedacted = true;
    TimelineMessage recalled = message(u"$recalled"_s, u"@lan:hs"_s, at);
    recalled.type = MessageType::redacted;
    const std::vector<TimelineMessage> timeline = {
        message(u"$text"_s, u"@lan:hs"_s, at), redacted, recalled,
        notice(u"$join"_s, at, SystemNoticeKind::joinLeave, u"Lan đã tham gia"_s),
        notice(u"$name"_s, at, SystemNoticeKind::displayNameChange, u"Lan đổi tên"_s),
        notice(u"$avatar"_s, at, SystemNoticeKind::avatarChange, u"Lan đổi ảnh"_s),
        notice(u"$other"_s, at, SystemNoticeKind::other, u"Phòng được tạo"_s)};
    const auto preferences = ChatPreferences{}.copyWith(GetParam().switches);
    EXPECT_EQ(idsOf(RoomTimelineVisibility::visibleMessages({}, false, timeline, 0, preferences)),
        GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, VisibilitySwitches,
    ::testing::Values(
        VisibilityCase{"all_on", {},
            {u"$text"_s, u"$redacted"_s, u"$recalled"_s, u"$join"_s, u"$name"_s, u"$avatar"_s, u"$other"_s}},
        VisibilityCase{"redactions_off", {.showRedactions = false},
            {u"$text"_s, u"$join"_s, u"$name"_s, u"$avatar"_s, u"$other"_s}},
        VisibilityCase{"membership_off",
            {.showJoinLeaves = false, .showDisplaynameChanges = false, .showAvatarChanges = false},
            {u"$text"_s, u"$redacted"_s, u"$recalled"_s, u"$other"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VaultFilter, SelfChatCategoriesPickPhotosFilesLinksAndTexts)
{
    const QDateTime at = QDateTime::fromString(u"2024-03-05T07:00:00Z"_s, Qt::ISODate);
    TimelineMessage photo = message(u"$photo"_s, u"@me:hs"_s, at, u"xem https://vanu.example/a"_s);
    photo.type = MessageType::image;
    photo.mediaUrl = u"mxc://hs/photo"_s;
    TimelineMessage scan = message(u"$scan"_s, u"@me:hs"_s, at, u"SCAN.JPEG"_s);
    scan.type = MessageType::file;
    scan.mediaUrl = u"mxc://hs/scan"_s;
    scan.filename = u"SCAN.JPEG"_s;
    TimelineMessage pdf = message(u"$pdf"_s, u"@me:hs"_s, at, u"báo cáo.pdf"_s);
    pdf.type = MessageType::file;
    pdf.mediaUrl = u"mxc://hs/pdf"_s;
    pdf.filename = u"báo cáo.pdf"_s;
    const TimelineMessage link = message(u"$link"_s, u"@me:hs"_s, at, u"http://vanu.example"_s);
    const TimelineMessage note = message(u"$note"_s, u"@me:hs"_s, at, u"ghi chú"_s);
    const std::vector<TimelineMessage> timeline = {photo, scan, pdf, link, note};

    auto shown = [&](int filter, bool selfChat = true) {
        return idsOf(RoomTimelineVisibility::visibleMessages({}, selfChat, timeline, filter));
    };
    EXPECT_EQ(shown(0), QStringList({u"$photo"_s, u"$scan"_s, u"$pdf"_s, u"$link"_s, u"$note"_s}));
    EXPECT_EQ(shown(1), QStringList({u"$photo"_s, u"$scan"_s}));
    EXPECT_EQ(shown(2), QStringList({u"$scan"_s, u"$pdf"_s}));
    EXPECT_EQ(shown(3), QStringList({u"$photo"_s, u"$link"_s}));
    EXPECT_EQ(shown(4), QStringList({u"$note"_s}));
    // Outside the self chat the filter does nothing.
    EXPECT_EQ(shown(3, false).size(), 5);
}

} // namespace
} // namespace zv
