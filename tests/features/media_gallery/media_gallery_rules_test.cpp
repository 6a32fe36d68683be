// How the room archive sorts a room's messages into its tabs, finds links, names file badges, pages its lists,
// counts poll votes and toggles tasks.
#include "features/media_gallery/media_gallery_model.h"
#include "features/media_gallery/media_gallery_rules.h"

#include "core/matrix/matrix_poll.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using namespace media_gallery;

TimelineMessage messageOf(MessageType type, const QString& body, std::optional<QString> filename = std::nullopt,
    std::optional<QString> mimetype = std::nullopt, std::optional<QString> mediaUrl = std::nullopt)
{
    TimelineMessage message;
    message.eventId = u"$e"_s;
    message.id = message.eventId;
    message.type = type;
    message.body = body;
    message.filename = std::move(filename);
    message.mimetype = std::move(mimetype);
    message.mediaUrl = std::move(mediaUrl);
    message.senderName = u"An"_s;
    message.timestamp = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
    return message;
}

const QString kMedia = u"https://hs.example/_matrix/media/r0/download/hs.example/abc"_s;

enum class Shelf { photos, files, none };

struct ShelfCase
{
    const char* name;
    TimelineMessage message;
    Shelf shelf;
};

class ArchiveShelf : public ::testing::TestWithParam<ShelfCase> {};

TEST_P(ArchiveShelf, SortsEachMessageIntoOneTabOrNone)
{
    const ShelfCase& c = GetParam();
    EXPECT_EQ(isImageOrVideo(c.message), c.shelf == Shelf::photos);
    EXPECT_EQ(isDocumentOrFile(c.message), c.shelf == Shelf::files);
}

TimelineMessage withPoll(TimelineMessage message)
{
    auto poll = std::make_shared<MatrixPoll>();
    poll->question = u"Ăn trưa ở đâu?"_s;
    message.poll = poll;
    return message;
}

TimelineMessage voice(TimelineMessage message)
{
    message.isVoiceMessage = true;
    return message;
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiveShelf, ::testing::Values(
    ShelfCase{"ImageKind", messageOf(MessageType::image, u"a"_s), Shelf::photos},
    ShelfCase{"VideoKind", messageOf(MessageType::video, u"clip"_s), Shelf::photos},
    ShelfCase{"PictureMimeInCapitals", messageOf(MessageType::file, u"scan"_s, std::nullopt, u"IMAGE/PNG"_s), Shelf::photos},
    ShelfCase{"VideoNameWithoutMime", messageOf(MessageType::file, u"Clip.MOV"_s), Shelf::photos},
    ShelfCase{"FileNameWinsOverBody", messageOf(MessageType::file, u"photo.jpg"_s, u"notes.pdf"_s, std::nullopt, kMedia), Shelf::files},
    ShelfCase{"TarWithMediaGoesToPhotos", messageOf(MessageType::file, u"backup.tar"_s, u"backup.tar"_s, std::nullopt, kMedia), Shelf::photos},
    ShelfCase{"PdfWithMediaIsAFile", messageOf(MessageType::file, u"report.pdf"_s, u"report.pdf"_s, std::nullopt, kMedia), Shelf::files},
    ShelfCase{"MarkdownWithMediaIsAFile", messageOf(MessageType::file, u"notes.markdown"_s, std::nullopt, std::nullopt, kMedia), Shelf::files},
    ShelfCase{"JsonTextIsAFile", messageOf(MessageType::text, u"config.json"_s), Shelf::files},
    ShelfCase{"MarkdownTextIsNoFile", messageOf(MessageType::text, u"readme.md"_s), Shelf::none},
    ShelfCase{"FileKindWithoutMedia", messageOf(MessageType::file, u"bảng lương"_s), Shelf::files},
    ShelfCase{"NamedTextIsAFile", messageOf(MessageType::text, u"xem nhé"_s, u"ghi chú"_s), Shelf::files},
    ShelfCase{"VoiceMessage", voice(messageOf(MessageType::audio, u"voice_1.m4a"_s, u"voice_1.m4a"_s, u"audio/mp4"_s, kMedia)), Shelf::none},
    ShelfCase{"AudioFileNamedMp4", messageOf(MessageType::audio, u"song.mp4"_s, std::nullopt, std::nullopt, kMedia), Shelf::photos},
    ShelfCase{"PollWithFileName", withPoll(messageOf(MessageType::poll, u"📊"_s, u"a.zip"_s)), Shelf::none},
    ShelfCase{"PlainText", messageOf(MessageType::text, u"chào cả nhà"_s), Shelf::none}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveShelf, VideoCellsAreToldByKindMimeTypeOrName)
{
    struct Case { const char* what; TimelineMessage message; bool video; };
    for (const Case& c : {Case{"kind", messageOf(MessageType::video, u"clip"_s), true},
             Case{"mime", messageOf(MessageType::file, u"clip"_s, std::nullopt, u"Video/MP4"_s), true},
             Case{"name", messageOf(MessageType::file, u"x"_s, u"Holiday.MKV"_s), true},
             Case{"picture", messageOf(MessageType::image, u"a.png"_s, std::nullopt, u"image/png"_s), false}})
        EXPECT_EQ(isVideo(c.message), c.video) << c.what;
}

struct BadgeCase
{
    const char* name;
    QString fileName;
    QString badge;
};

class FileBadge : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(FileBadge, IsTheUpperCaseExtensionOfAtMostFourLetters)
{
    EXPECT_EQ(fileBadge(GetParam().fileName), GetParam().badge);
}

INSTANTIATE_TEST_SUITE_P(Table, FileBadge, ::testing::Values(
    BadgeCase{"Docx", u"report.docx"_s, u"DOCX"_s},
    BadgeCase{"MarkdownCut", u"notes.markdown"_s, u"MARK"_s},
    BadgeCase{"NoDot", u"README"_s, u"FILE"_s},
    BadgeCase{"LastDotOnly", u"archive.tar.gz"_s, u"GZ"_s},
    BadgeCase{"JsonBody", u"config.json"_s, u"JSON"_s},
    BadgeCase{"TrailingDot", u"odd."_s, u""_s}),
    [](const auto& info) { return std::string(info.param.name); });

struct LinkCase
{
    const char* name;
    QString body;
    bool redacted;
    QStringList urls;
};

class LinkFinding : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkFinding, FindsLowerCaseHttpAddressesInOrder)
{
    TimelineMessage message = messageOf(MessageType::text, GetParam().body);
    message.isRedacted = GetParam().redacted;
    QStringList found;
    for (const LinkItem& link : extractLinks({message})) {
        found << link.url;
        EXPECT_EQ(link.eventId, message.eventId);
        EXPECT_EQ(link.senderName, u"An"_s);
        EXPECT_EQ(link.timestamp, message.timestamp);
    }
    EXPECT_EQ(found, GetParam().urls);
}

INSTANTIATE_TEST_SUITE_P(Table, LinkFinding, ::testing::Values(
    LinkCase{"FullStopStays", u"Xem https://vanu.vn/tin."_s, false, {u"https://vanu.vn/tin."_s}},
    LinkCase{"UpperCaseSchemeIsNotALink", u"HTTPS://VANU.VN và Http://a.b"_s, false, {}},
    LinkCase{"TwoLinksInOrder", u"http://a.example/1 rồi https://b.example/2?x=1"_s, false,
        {u"http://a.example/1"_s, u"https://b.example/2?x=1"_s}},
    LinkCase{"StopsAtQuoteAndBrackets", u"<a href=\"https://c.example/p\">x</a> (https://d.example)<"_s, false,
        {u"https://c.example/p"_s, u"https://d.example)"_s}},
    LinkCase{"SchemeAloneIsNotALink", u"https:// trống"_s, false, {}},
    LinkCase{"RedactedGivesNone", u"https://a.example"_s, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveLists, OneCopyPerEventTheTimelineWinsNewestFirst)
{
    TimelineMessage older = messageOf(MessageType::text, u"cũ https://old.example"_s);
    older.eventId = u"$old"_s;
    older.timestamp = QDateTime(QDate(2026, 12, 1), QTime(8, 0));
    TimelineMessage cachedCopy = messageOf(MessageType::text, u"trước khi sửa"_s);
    cachedCopy.eventId = u"$edited"_s;
    cachedCopy.timestamp = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    TimelineMessage liveCopy = cachedCopy;
    liveCopy.body = u"đã sửa https://new.example"_s;
    TimelineMessage newest = messageOf(MessageType::image, u"a.png"_s);
    newest.eventId = u"$newest"_s;
    newest.timestamp = QDateTime(QDate(2026, 12, 2), QTime(7, 0));

    const MediaGalleryLists lists = buildLists({cachedCopy, older}, {liveCopy, newest});
    ASSERT_EQ(lists.all.size(), 3u);
    EXPECT_EQ(lists.all[0].eventId, u"$newest"_s);
    EXPECT_EQ(lists.all[1].body, u"đã sửa https://new.example"_s);
    EXPECT_EQ(lists.all[2].eventId, u"$old"_s);
    ASSERT_EQ(lists.links.size(), 2u);
    EXPECT_EQ(lists.links[0].url, u"https://new.example"_s);
    EXPECT_EQ(lists.count(MediaGalleryTab::photos), 1);
}

TEST(ArchiveLists, TaskMessagesWithoutATaskCountButTakeNoRow)
{
    TimelineMessage parsed = messageOf(MessageType::task, u"📋 [NHIỆM VỤ]: Báo cáo"_s);
    parsed.eventId = u"$t1"_s;
    auto task = std::make_shared<MatrixTask>();
    task->title = u"Báo cáo"_s;
    parsed.task = task;
    TimelineMessage unreadable = messageOf(MessageType::task, u"📋 hỏng"_s);
    unreadable.eventId = u"$t2"_s;
    const MediaGalleryLists lists = buildLists({parsed, unreadable}, {});
    EXPECT_EQ(lists.count(MediaGalleryTab::tasks), 2);
    MediaGalleryModel model(MediaGalleryTab::tasks);
    model.setMessages(lists.tasks);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0)).toString(), u"Báo cáo"_s);
}

struct TabCase
{
    int index;
    MediaGalleryTab tab;
};

class InitialTab : public ::testing::TestWithParam<TabCase> {};

TEST_P(InitialTab, IsClampedToTheFiveTabs)
{
    EXPECT_EQ(tabForIndex(GetParam().index), GetParam().tab);
}

INSTANTIATE_TEST_SUITE_P(Table, InitialTab, ::testing::Values(
    TabCase{-1, MediaGalleryTab::photos}, TabCase{0, MediaGalleryTab::photos}, TabCase{3, MediaGalleryTab::polls},
    TabCase{4, MediaGalleryTab::tasks}, TabCase{7, MediaGalleryTab::tasks}),
    [](const auto& info) {
        const int index = info.param.index;
        return (index < 0 ? "Minus" : "Index") + std::to_string(index < 0 ? -index : index);
    });

TEST(ArchivePaging, FortyFiveLinksShowInStepsOfTwenty)
{
    std::vector<LinkItem> links;
    for (int i = 0; i < 45; ++i)
        links.push_back({u"https://l%1.example"_s.arg(i), u"An"_s, QDateTime::currentDateTime(), u"$l"_s});
    MediaGalleryModel model(MediaGalleryTab::links);
    model.setLinks(links);
    struct Step { int rows; bool button; };
    for (const Step step : {Step{20, true}, Step{40, true}, Step{45, false}}) {
        EXPECT_EQ(model.shownCount(), step.rows);
        EXPECT_EQ(model.rowCount(), step.rows + (step.button ? 1 : 0));
        EXPECT_EQ(model.kindAt(model.rowCount() - 1),
            step.button ? MediaGalleryModel::RowKind::more : MediaGalleryModel::RowKind::link);
        model.showMore();
    }
    EXPECT_EQ(model.rowCount(), 45);
}

TEST(ArchivePaging, PhotosGrowByTwentyFourAndPollsShowInFull)
{
    std::vector<TimelineMessage> messages(30, messageOf(MessageType::image, u"a.png"_s));
    MediaGalleryModel photos(MediaGalleryTab::photos);
    photos.setMessages(messages);
    EXPECT_EQ(photos.rowCount(), 25);
    photos.showMore();
    EXPECT_EQ(photos.rowCount(), 30);
    MediaGalleryModel polls(MediaGalleryTab::polls);
    polls.setMessages(std::vector<TimelineMessage>(30, withPoll(messageOf(MessageType::poll, u"📊"_s))));
    EXPECT_EQ(polls.rowCount(), 30);
    EXPECT_FALSE(polls.hasMore());
}

struct PercentCase
{
    int votes;
    int total;
    const char* line;
};

class PollOptionLine : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PollOptionLine, RoundsTheShareHalvesUp)
{
    EXPECT_EQ(pollOptionLine(GetParam().votes, GetParam().total), QString::fromUtf8(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(Table, PollOptionLine, ::testing::Values(
    PercentCase{0, 0, "0 phiếu (0%)"}, PercentCase{1, 3, "1 phiếu (33%)"}, PercentCase{2, 3, "2 phiếu (67%)"},
    PercentCase{1, 8, "1 phiếu (13%)"}, PercentCase{1, 200, "1 phiếu (1%)"}, PercentCase{1, 400, "1 phiếu (0%)"},
    PercentCase{5, 5, "5 phiếu (100%)"}),
    [](const auto& info) { return std::to_string(info.param.votes) + "Of" + std::to_string(info.param.total); });

TEST(PollState, ClosedOrPastItsEndTimeHasEnded)
{
    const QDateTime now(QDate(2026, 12, 17), QTime(9, 0));
    MatrixPoll poll;
    poll.options = {{u"a"_s, u"Phở"_s, {u"@a:x"_s, u"@b:x"_s}, {}}, {u"b"_s, u"Cơm"_s, {u"@c:x"_s}, {}}};
    EXPECT_EQ(poll.totalVotes(), 3);
    EXPECT_FALSE(isPollEnded(&poll, now));
    EXPECT_FALSE(isPollEnded(nullptr, now));
    poll.endsAt = now.addSecs(60);
    EXPECT_FALSE(isPollEnded(&poll, now));
    poll.endsAt = now.addSecs(-60);
    EXPECT_TRUE(isPollEnded(&poll, now));
    poll.endsAt.reset();
    poll.isClosed = true;
    EXPECT_TRUE(isPollEnded(&poll, now));
}

struct ToggleCase
{
    TaskStatus from;
    TaskStatus to;
};

class TaskToggle : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(TaskToggle, CompletesAnyOpenTaskAndReopensACompletedOne)
{
    EXPECT_EQ(toggledStatus(GetParam().from), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Table, TaskToggle, ::testing::Values(
    ToggleCase{TaskStatus::pending, TaskStatus::completed}, ToggleCase{TaskStatus::inProgress, TaskStatus::completed},
    ToggleCase{TaskStatus::cancelled, TaskStatus::completed}, ToggleCase{TaskStatus::completed, TaskStatus::pending}),
    [](const auto& info) { return std::string(taskStatusToString(info.param.from)); });

} // namespace
} // namespace zv
