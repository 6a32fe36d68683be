// How a row is classified and shaped, and the texts some bubbles parse.
#include "features/chat_room/bubbles/message_bubble_rules.h"

#include "core/matrix/matrix_poll.h"
#include "core/matrix/rooms/message_bodies.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

TimelineMessage message(MessageType type, QString body, std::optional<QString> filename = std::nullopt,
                        std::optional<QString> mediaUrl = std::nullopt, bool isMe = false)
{
    TimelineMessage m;
    m.id = m.eventId = u"$e1"_s;
    m.senderId = u"@an:hs"_s;
    m.senderName = u"An"_s;
    m.type = type;
    m.body = std::move(body);
    m.filename = std::move(filename);
    m.mediaUrl = std::move(mediaUrl);
    m.isMe = isMe;
    m.timestamp = QDateTime(QDate(2026, 6, 15), QTime(9, 5));
    return m;
}

const QString kMxc = u"mxc://hs/abc"_s;

struct ContentCase
{
    std::string what;
    TimelineMessage message;
    bool bigEmoji;
    BubbleContent content;
    bool mediaLike;
};

class RowContent : public ::testing::TestWithParam<ContentCase>
{
};

TEST_P(RowContent, PicksTheViewOfTheMessage)
{
    const ContentCase& row = GetParam();
    const BubbleClassification c = MessageBubbleRules::classify(row.message, row.bigEmoji);
    EXPECT_EQ(MessageBubbleRules::contentOf(row.message, c), row.content);
    EXPECT_EQ(c.mediaLike, row.mediaLike);
}

TimelineMessage withCall(TimelineMessage m)
{
    m.callHistory = ProjectedCallHistory{};
    return m;
}

TimelineMessage notice(TimelineMessage m)
{
    m.isSystemNotice = true;
    return m;
}

TimelineMessage redacted(TimelineMessage m)
{
    m.isRedacted = true;
    return m;
}

TimelineMessage withPoll(TimelineMessage m)
{
    auto poll = std::make_shared<MatrixPoll>();
    poll->question = u"Ăn gì?"_s;
    m.poll = poll;
    return m;
}

INSTANTIATE_TEST_SUITE_P(Rows, RowContent, ::testing::Values(
    ContentCase{"call projection wins over any kind", withCall(message(MessageType::image, u"x"_s, {}, kMxc)), true,
                BubbleContent::callCard, true},
    ContentCase{"system notice is a pill", notice(message(MessageType::text, u"An đã tham gia"_s)), true,
                BubbleContent::noticePill, false},
    ContentCase{"file named scan PNG with media is an image", message(MessageType::file, u"scan.PNG"_s, u"scan.PNG"_s, kMxc),
                true, BubbleContent::image, true},
    ContentCase{"audio without media is a file", message(MessageType::audio, u"voice.ogg"_s, u"voice.ogg"_s), true,
                BubbleContent::file, true},
    ContentCase{"audio with media is voice", message(MessageType::audio, u"voice.ogg"_s, u"voice.ogg"_s, kMxc), true,
                BubbleContent::voice, true},
    ContentCase{"video with media", message(MessageType::video, u"clip.mp4"_s, u"clip.mp4"_s, kMxc), true,
                BubbleContent::video, true},
    ContentCase{"text with media of no known kind is an image", message(MessageType::text, u"x"_s, {}, kMxc), true,
                BubbleContent::image, true},
    ContentCase{"empty text without media is undecryptable", message(MessageType::text, u"  "_s), true,
                BubbleContent::undecryptable, false},
    ContentCase{"encrypted kind is undecryptable", message(MessageType::encrypted, u"hello"_s), true,
                BubbleContent::undecryptable, false},
    ContentCase{"undecryptable placeholder text", message(MessageType::text, MessageBodies::undecryptableText()), true,
                BubbleContent::undecryptable, false},
    ContentCase{"three faces draw big", message(MessageType::text, u"😀😀😀"_s), true, BubbleContent::bigEmoji, false},
    ContentCase{"three faces with big emoji off", message(MessageType::text, u"😀😀😀"_s), false, BubbleContent::text,
                false},
    ContentCase{"redacted flag", redacted(message(MessageType::text, u"x"_s)), true, BubbleContent::redacted, false},
    ContentCase{"redacted kind", message(MessageType::redacted, u"x"_s), true, BubbleContent::redacted, false},
    ContentCase{"poll with a parsed poll", withPoll(message(MessageType::poll, u"📊 poll"_s)), true, BubbleContent::poll,
                true},
    ContentCase{"poll kind without a parsed poll is text", message(MessageType::poll, u"📊 poll"_s), true,
                BubbleContent::text, true},
    ContentCase{"task kind without a parsed task is text", message(MessageType::task, u"việc"_s), true,
                BubbleContent::text, false},
    ContentCase{"location", message(MessageType::location, u"geo:1,2"_s), true, BubbleContent::location, true},
    ContentCase{"another member's forwarded file",
                message(MessageType::text, u"📎 [Tập tin: a.pdf] https://hs/_matrix/media/v3/download/hs/x"_s), true,
                BubbleContent::forwardedFile, true},
    ContentCase{"my own forwarded file stays text",
                message(MessageType::text, u"📎 [Tệp: a.pdf] https://hs/x"_s, {}, {}, true), true, BubbleContent::text,
                true},
    ContentCase{"plain text", message(MessageType::text, u"Chào bạn"_s), true, BubbleContent::text, false}),
    test::CaseName());

TEST(RowClassification, CaptionOnlyWhenTheBodySaysMoreThanTheName)
{
    const auto same = MessageBubbleRules::classify(message(MessageType::file, u"a.pdf"_s, u"a.pdf"_s, kMxc), true);
    EXPECT_FALSE(same.caption.has_value());
    const auto sentence =
        MessageBubbleRules::classify(message(MessageType::file, u"Báo cáo quý 2"_s, u"a.pdf"_s, kMxc), true);
    EXPECT_EQ(sentence.caption.value_or(QString()), u"Báo cáo quý 2"_s);
}

struct EmojiCase
{
    std::string what;
    QString text;
    bool only;
};

class OnlyEmoji : public ::testing::TestWithParam<EmojiCase>
{
};

TEST_P(OnlyEmoji, AcceptsShortEmojiTexts)
{
    EXPECT_EQ(MessageBubbleRules::isOnlyEmoji(GetParam().text), GetParam().only);
}

INSTANTIATE_TEST_SUITE_P(Texts, OnlyEmoji, ::testing::Values(
    EmojiCase{"empty", u""_s, false},
    EmojiCase{"blank", u"   "_s, false},
    EmojiCase{"one face", u"😀"_s, true},
    EmojiCase{"four faces with spaces around", u"  😀😀😀😀 "_s, true},
    EmojiCase{"five faces", u"😀😀😀😀😀"_s, false},
    EmojiCase{"face and a word", u"😀 hi"_s, false},
    EmojiCase{"heart with variation selector", u"❤\uFE0F"_s, false},
    EmojiCase{"bare heart", u"❤"_s, true},
    EmojiCase{"sun and snowman", u"☀⛄"_s, true},
    EmojiCase{"copyright sign", u"©"_s, true},
    EmojiCase{"ellipsis keeps a bubble", u"…"_s, false},
    EmojiCase{"arrow keeps a bubble", u"→"_s, false},
    EmojiCase{"cjk punctuation keeps a bubble", u"。"_s, false},
    EmojiCase{"star", u"⭐"_s, true},
    EmojiCase{"family joined by zero width joiners is too long", u"👨‍👩‍👧"_s, false},
    EmojiCase{"lone high surrogate", QString(QChar(0xD83D)), false},
    EmojiCase{"letter", u"a"_s, false}),
    test::CaseName());

struct MediaCase
{
    std::string what;
    TimelineMessage message;
    bool media;
};

class MediaTest : public ::testing::TestWithParam<MediaCase>
{
};

TEST_P(MediaTest, TellsMediaMessages)
{
    EXPECT_EQ(MessageBubbleRules::isMediaMessage(GetParam().message), GetParam().media);
}

INSTANTIATE_TEST_SUITE_P(Messages, MediaTest, ::testing::Values(
    MediaCase{"file clip MOV with media", message(MessageType::file, u"clip.MOV"_s, u"clip.MOV"_s, kMxc), true},
    MediaCase{"file clip MOV without media", message(MessageType::file, u"clip.MOV"_s, u"clip.MOV"_s), false},
    MediaCase{"file notes pdf with media", message(MessageType::file, u"notes.pdf"_s, u"notes.pdf"_s, kMxc), false},
    MediaCase{"image without media", message(MessageType::image, u"x"_s), true},
    MediaCase{"video without media", message(MessageType::video, u"x"_s), true},
    MediaCase{"audio with media", message(MessageType::audio, u"a.ogg"_s, u"a.ogg"_s, kMxc), false},
    MediaCase{"sticker with media", message(MessageType::sticker, u"s"_s, {}, kMxc), true},
    MediaCase{"empty media url", message(MessageType::sticker, u"s"_s, {}, u""_s), false}),
    test::CaseName());

TEST(UserColor, HashesTheDisplayNameCodeUnits)
{
    const QColor primary(0x123456);
    EXPECT_EQ(MessageBubbleRules::getUserColor(u""_s, primary), QColor(0x2E7D32));
    EXPECT_EQ(MessageBubbleRules::getUserColor(u"A"_s, primary), QColor(0x8E24AA));
    EXPECT_EQ(MessageBubbleRules::getUserColor(u"AB"_s, primary), QColor(0xD84315));
    // "B" is 66, 66 mod 8 = 2: the theme's primary colour.
    EXPECT_EQ(MessageBubbleRules::getUserColor(u"B"_s, primary), primary);
    // "H" is 72, 72 mod 8 = 0.
    EXPECT_EQ(MessageBubbleRules::getUserColor(u"H"_s, primary), QColor(0x2E7D32));
}

struct CornerCase
{
    std::string what;
    qreal radius;
    bool mine;
    bool first;
    bool last;
    MessageBubbleRules::Corners corners;
};

class BubbleCorners : public ::testing::TestWithParam<CornerCase>
{
};

TEST_P(BubbleCorners, TightenInsideAGroupOnTheSendersSide)
{
    const CornerCase& c = GetParam();
    EXPECT_EQ(MessageBubbleRules::corners(c.radius, c.mine, c.first, c.last), c.corners);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BubbleCorners, ::testing::Values(
    CornerCase{"mine alone", 16, true, true, true, {16, 16, 16, 16}},
    CornerCase{"mine middle", 16, true, false, false, {16, 4, 16, 4}},
    CornerCase{"mine first of group", 16, true, true, false, {16, 16, 16, 4}},
    CornerCase{"mine last of group", 16, true, false, true, {16, 4, 16, 16}},
    CornerCase{"theirs middle", 16, false, false, false, {4, 16, 4, 16}},
    CornerCase{"theirs first", 16, false, true, false, {16, 16, 4, 16}},
    CornerCase{"small radius clamps the tight one to 3", 8, false, false, true, {3, 8, 8, 8}},
    CornerCase{"large radius clamps the tight one to 6", 32, true, false, false, {32, 6, 32, 6}}),
    test::CaseName());

TEST(BubbleWidth, FollowsTheWindow)
{
    EXPECT_EQ(MessageBubbleRules::maxBubbleWidth(0), 0);
    EXPECT_EQ(MessageBubbleRules::maxBubbleWidth(500), 500);
    EXPECT_EQ(MessageBubbleRules::maxBubbleWidth(760), 760);
    EXPECT_DOUBLE_EQ(MessageBubbleRules::maxBubbleWidth(800), 496);
    EXPECT_EQ(MessageBubbleRules::maxBubbleWidth(1400), 620);
}

struct TimeLineCase
{
    std::string what;
    TimelineMessage message;
    bool last;
    bool sameMinute;
    bool receipts;
    bool always;
    bool shown;
};

class TimeLine : public ::testing::TestWithParam<TimeLineCase>
{
};

TEST_P(TimeLine, ShowsWhenTheRowEndsAMinuteOrHasNews)
{
    const TimeLineCase& c = GetParam();
    const auto classification = MessageBubbleRules::classify(c.message, true);
    EXPECT_EQ(MessageBubbleRules::showsTimeLine(c.message, classification, c.last, c.sameMinute, c.receipts, c.always),
              c.shown);
}

TimelineMessage edited(TimelineMessage m)
{
    m.editedEventId = u"$edit"_s;
    return m;
}

TimelineMessage sending(TimelineMessage m)
{
    m.status = MessageStatus::sending;
    return m;
}

INSTANTIATE_TEST_SUITE_P(Rows, TimeLine, ::testing::Values(
    TimeLineCase{"middle of a minute", message(MessageType::text, u"a"_s), false, true, false, false, false},
    TimeLineCase{"last of group", message(MessageType::text, u"a"_s), true, true, false, false, true},
    TimeLineCase{"next a minute later", message(MessageType::text, u"a"_s), false, false, false, false, true},
    TimeLineCase{"always on", message(MessageType::text, u"a"_s), false, true, false, true, true},
    TimeLineCase{"with receipts", message(MessageType::text, u"a"_s), false, true, true, false, true},
    TimeLineCase{"edited", edited(message(MessageType::text, u"a"_s)), false, true, false, false, true},
    TimeLineCase{"media", message(MessageType::location, u"geo:1,2"_s), false, true, false, false, true},
    TimeLineCase{"own message still sending", sending(message(MessageType::text, u"a"_s, {}, {}, true)), false, true,
                 false, false, true},
    TimeLineCase{"another's message still sending", sending(message(MessageType::text, u"a"_s)), false, true, false,
                 false, false}),
    test::CaseName());

TEST(TapSelection, OnlyPlainReadableRows)
{
    const auto selectable = [](const TimelineMessage& m) {
        return MessageBubbleRules::isTapSelectable(m, MessageBubbleRules::classify(m, true));
    };
    EXPECT_TRUE(selectable(message(MessageType::text, u"a"_s)));
    EXPECT_FALSE(selectable(message(MessageType::image, u"a"_s, {}, kMxc)));
    EXPECT_FALSE(selectable(redacted(message(MessageType::text, u"a"_s))));
    EXPECT_FALSE(selectable(message(MessageType::encrypted, u"a"_s)));
}

struct NoticeCase
{
    std::string what;
    QString body;
    NoticeClass kind;
    QString text;
};

class NoticePill : public ::testing::TestWithParam<NoticeCase>
{
};

TEST_P(NoticePill, ClassifiesAndCleansTheText)
{
    EXPECT_EQ(MessageBubbleRules::noticeClassOf(GetParam().body), GetParam().kind);
    EXPECT_EQ(MessageBubbleRules::noticeText(GetParam().body), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Bodies, NoticePill, ::testing::Values(
    NoticeCase{"invited", u"An đã mời Bình vào nhóm"_s, NoticeClass::joined, u"An đã mời Bình vào nhóm"_s},
    NoticeCase{"left", u" An đã rời khỏi nhóm "_s, NoticeClass::left, u"An đã rời khỏi nhóm"_s},
    NoticeCase{"renamed", u"An đã đổi tên hiển thị"_s, NoticeClass::profile, u"An đã đổi tên hiển thị"_s},
    NoticeCase{"joined and left words count as joined", u"An đã tham gia rồi đã rời"_s, NoticeClass::joined,
               u"An đã tham gia rồi đã rời"_s},
    NoticeCase{"words are case sensitive", u"An ĐÃ RỜI"_s, NoticeClass::other, u"An ĐÃ RỜI"_s},
    NoticeCase{"tags removed before entities decode", u"<i>x</i> &lt;b&gt;An&lt;/b&gt; đã tham gia"_s,
               NoticeClass::joined, u"x <b>An</b> đã tham gia"_s},
    NoticeCase{"other", u"🔒 Đã bật mã hóa"_s, NoticeClass::other, u"🔒 Đã bật mã hóa"_s}),
    test::CaseName());

TEST(FileSize, BytesBelowAKibibyteKilobytesBelowAMebibyteThenMegabytes)
{
    EXPECT_EQ(MessageBubbleRules::fileSizeText(1023).value_or(u"-"_s), u"1023 B"_s);
    EXPECT_EQ(MessageBubbleRules::fileSizeText(0).value_or(u"-"_s), u"0 B"_s);
    EXPECT_EQ(MessageBubbleRules::fileSizeText(1536).value_or(u"-"_s), u"1.5 KB"_s);
    EXPECT_EQ(MessageBubbleRules::fileSizeText(2500000).value_or(u"-"_s), u"2.38 MB"_s);
    EXPECT_FALSE(MessageBubbleRules::fileSizeText(std::nullopt).has_value());
}

struct ForwardedCase
{
    std::string what;
    QString body;
    bool forwarded;
    QString forwarder;
    QString name;
    std::optional<QString> link;
    // What the download fetches: the homeserver's own media only.
    std::optional<QString> mxc;
};

class ForwardedFileText : public ::testing::TestWithParam<ForwardedCase>
{
};

// The signed-in homeserver's media paths, as the media layer tells them; everything else is not media.
std::optional<QString> homeserverMedia(const QUrl& url)
{
    if (url.scheme() == u"https"_s && url.host() == u"hs.example"_s
        && url.path().startsWith(u"/_matrix/media/v3/download/"_s))
        return u"mxc://"_s + url.path().mid(QStringLiteral("/_matrix/media/v3/download/").size());
    return std::nullopt;
}

TEST_P(ForwardedFileText, ParsesTagsAndDownloadsOnlyHomeserverMedia)
{
    const ForwardedCase& c = GetParam();
    EXPECT_EQ(MessageBubbleRules::isForwardedFileMessage(c.body), c.forwarded);
    const ForwardedFile file = MessageBubbleRules::parseForwardedFile(c.body);
    EXPECT_EQ(file.forwarder, c.forwarder);
    EXPECT_EQ(file.name, c.name);
    EXPECT_EQ(file.link, c.link);
    EXPECT_EQ(MessageBubbleRules::forwardedFileMxc(file, homeserverMedia), c.mxc);
}

INSTANTIATE_TEST_SUITE_P(Bodies, ForwardedFileText, ::testing::Values(
    ForwardedCase{"tap tin with an https link on the homeserver",
                  u"📌 [Chuyển tiếp từ  Bình ]\n📎 [Tập tin: bao_cao.pdf]\nhttps://hs.example/_matrix/media/v3/download/hs.example/abc"_s,
                  true, u"Bình"_s, u"bao_cao.pdf"_s,
                  u"https://hs.example/_matrix/media/v3/download/hs.example/abc"_s, u"mxc://hs.example/abc"_s},
    ForwardedCase{"only the file tag", u"📎 [Tệp: a.pdf]"_s, false, u""_s, u"a.pdf"_s, std::nullopt, std::nullopt},
    ForwardedCase{"media path without a scheme does nothing", u"📎 [Tệp: a.pdf] hs/_matrix/media/v3/download/x/y"_s,
                  true, u""_s, u"a.pdf"_s, std::nullopt, std::nullopt},
    ForwardedCase{"link to another site is no link", u"📌 [Chuyển tiếp An] 📎 [Tệp: a.pdf] https://evil.example/a.pdf"_s,
                  true, u"An"_s, u"a.pdf"_s, u"https://evil.example/a.pdf"_s, std::nullopt},
    ForwardedCase{"tags parse in any letter case but only the written form counts",
                  u"📎 [tẬP TIN: x.zip] http://hs.example/f"_s, false, u""_s, u"x.zip"_s,
                  u"http://hs.example/f"_s, std::nullopt},
    ForwardedCase{"no file tag name gives the fallback", u"📎 [Tệp:] https://hs.example/x"_s, true, u""_s,
                  u"Tệp tài liệu"_s, u"https://hs.example/x"_s, std::nullopt}),
    test::CaseName());

TEST(ForwardedFileText, SavesUnderASanitisedName)
{
    ForwardedFile file;
    file.name = u"../../.bashrc"_s;
    const QString name = MessageBubbleRules::forwardedFileSaveName(file);
    EXPECT_FALSE(name.contains(u'/'));
    EXPECT_FALSE(name.contains(u".."_s));
    EXPECT_FALSE(name.isEmpty());
}

struct LocationCase
{
    std::string what;
    QString body;
    QString title;
    QString subtitle;
    std::optional<QString> link;
    QString host;
};

class LocationText : public ::testing::TestWithParam<LocationCase>
{
};

TEST_P(LocationText, GivesTitleSubtitleAndOnlyAWebLink)
{
    const LocationCase& c = GetParam();
    const LocationCard card = MessageBubbleRules::parseLocation(c.body, u"https://maps.example"_s);
    EXPECT_EQ(card.title, c.title);
    EXPECT_EQ(card.subtitle, c.subtitle);
    EXPECT_EQ(card.link ? std::optional<QString>(card.link->toString()) : std::nullopt, c.link);
    EXPECT_EQ(card.linkHost, c.host);
}

INSTANTIATE_TEST_SUITE_P(Bodies, LocationText, ::testing::Values(
    LocationCase{"title and coordinates", u"Văn phòng\ngeo:10.7769,106.7009"_s, u"Văn phòng"_s,
                 u"Toạ độ: 10.7769, 106.7009 • Mở bản đồ"_s,
                 u"https://maps.example/maps/search/?api=1&query=10.7769,106.7009"_s, u"maps.example"_s},
    LocationCase{"whole numbers get one decimal", u"geo:10,106"_s, u"Vị trí đã chia sẻ"_s,
                 u"Toạ độ: 10.0000, 106.0000 • Mở bản đồ"_s,
                 u"https://maps.example/maps/search/?api=1&query=10.0,106.0"_s, u"maps.example"_s},
    LocationCase{"negative coordinates", u"  \nChỗ hẹn\ngeo:-33.5,-70.25"_s, u"Chỗ hẹn"_s,
                 u"Toạ độ: -33.5000, -70.2500 • Mở bản đồ"_s,
                 u"https://maps.example/maps/search/?api=1&query=-33.5,-70.25"_s, u"maps.example"_s},
    LocationCase{"only the first web address opens, never the body",
                 u"Quán cà phê https://maps.example/place/1 rồi https://other.example"_s,
                 u"Quán cà phê https://maps.example/place/1 rồi https://other.example"_s,
                 u"Chạm để xem vị trí trên bản đồ"_s, u"https://maps.example/place/1"_s, u"maps.example"_s},
    LocationCase{"a non web scheme that says http opens nothing", u"Chỗ này javascript:alert('http')"_s,
                 u"Chỗ này javascript:alert('http')"_s, u"Chạm để xem vị trí trên bản đồ"_s, std::nullopt, u""_s},
    LocationCase{"no coordinates and no link", u"Nhà"_s, u"Nhà"_s, u"Chạm để xem vị trí trên bản đồ"_s, std::nullopt,
                 u""_s}),
    test::CaseName());

} // namespace
} // namespace zv

namespace zv {
namespace {

struct StampCase
{
    std::string what;
    QDateTime time;
    bool withDate;
    bool twelveHour;
    QString text;
};

class BubbleTimestamp : public ::testing::TestWithParam<StampCase>
{
};

TEST_P(BubbleTimestamp, AddsTheDateOnlyToTheLastOfAGroupOnAnotherDay)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(0, 10));
    EXPECT_EQ(MessageBubbleRules::formatBubbleTimestamp(GetParam().time, GetParam().withDate, now, GetParam().twelveHour),
              GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Times, BubbleTimestamp, ::testing::Values(
    StampCase{"today", QDateTime(QDate(2026, 12, 15), QTime(0, 5)), true, false, u"00:05"_s},
    StampCase{"yesterday minutes before midnight", QDateTime(QDate(2026, 12, 14), QTime(23, 59)), true, false,
              u"23:59 • 14/12"_s},
    StampCase{"yesterday in the middle of a group", QDateTime(QDate(2026, 12, 14), QTime(9, 5)), false, false, u"09:05"_s},
    StampCase{"an earlier year", QDateTime(QDate(2025, 12, 14), QTime(9, 5)), true, false, u"09:05 • 14/12/2025"_s},
    StampCase{"twelve hour clock after midnight", QDateTime(QDate(2026, 12, 15), QTime(0, 5)), true, true, u"12:05 AM"_s},
    StampCase{"twelve hour clock on another day", QDateTime(QDate(2026, 3, 2), QTime(13, 30)), true, true,
              u"1:30 PM • 02/03"_s}),
    test::CaseName());

} // namespace
} // namespace zv
