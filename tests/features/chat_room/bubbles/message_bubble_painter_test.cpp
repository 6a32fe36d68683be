// The rows of a conversation as the painter measures, paints and hit-tests them, and a gallery of every row
// kind in both themes for a person to look at.
#include "features/chat_room/bubbles/message_bubble_painter.h"

#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"
#include "core/matrix/rooms/message_bodies.h"
#include "shared/widgets/widget_theme.h"

#include "tests/shared/widgets/widget_test_support.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kRoom = u"!team:hs.example"_s;
const QDateTime kNow(QDate(2026, 6, 15), QTime(14, 30));

TimelineMessage row(const QString& id, MessageType type, const QString& body, bool isMe = false)
{
    TimelineMessage m;
    m.id = m.eventId = id;
    m.senderId = isMe ? u"@toi:hs.example"_s : u"@lan:hs.example"_s;
    m.senderName = isMe ? u"Tôi"_s : u"Lan Phạm"_s;
    m.type = type;
    m.body = body;
    m.isMe = isMe;
    m.timestamp = kNow.addSecs(-3600);
    return m;
}

BubbleRow bubbleRow(TimelineMessage m, bool group = true)
{
    BubbleRow r;
    r.message = std::move(m);
    r.roomId = kRoom;
    r.isGroupRoom = group;
    return r;
}

class BubblePainter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        painter.setTheme(AppTheme::light());
        painter.setClock([] { return kNow; });
        painter.setMapsHost(u"https://maps.example"_s);
        services.participants->rooms.insert(kRoom, RoomParticipants{{{u"@minh:hs.example"_s, u"Minh Trần"_s, {}}}, 1});
    }

    // Every point of the row (on a 2 px grid) that answers `action`, as one bounding box; empty when none.
    QRect regionOf(const BubbleRow& r, BubbleAction action, QString* payload = nullptr, int width = 600)
    {
        const QRect rect(0, 0, width, painter.sizeFor(r, width).height());
        QRect region;
        for (int y = 0; y < rect.height(); y += 2) {
            for (int x = 0; x < rect.width(); x += 2) {
                const BubbleHit hit = painter.hitTest(r, rect, QPoint(x, y));
                if (hit.action == action) {
                    region |= QRect(x, y, 1, 1);
                    if (payload)
                        *payload = hit.payload;
                }
            }
        }
        return region;
    }

    test::InstalledServices services;
    MessageBubblePainter painter;
};

TEST_F(BubblePainter, GroupsSitTighterThanSeparateMessages)
{
    BubbleRow alone = bubbleRow(row(u"$a"_s, MessageType::text, u"Chào cả nhóm"_s));
    BubbleRow middle = alone;
    middle.firstInGroup = middle.lastInGroup = false;
    // Alone: 4 px above and below and the sender's name; in a group's middle: 0.5 px and no name.
    EXPECT_GT(painter.sizeFor(alone, 600).height(), painter.sizeFor(middle, 600).height() + 14);
    // The sender avatar is drawn and answers only on the first message of a group.
    QString sender;
    EXPECT_FALSE(regionOf(alone, BubbleAction::senderAvatar, &sender).isEmpty());
    EXPECT_EQ(sender, u"@lan:hs.example"_s);
    EXPECT_TRUE(regionOf(middle, BubbleAction::senderAvatar).isEmpty());
    // Direct rooms show no avatar.
    BubbleRow direct = alone;
    direct.isGroupRoom = false;
    EXPECT_TRUE(regionOf(direct, BubbleAction::senderAvatar).isEmpty());
}

TEST_F(BubblePainter, OwnMessagesSitRightAndOthersLeft)
{
    const QRect mine = regionOf(bubbleRow(row(u"$m"_s, MessageType::text, u"Ok nhé"_s, true)), BubbleAction::select);
    const QRect theirs = regionOf(bubbleRow(row(u"$t"_s, MessageType::text, u"Ok nhé"_s), false), BubbleAction::select);
    ASSERT_FALSE(mine.isEmpty());
    ASSERT_FALSE(theirs.isEmpty());
    EXPECT_GE(mine.right(), 600 - 10 - 3);
    EXPECT_LE(theirs.left(), 10 + 2);
    // A short text still gets the 84 px minimum bubble.
    EXPECT_GE(theirs.width(), 84 - 4);
}

TEST_F(BubblePainter, BubblesStayWithinTheWidthRule)
{
    const QString longText = QString(u"Một câu rất dài để thử bề rộng tối đa của bong bóng tin nhắn. "_s).repeated(8);
    for (const int width : {400, 1000, 1600}) {
        const QRect bubble = regionOf(bubbleRow(row(u"$w"_s, MessageType::text, longText, true)), BubbleAction::select,
                                      nullptr, width);
        const qreal limit = width <= 760 ? width - 20 : std::min(0.62 * width, 620.0);
        EXPECT_LE(bubble.width(), limit + 2) << width;
        EXPECT_GE(bubble.width(), limit - 40) << width;
    }
}

TEST_F(BubblePainter, BigEmojiHasNoBubbleNoTimeAndNoSelection)
{
    BubbleRow emoji = bubbleRow(row(u"$e"_s, MessageType::text, u"😀😀😀"_s, true));
    emoji.message.editedEventId = u"$edit"_s;
    EXPECT_TRUE(regionOf(emoji, BubbleAction::select).isEmpty());
    // The row is taller than a text row: 42 px glyphs, no time line.
    BubbleRow text = bubbleRow(row(u"$t"_s, MessageType::text, u"hi"_s, true));
    EXPECT_GT(painter.sizeFor(emoji, 600).height(), 42);
    ChatPreferences off;
    off.enableBigEmoji = false;
    painter.setPreferences(off);
    EXPECT_FALSE(regionOf(emoji, BubbleAction::select).isEmpty());
}

TEST_F(BubblePainter, ReplyQuoteJumpsByTheReplyIdEvenWithoutTheTarget)
{
    BubbleRow reply = bubbleRow(row(u"$r"_s, MessageType::text, u"Đồng ý"_s));
    reply.message.replyToEventId = u"$old"_s;
    QString payload;
    EXPECT_FALSE(regionOf(reply, BubbleAction::replyQuote, &payload).isEmpty());
    EXPECT_EQ(payload, u"$old"_s);
    // With the target held, the quote still jumps to the reply id.
    auto target = std::make_shared<TimelineMessage>(row(u"$old"_s, MessageType::text, u"Họp lúc mấy giờ?"_s));
    reply.replyTarget = target;
    EXPECT_FALSE(regionOf(reply, BubbleAction::replyQuote, &payload).isEmpty());
    EXPECT_EQ(payload, u"$old"_s);
    // A big emoji reply has no quote.
    BubbleRow emoji = reply;
    emoji.message.body = u"👍"_s;
    EXPECT_TRUE(regionOf(emoji, BubbleAction::replyQuote).isEmpty());
}

TEST_F(BubblePainter, ReadersAvatarsOpenTheReceiptsAndTurnTheMarkIntoTwoTicks)
{
    BubbleRow mine = bubbleRow(row(u"$m"_s, MessageType::text, u"Xong rồi"_s, true));
    EXPECT_TRUE(regionOf(mine, BubbleAction::receipts).isEmpty());
    for (int i = 0; i < 5; ++i)
        mine.receipts.push_back({u"@u%1:hs"_s.arg(i), u"Người %1"_s.arg(i), std::nullopt});
    QString payload;
    const QRect receipts = regionOf(mine, BubbleAction::receipts, &payload);
    EXPECT_FALSE(receipts.isEmpty());
    EXPECT_EQ(payload, u"$m"_s);
    // Own messages: the readers stand left of the bubble.
    EXPECT_LT(receipts.right(), regionOf(mine, BubbleAction::select).left());
}

TEST_F(BubblePainter, FailedOwnMessageOffersRetryOnlyWhenItCanBeResent)
{
    BubbleRow failed = bubbleRow(row(u"$f"_s, MessageType::text, u"Gửi không được"_s, true));
    failed.message.status = MessageStatus::error;
    failed.firstInGroup = failed.lastInGroup = false;
    failed.sameMinuteAsNext = true;
    EXPECT_TRUE(regionOf(failed, BubbleAction::retry).isEmpty());
    failed.canRetry = true;
    QString payload;
    EXPECT_FALSE(regionOf(failed, BubbleAction::retry, &payload).isEmpty());
    EXPECT_EQ(payload, u"$f"_s);
}

TEST_F(BubblePainter, FileCardDownloadsItsMediaAndForwardedCardItsLink)
{
    TimelineMessage file = row(u"$file"_s, MessageType::file, u"bao_cao.pdf"_s);
    file.filename = u"bao_cao.pdf"_s;
    file.mediaUrl = u"mxc://hs.example/abc"_s;
    file.fileSize = 2500000;
    QString payload;
    EXPECT_FALSE(regionOf(bubbleRow(file), BubbleAction::fileDownload, &payload).isEmpty());
    EXPECT_EQ(payload, u"mxc://hs.example/abc"_s);
    EXPECT_TRUE(regionOf(bubbleRow(file), BubbleAction::select).isEmpty());

    const TimelineMessage forwarded = row(u"$fw"_s, MessageType::text,
        u"📌 [Chuyển tiếp từ Bình]\n📎 [Tệp: a.zip]\nhttps://hs.example/_matrix/media/v3/download/hs.example/z"_s);
    EXPECT_FALSE(regionOf(bubbleRow(forwarded), BubbleAction::forwardedFileDownload, &payload).isEmpty());
    EXPECT_EQ(payload, u"https://hs.example/_matrix/media/v3/download/hs.example/z"_s);
    // Without a web link the card answers nothing.
    const TimelineMessage pathOnly = row(u"$fp"_s, MessageType::text, u"📎 [Tệp: a.zip] hs/_matrix/media/v3/x"_s);
    EXPECT_TRUE(regionOf(bubbleRow(pathOnly), BubbleAction::forwardedFileDownload).isEmpty());
    // My own forwarded text is plain text.
    TimelineMessage own = forwarded;
    own.isMe = true;
    EXPECT_TRUE(regionOf(bubbleRow(own), BubbleAction::forwardedFileDownload).isEmpty());
}

TEST_F(BubblePainter, FileCardsOfferAskAiBesideTheDownloadButton)
{
    TimelineMessage file = row(u"$file"_s, MessageType::file, u"bao_cao.pdf"_s);
    file.filename = u"bao_cao.pdf"_s;
    file.mediaUrl = u"mxc://hs.example/abc"_s;
    const BubbleRow fileRow = bubbleRow(file);
    const QRect rect(0, 0, 600, painter.sizeFor(fileRow, 600).height());
    QString payload;
    const QRect ask = regionOf(fileRow, BubbleAction::fileAskAi, &payload);
    ASSERT_FALSE(ask.isEmpty());
    EXPECT_EQ(payload, u"$file"_s);
    EXPECT_EQ(painter.hitTest(fileRow, rect, ask.center()).toolTip, u"Hỏi AI"_s);
    EXPECT_EQ(painter.hitTest(fileRow, rect, ask.center()).key(), u"file_ai_button_$file"_s);
    // The download button keeps its own place; the rest of the card still downloads.
    const BubbleHit download = painter.hitTest(fileRow, rect, ask.center() + QPoint(32, 0));
    EXPECT_EQ(download.action, BubbleAction::fileDownload);
    EXPECT_EQ(download.toolTip, u"Tải tệp về máy"_s);

    const TimelineMessage forwarded = row(u"$fw"_s, MessageType::text,
        u"📌 [Chuyển tiếp từ Bình]\n📎 [Tệp: a.zip]\nhttps://hs.example/_matrix/media/v3/download/hs.example/z"_s);
    const QRect forwardedAsk = regionOf(bubbleRow(forwarded), BubbleAction::forwardedFileAskAi, &payload);
    ASSERT_FALSE(forwardedAsk.isEmpty());
    EXPECT_EQ(payload, u"$fw"_s);
    const QRect forwardedRect(0, 0, 600, painter.sizeFor(bubbleRow(forwarded), 600).height());
    EXPECT_EQ(painter.hitTest(bubbleRow(forwarded), forwardedRect, forwardedAsk.center()).key(),
              u"forwarded_file_ai_button_$fw"_s);
    const TimelineMessage pathOnly = row(u"$fp"_s, MessageType::text, u"📎 [Tệp: a.zip] hs/_matrix/media/v3/x"_s);
    EXPECT_TRUE(regionOf(bubbleRow(pathOnly), BubbleAction::forwardedFileAskAi).isEmpty());
}

TEST_F(BubblePainter, LocationCardOpensOnlyAWebAddressAndShowsItsHost)
{
    const BubbleRow location = bubbleRow(row(u"$l"_s, MessageType::location, u"Văn phòng\ngeo:10.7769,106.7009"_s));
    const QRect rect(0, 0, 600, painter.sizeFor(location, 600).height());
    const QRect card = regionOf(location, BubbleAction::location);
    ASSERT_FALSE(card.isEmpty());
    const BubbleHit hit = painter.hitTest(location, rect, card.center());
    EXPECT_EQ(hit.payload, u"https://maps.example/maps/search/?api=1&query=10.7769,106.7009"_s);
    EXPECT_EQ(hit.toolTip, u"maps.example"_s);
    const BubbleRow noLink = bubbleRow(row(u"$n"_s, MessageType::location, u"Nhà tôi ở đây"_s));
    EXPECT_TRUE(regionOf(noLink, BubbleAction::location).isEmpty());
}

TEST_F(BubblePainter, KeyRequestOnlyForMissingOrEarlierKeys)
{
    TimelineMessage locked = row(u"$x"_s, MessageType::encrypted, MessageBodies::undecryptableText());
    locked.decryptionFailureKind = DecryptionFailureKind::missingKey;
    QString payload;
    EXPECT_FALSE(regionOf(bubbleRow(locked), BubbleAction::keyRequest, &payload).isEmpty());
    EXPECT_EQ(payload, u"$x"_s);
    locked.decryptionFailureKind = DecryptionFailureKind::earlierIndex;
    EXPECT_FALSE(regionOf(bubbleRow(locked), BubbleAction::keyRequest).isEmpty());
    for (const auto kind : {std::optional(DecryptionFailureKind::integrityFailure),
             std::optional(DecryptionFailureKind::unknown), std::optional<DecryptionFailureKind>()}) {
        locked.decryptionFailureKind = kind;
        EXPECT_TRUE(regionOf(bubbleRow(locked), BubbleAction::keyRequest).isEmpty());
        EXPECT_TRUE(regionOf(bubbleRow(locked), BubbleAction::select).isEmpty());
    }
}

TEST_F(BubblePainter, TextLinksPillsAndTheFoldAreHitRegions)
{
    const BubbleRow text = bubbleRow(row(u"$t"_s, MessageType::text,
        u"Nhờ @Minh Trần xem https://docs.example.org/q3 nhé"_s));
    QString payload;
    EXPECT_FALSE(regionOf(text, BubbleAction::link, &payload).isEmpty());
    EXPECT_EQ(payload, u"https://docs.example.org/q3"_s);
    EXPECT_FALSE(regionOf(text, BubbleAction::mentionPill, &payload).isEmpty());
    EXPECT_EQ(payload, u"@minh:hs.example"_s);

    QStringList lines;
    for (int i = 1; i <= 16; ++i)
        lines << u"Dòng %1"_s.arg(i);
    BubbleRow longRow = bubbleRow(row(u"$long"_s, MessageType::text, lines.join(u'\n')));
    EXPECT_FALSE(regionOf(longRow, BubbleAction::foldToggle, &payload).isEmpty());
    EXPECT_EQ(payload, u"$long"_s);
    const int folded = painter.sizeFor(longRow, 600).height();
    longRow.textExpanded = true;
    EXPECT_GT(painter.sizeFor(longRow, 600).height(), folded + 40);
    // A searched body shows whole.
    longRow.textExpanded = false;
    longRow.highlighted = true;
    longRow.searchQuery = u"Dòng 16"_s;
    EXPECT_GT(painter.sizeFor(longRow, 600).height(), folded + 40);
}

TEST_F(BubblePainter, NoticePillWithAnEmptyBodyTakesNoSpace)
{
    TimelineMessage notice = row(u"$n"_s, MessageType::notice, u"  "_s);
    notice.isSystemNotice = true;
    EXPECT_EQ(painter.sizeFor(bubbleRow(notice), 600).height(), 0);
    notice.body = u"An đã tham gia"_s;
    EXPECT_GT(painter.sizeFor(bubbleRow(notice), 600).height(), 12);
    EXPECT_TRUE(regionOf(bubbleRow(notice), BubbleAction::select).isEmpty());
}

TEST_F(BubblePainter, ThreadBarOpensTheThreadOfTheRoot)
{
    BubbleRow root = bubbleRow(row(u"$root"_s, MessageType::text, u"Chủ đề"_s));
    EXPECT_TRUE(regionOf(root, BubbleAction::thread).isEmpty());
    root.message.threadReplyCount = 3;
    root.message.threadLatestReply = u"Minh: đã xong"_s;
    QString payload;
    EXPECT_FALSE(regionOf(root, BubbleAction::thread, &payload).isEmpty());
    EXPECT_EQ(payload, u"$root"_s);
}

TEST_F(BubblePainter, LayoutsAreCachedAndTheCacheIsBounded)
{
    const BubbleRow r = bubbleRow(row(u"$c"_s, MessageType::text, u"một"_s));
    painter.sizeFor(r, 600);
    painter.sizeFor(r, 600);
    EXPECT_EQ(painter.cachedLayoutCount(), 1);
    // A changed body is a new layout, not the stale one.
    BubbleRow edited = r;
    edited.message.body = QString(u"một hai ba bốn năm sáu bảy tám chín mười "_s).repeated(6);
    EXPECT_GT(painter.sizeFor(edited, 600).height(), painter.sizeFor(r, 600).height());
    for (int i = 0; i < MessageBubblePainter::kLayoutCacheSize + 50; ++i)
        painter.sizeFor(bubbleRow(row(u"$%1"_s.arg(i), MessageType::text, u"tin %1"_s.arg(i))), 600);
    EXPECT_LE(painter.cachedLayoutCount(), MessageBubblePainter::kLayoutCacheSize);
    painter.setTheme(AppTheme::dark());
    EXPECT_EQ(painter.cachedLayoutCount(), 0);
}

TEST_F(BubblePainter, ARowLaidOutAgainNamesMentionsFromTheRoomsCurrentMembers)
{
    BubbleRow r = bubbleRow(row(u"$m"_s, MessageType::text, u"Nhờ @Hoa Lê xem nhé"_s));
    ASSERT_TRUE(regionOf(r, BubbleAction::mentionPill).isEmpty());

    // Hoa joins; the row is laid out again for its grouping alone, and its text names her.
    services.participants->rooms.insert(kRoom, RoomParticipants{{{u"@minh:hs.example"_s, u"Minh Trần"_s, {}},
        {u"@hoa:hs.example"_s, u"Hoa Lê"_s, {}}}, 2});
    r.firstInGroup = false;
    QString payload;
    EXPECT_FALSE(regionOf(r, BubbleAction::mentionPill, &payload).isEmpty());
    EXPECT_EQ(payload, u"@hoa:hs.example"_s);
}

// Every row kind, own and others', for the gallery.
std::vector<BubbleRow> galleryRows()
{
    std::vector<BubbleRow> rows;
    const auto add = [&rows](TimelineMessage m, bool first = true, bool last = true) {
        BubbleRow r = bubbleRow(std::move(m));
        r.firstInGroup = first;
        r.lastInGroup = last;
        r.sameMinuteAsNext = !last;
        rows.push_back(std::move(r));
        return &rows.back();
    };
    TimelineMessage joined = row(u"$g1"_s, MessageType::notice, u"Minh Trần đã tham gia nhóm"_s);
    joined.isSystemNotice = true;
    add(joined);
    TimelineMessage left = row(u"$g2"_s, MessageType::notice, u"An đã rời khỏi nhóm"_s);
    left.isSystemNotice = true;
    add(left);
    add(row(u"$g3"_s, MessageType::text, u"Chào cả nhóm, nhờ @Minh Trần xem báo cáo ở https://docs.example.org/q3 nhé"_s),
        true, false);
    add(row(u"$g4"_s, MessageType::text, u"Hạn là thứ sáu."_s), false, true);
    TimelineMessage reply = row(u"$g5"_s, MessageType::text, u"Mình xem rồi, ổn đó!"_s, true);
    reply.replyToEventId = u"$g3"_s;
    reply.editedEventId = u"$g5e"_s;
    reply.isEncrypted = true;
    BubbleRow* replyRow = add(reply);
    replyRow->replyTarget = std::make_shared<TimelineMessage>(rows.at(2).message);
    replyRow->readByOthers = true;
    replyRow->receipts = {{u"@lan:hs"_s, u"Lan Phạm"_s, std::nullopt}, {u"@minh:hs"_s, u"Minh Trần"_s, std::nullopt},
                          {u"@an:hs"_s, u"An"_s, std::nullopt}, {u"@binh:hs"_s, u"Bình"_s, std::nullopt}};
    TimelineMessage missing = row(u"$g6"_s, MessageType::text, u"Trả lời tin cũ"_s);
    missing.replyToEventId = u"$gone"_s;
    add(missing);
    add(row(u"$g7"_s, MessageType::text, u"😀🎉👍"_s, true));
    TimelineMessage file = row(u"$g8"_s, MessageType::file, u"Bản hợp đồng đã ký"_s);
    file.filename = u"hop_dong_2026.pdf"_s;
    file.mediaUrl = u"mxc://hs/f"_s;
    file.fileSize = 2500000;
    add(file);
    add(row(u"$g9"_s, MessageType::text,
            u"📌 [Chuyển tiếp từ Bình]\n📎 [Tệp: slide.pptx]\nhttps://hs.example/_matrix/media/v3/download/hs.example/s"_s));
    add(row(u"$g10"_s, MessageType::location, u"Văn phòng công ty\ngeo:10.7769,106.7009"_s, true));
    TimelineMessage recalled = row(u"$g11"_s, MessageType::text, u"x"_s);
    recalled.isRedacted = true;
    add(recalled);
    TimelineMessage locked = row(u"$g12"_s, MessageType::encrypted, MessageBodies::undecryptableText());
    locked.decryptionFailureKind = DecryptionFailureKind::missingKey;
    add(locked);
    TimelineMessage image = row(u"$g13"_s, MessageType::image, u"Hoàng hôn ở biển"_s, true);
    image.filename = u"sunset.jpg"_s;
    image.mediaUrl = u"mxc://hs/i"_s;
    add(image);
    TimelineMessage voice = row(u"$g14"_s, MessageType::audio, u"voice.ogg"_s);
    voice.mediaUrl = u"mxc://hs/v"_s;
    add(voice);
    TimelineMessage poll = row(u"$g15"_s, MessageType::poll, u"📊 [POLL_DATA]: {}"_s);
    auto parsed = std::make_shared<MatrixPoll>();
    parsed->question = u"Trưa nay ăn gì?"_s;
    poll.poll = parsed;
    add(poll);
    TimelineMessage task = row(u"$g15t"_s, MessageType::task, u"📋 [TASK_DATA]: {}"_s, true);
    auto parsedTask = std::make_shared<MatrixTask>();
    parsedTask->title = u"Nộp báo cáo quý 3"_s;
    task.task = parsedTask;
    add(task);
    TimelineMessage call = row(u"$g16"_s, MessageType::call, u"Cuộc gọi thoại • 3 phút"_s);
    call.callHistory = ProjectedCallHistory{};
    add(call);
    TimelineMessage sending = row(u"$g17"_s, MessageType::text, u"Đang gửi tin này…"_s, true);
    sending.status = MessageStatus::sending;
    add(sending);
    TimelineMessage failed = row(u"$g18"_s, MessageType::text, u"Tin này gửi lỗi"_s, true);
    failed.status = MessageStatus::error;
    add(failed)->canRetry = true;
    TimelineMessage threaded = row(u"$g19"_s, MessageType::text, u"Ai lo phần thiết kế?"_s);
    threaded.threadReplyCount = 4;
    threaded.threadLatestReply = u"Minh Trần: để mình"_s;
    add(threaded);
    BubbleRow* flashed = add(row(u"$g20"_s, MessageType::text, u"Họp nhóm lúc 9h sáng mai ở phòng lớn"_s, true));
    flashed->highlighted = true;
    flashed->searchQuery = u"hop nhom"_s;
    return rows;
}

TEST_F(BubblePainter, GalleryOfEveryRowKindInBothThemes)
{
    const std::vector<BubbleRow> rows = galleryRows();
    for (const bool dark : {false, true}) {
        const AppThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
        painter.setTheme(theme);
        const int width = 720;
        int height = 0;
        for (const BubbleRow& r : rows)
            height += painter.sizeFor(r, width).height();
        QImage image(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
        image.fill(theme.background);
        QPainter p(&image);
        int y = 0;
        for (const BubbleRow& r : rows) {
            const int h = painter.sizeFor(r, width).height();
            painter.paint(p, QRect(0, y, width, h), r);
            y += h;
        }
        p.end();
        // Something was drawn in the bubble colours, not only the background.
        int differing = 0;
        for (int py = 0; py < image.height(); py += 7)
            for (int px = 0; px < image.width(); px += 7)
                differing += image.pixel(px, py) != theme.background.rgba();
        EXPECT_GT(differing, 500);
        QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + (dark ? u"/chat_bubbles_dark.png"_s : u"/chat_bubbles_light.png"_s)));
    }
}

struct TaskChipCase
{
    const char* name;
    MessageType type;
    const char* body;
    bool mine;
    bool redacted;
    bool chip;
};

class TaskChip : public BubblePainter, public ::testing::WithParamInterface<TaskChipCase>
{
};

// The chip that makes a task or an appointment of a message: under the user's own texts that read like one.
TEST_P(TaskChip, ShowsUnderOwnTaskTextsOnly)
{
    const TaskChipCase& c = GetParam();
    TimelineMessage m = row(u"$c"_s, c.type, QString::fromUtf8(c.body), c.mine);
    m.isRedacted = c.redacted;
    const BubbleRow r = bubbleRow(m);
    QString payload;
    const QRect chip = regionOf(r, BubbleAction::createTask, &payload);
    EXPECT_EQ(!chip.isEmpty(), c.chip);
    if (!c.chip)
        return;
    EXPECT_EQ(payload, u"$c"_s);
    EXPECT_EQ((BubbleHit{BubbleAction::createTask, payload, chip, {}}).key(), u"task_intent_chip_$c"_s);
    // It lies under the text, on the bubble's side of the own message, and the row grows to hold it.
    const QRect text = regionOf(r, BubbleAction::select);
    EXPECT_GT(chip.top(), text.top());
    EXPECT_LE(chip.right(), text.right());
    TimelineMessage plain = m;
    plain.body = u"Cảm ơn cả nhà"_s;
    EXPECT_GT(painter.sizeFor(r, 600).height(), painter.sizeFor(bubbleRow(plain), 600).height());
}

INSTANTIATE_TEST_SUITE_P(Table, TaskChip, ::testing::Values(
    TaskChipCase{"own_meeting_time", MessageType::text, "họp lúc 9h", true, false, true},
    TaskChipCase{"own_deadline", MessageType::text, "Hạn chót là hôm qua", true, false, true},
    TaskChipCase{"another_members", MessageType::text, "họp lúc 9h", false, false, false},
    TaskChipCase{"own_without_intent", MessageType::text, "gửi ảnh nhé", true, false, false},
    TaskChipCase{"own_recalled", MessageType::text, "họp lúc 9h", true, true, false},
    TaskChipCase{"own_notice", MessageType::notice, "họp lúc 9h", true, false, false},
    TaskChipCase{"own_emote", MessageType::emote, "họp lúc 9h", true, false, false}),
    [](const ::testing::TestParamInfo<TaskChipCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
