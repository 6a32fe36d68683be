// The read rule of a thread, its summary and the one-line previews of thread messages.
#include "core/matrix/threads/thread_summary.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QDateTime kReplyAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

std::optional<QDateTime> at(qint64 offsetMs)
{
    return kReplyAt.addMSecs(offsetMs);
}

struct PolicyCase
{
    const char* name;
    int replyCount;
    std::optional<QDateTime> latestAt;
    bool mine;
    std::optional<QDateTime> openedAt;
    std::optional<QDateTime> receiptAt;
    std::optional<QString> receiptEventId;
    ThreadReadState expected;
};

void PrintTo(const PolicyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadPolicy : public ::testing::TestWithParam<PolicyCase>
{
};

TEST_P(ReadPolicy, Decides)
{
    const PolicyCase& c = GetParam();
    EXPECT_EQ(toString(ThreadReadPolicy::evaluate(c.replyCount, c.latestAt, u"$latest"_s, c.mine, c.openedAt,
                  c.receiptAt, c.receiptEventId)),
        toString(c.expected));
}

constexpr qint64 kHour = 3'600'000;

INSTANTIATE_TEST_SUITE_P(Table, ReadPolicy,
    ::testing::Values(PolicyCase{"noRepliesWithTime", 0, kReplyAt, false, {}, {}, {}, ThreadReadState::empty},
        PolicyCase{"repliesWithoutTime", 2, std::nullopt, false, {}, {}, {}, ThreadReadState::empty},
        PolicyCase{"ownWithoutAnything", 1, kReplyAt, true, {}, {}, {}, ThreadReadState::ownLatestReply},
        PolicyCase{"ownBeatsOlderReceipt", 1, kReplyAt, true, {}, at(-1000), u"$old"_s,
            ThreadReadState::ownLatestReply},
        PolicyCase{"receiptNamesReplyThoughOlder", 3, kReplyAt, false, {}, at(-kHour), u"$latest"_s,
            ThreadReadState::read},
        PolicyCase{"receiptOlder", 3, kReplyAt, false, {}, at(-1000), u"$old"_s, ThreadReadState::unread},
        // A thread marked read here whose receipt never went out must stay read.
        PolicyCase{"receiptOlderOpenedLater", 3, kReplyAt, false, at(kHour), at(-1000), u"$old"_s,
            ThreadReadState::read},
        PolicyCase{"receiptLaterOpenedOlder", 3, kReplyAt, false, at(-kHour), at(1000), u"$old"_s,
            ThreadReadState::read},
        PolicyCase{"bothOlder", 3, kReplyAt, false, at(-kHour), at(-1), u"$old"_s, ThreadReadState::unread},
        PolicyCase{"receiptEqual", 1, kReplyAt, false, {}, at(0), u"$old"_s, ThreadReadState::read},
        PolicyCase{"emptyReceiptIdIgnored", 1, kReplyAt, false, {}, at(-1), u""_s, ThreadReadState::unread},
        PolicyCase{"openedEqual", 1, kReplyAt, false, at(0), {}, {}, ThreadReadState::read},
        PolicyCase{"openedOneMsOlder", 1, kReplyAt, false, at(-1), {}, {}, ThreadReadState::unread},
        PolicyCase{"openedInOtherZone", 1, kReplyAt, false, kReplyAt.toOffsetFromUtc(3600 * 7), {}, {},
            ThreadReadState::read},
        PolicyCase{"nothingKnown", 1, kReplyAt, false, {}, {}, {}, ThreadReadState::unread}));

TEST(ThreadSummaryFactory, CopiesFactsAndPicksPreview)
{
    ThreadSummaryInput input{.rootEventId = u"$root"_s,
        .replyCount = 4,
        .latestReplyEventId = u"$r4"_s,
        .latestReplyAt = kReplyAt,
        .latestReplySenderId = u"@b:x"_s,
        .latestReplySenderName = u"Bình"_s,
        .latestReplySenderAvatarUrl = u"mxc://x/a"_s,
        .latestReplyBody = u"<b>Chào</b>   bạn"_s};
    const ThreadSummary summary = ThreadSummaryFactory::build(input, std::nullopt, {.receiptAt = at(1)});
    EXPECT_EQ(summary.latestReplyPreview, u"Chào bạn"_s);
    EXPECT_EQ(summary.readState, ThreadReadState::read);
    EXPECT_EQ(summary.latestReplySenderAvatarUrl, input.latestReplySenderAvatarUrl);
    EXPECT_EQ(summary.toString(),
        u"ThreadSummary(rootEventId: $root, replyCount: 4, latestReplySenderName: Bình, latestReplyPreview: "
        u"Chào bạn, readState: ThreadReadState.read)"_s);

    for (const std::optional<QString>& body : {std::optional<QString>(), std::optional<QString>(u""_s),
             std::optional<QString>(u"   \n "_s), std::optional<QString>(u"<mx-reply>q</mx-reply>"_s)}) {
        input.latestReplyBody = body;
        EXPECT_EQ(ThreadSummaryFactory::build(input, std::nullopt).latestReplyPreview, u"Có phản hồi mới"_s)
            << (body ? body->toStdString() : "none");
    }
}

struct PreviewCase
{
    const char* name;
    QString text;
    QString expected;
};

void PrintTo(const PreviewCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoundedPreview : public ::testing::TestWithParam<PreviewCase>
{
};

TEST_P(BoundedPreview, IsOneShortLine)
{
    const QString preview = boundedThreadPreview(GetParam().text);
    EXPECT_EQ(preview, GetParam().expected);
    EXPECT_LE(preview.size(), kThreadPreviewMaxUnits);
}

const QString kFamily = u"👨‍👩‍👧"_s; // eight code units, one character
const QString kLong = u"[Nội dung xem trước dài]"_s;

INSTANTIATE_TEST_SUITE_P(Table, BoundedPreview,
    ::testing::Values(PreviewCase{"empty", u""_s, u""_s},
        PreviewCase{"short", u"xin chào"_s, u"xin chào"_s},
        PreviewCase{"plainCutTo320", QString(5000, u'a'), QString(320, u'a')},
        PreviewCase{"cutInsideBlockquote", u"<blockquote>"_s + QString(5000, u'q'), kLong},
        PreviewCase{"cutInsideReplyBlock", u"<MX-REPLY>"_s + QString(5000, u'q'), kLong},
        PreviewCase{"closedBlockquoteThenLong", u"<blockquote>q</blockquote>"_s + QString(5000, u'b'),
            QString(320, u'b')},
        PreviewCase{"cutOpenTag", QString(4090, u'a') + u"<span class=\"x\">"_s, kLong},
        PreviewCase{"cutQuotedReply", u"> quoted\n> more "_s + QString(5000, u'q'), kLong},
        PreviewCase{"headerWithBlankLine", u"In reply to <@b:x>\nquoted\n\nchào anh"_s, u"chào anh"_s},
        PreviewCase{"headerWithoutBlankLineUncut", u"In reply to @b:x hello"_s, u"In reply to @b:x hello"_s},
        PreviewCase{"headerWithoutBlankLineCut", u"in reply to <@b:x> "_s + QString(5000, u'h'), kLong},
        // 316 units then a character of 8: it would pass 320 and is left out whole.
        PreviewCase{"emojiStraddles320", QString(316, u'a') + kFamily + u"b"_s, QString(316, u'a')},
        PreviewCase{"emojiFits", QString(312, u'a') + kFamily + u"b"_s, QString(312, u'a') + kFamily},
        // The 4096th unit is a high surrogate: the pair is dropped, never split.
        PreviewCase{"surrogateAt4096", QString(4095, u'a') + u"😀"_s + QString(10, u'z'), QString(320, u'a')},
        PreviewCase{"emojiAt4096", QString(4093, u'a') + kFamily, QString(320, u'a')},
        PreviewCase{"onlyReplyBlock", u"<mx-reply><blockquote>q</blockquote></mx-reply>"_s, u"Bạn có tin nhắn mới"_s}));

TEST(ThreadMessagePreview, FollowsTheMessageKind)
{
    EXPECT_EQ(threadMessagePreview(nullptr, true), u"Tin nhắn gốc chưa được tải"_s);
    EXPECT_EQ(threadMessagePreview(nullptr), u""_s);

    struct Case
    {
        const char* name;
        TimelineMessage message;
        QString asRoot;
        QString asReply;
    };
    const Case cases[] = {
        {"redacted", {.body = u"x"_s, .isRedacted = true}, u"Tin nhắn đã bị thu hồi"_s, u"Tin nhắn đã bị thu hồi"_s},
        {"encrypted", {.type = MessageType::encrypted}, u"Chưa giải mã được tin nhắn gốc"_s,
            u"Chưa giải mã được phản hồi"_s},
        {"text", {.body = u"  chào\n bạn "_s}, u"chào bạn"_s, u"chào bạn"_s},
        {"imageNoBody", {.type = MessageType::image}, u"[Hình ảnh]"_s, u"[Hình ảnh]"_s},
        {"imageWithCaption", {.body = u"ảnh đẹp"_s, .type = MessageType::image}, u"ảnh đẹp"_s, u"ảnh đẹp"_s},
        {"video", {.type = MessageType::video}, u"[Video]"_s, u"[Video]"_s},
        {"audio", {.type = MessageType::audio}, u"[Âm thanh]"_s, u"[Âm thanh]"_s},
        {"fileNamed", {.type = MessageType::file, .filename = u"báo cáo.pdf"_s}, u"báo cáo.pdf"_s,
            u"báo cáo.pdf"_s},
        {"fileUnnamed", {.type = MessageType::file}, u"[Tệp]"_s, u"[Tệp]"_s},
        {"emptyText", {.body = u"   "_s}, u"Tin nhắn gốc không có nội dung"_s, u""_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(threadMessagePreview(&c.message, true), c.asRoot) << c.name;
        EXPECT_EQ(threadMessagePreview(&c.message, false), c.asReply) << c.name;
    }
}

} // namespace
} // namespace zv
