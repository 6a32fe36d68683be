// The thread's reply list (its model and painted rows, as a real view on the offscreen platform) and the thread
// summary bar.
#include "features/thread_widgets/thread_message_list.h"
#include "features/thread_widgets/thread_summary_bar.h"

#include "tests/support/wait_until.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QFuture>
#include <QPromise>
#include <QScrollBar>
#include "shared/widgets/snack_bar_overlay.h"

#include <QCoro/QCoroFuture>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kRoom = u"!room:example.org"_s;
const QString kRoot = u"$root"_s;
const QDateTime kNoon(QDate(2026, 12, 17), QTime(12, 0));

TimelineMessage reply(const QString& id, const QString& sender, int secondsAfterNoon, QString body = u"ừ"_s)
{
    TimelineMessage m;
    m.id = m.eventId = id;
    m.senderId = u"@"_s + sender + u":example.org"_s;
    m.senderName = sender;
    m.body = std::move(body);
    m.timestamp = kNoon.addSecs(secondsAfterNoon);
    m.threadRootId = kRoot;
    m.replyToEventId = kRoot;
    return m;
}

TimelineMessage media(MessageType type, std::optional<QString> url, std::optional<QString> name)
{
    TimelineMessage m = reply(u"$m"_s, u"lan"_s, 0, name.value_or(u"tệp"_s));
    m.type = type;
    m.mediaUrl = std::move(url);
    m.filename = std::move(name);
    return m;
}

// -- what a reply shows --

struct ContentCase
{
    std::string name;
    TimelineMessage message;
    bool picture;
    bool card;
};

class ThreadReplyContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ThreadReplyContent, PictureCardOrText)
{
    const ContentCase& c = GetParam();
    EXPECT_EQ(ThreadMessagePainter::showsPicture(c.message), c.picture);
    EXPECT_EQ(ThreadMessagePainter::showsCard(c.message), c.card);
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadReplyContent, ::testing::Values(
    ContentCase{"image", media(MessageType::image, u"mxc://s/a"_s, u"a.png"_s), true, false},
    ContentCase{"image_empty_url", media(MessageType::image, u""_s, std::nullopt), true, false},
    ContentCase{"image_without_url_is_text", media(MessageType::image, std::nullopt, u"a.png"_s), false, false},
    ContentCase{"file_upper_case_heic", media(MessageType::file, u"mxc://s/b"_s, u"IMG_0001.HEIC"_s), true, false},
    ContentCase{"video_named_gif", media(MessageType::video, u"mxc://s/c"_s, u"meo.gif"_s), true, false},
    ContentCase{"video", media(MessageType::video, u"mxc://s/d"_s, u"clip.mp4"_s), false, true},
    ContentCase{"audio", media(MessageType::audio, u"mxc://s/e"_s, u"ghi-am.ogg"_s), false, true},
    ContentCase{"document", media(MessageType::file, u"mxc://s/f"_s, u"bao-cao.pdf"_s), false, true},
    ContentCase{"file_without_url", media(MessageType::file, std::nullopt, u"bao-cao.pdf"_s), false, false},
    ContentCase{"text_with_url", media(MessageType::text, u"mxc://s/g"_s, std::nullopt), false, false}),
    [](const auto& info) { return info.param.name; });

TEST(ThreadReplyCard, SizesReadInKibibytesWithOneDecimal)
{
    const std::vector<std::pair<qint64, QString>> cases{{1536, u"1.5 KB"_s}, {1000, u"1.0 KB"_s},
        {5 * 1024 * 1024, u"5120.0 KB"_s}, {0, u"0.0 KB"_s}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ThreadMessagePainter::formatKilobytes(bytes), text) << bytes;
}

TEST(ThreadReplyReactions, OnlyTheFirstThreeShow)
{
    TimelineMessage m = reply(u"$r"_s, u"lan"_s, 0);
    m.reactions = {{u"👍"_s, 2}, {u"❤️"_s, 1}, {u"😂"_s, 4}, {u"🎉"_s, 1}};
    const auto shown = ThreadMessagePainter::shownReactions(m);
    ASSERT_EQ(shown.size(), 3u);
    QStringList keys;
    for (const auto& [emoji, count] : shown)
        keys << emoji;
    const QStringList all = m.reactions.keys();
    EXPECT_EQ(keys, all.mid(0, 3));
}

// -- the model --

TEST(ThreadMessageListModel, AnAppendedReplyInsertsItsRowAndRefreshesOnlyTheRowsThatChangedPlace)
{
    ThreadMessageListModel model;
    model.setMessages({reply(u"$1"_s, u"lan"_s, 0), reply(u"$2"_s, u"lan"_s, 30), reply(u"$3"_s, u"minh"_s, 40)});
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.rows()[0].firstInGroup);
    EXPECT_FALSE(model.rows()[0].lastInGroup);
    EXPECT_FALSE(model.rows()[1].firstInGroup);
    EXPECT_TRUE(model.rows()[2].firstInGroup && model.rows()[2].lastInGroup);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    std::vector<TimelineMessage> grown = model.messages();
    grown.push_back(reply(u"$4"_s, u"minh"_s, 50));
    model.setMessages(grown);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts[0][1].toInt(), 3);
    EXPECT_EQ(inserts[0][2].toInt(), 3);
    // "$3" is no longer the last of its run.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changes[0][1].value<QModelIndex>().row(), 2);
    EXPECT_FALSE(model.rows()[2].lastInGroup);
    EXPECT_EQ(model.indexOfEvent(u"$4"_s).row(), 3);

    // Anything else than an append starts over.
    grown.erase(grown.begin());
    model.setMessages(grown);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.indexOfEvent(u"$4"_s).row(), 2);
    EXPECT_FALSE(model.indexOfEvent(u"$1"_s).isValid());
}

TEST(ThreadMessageListModel, NoticesAreRowsOfTheirOwn)
{
    ThreadMessageListModel model;
    TimelineMessage notice = reply(u"$n"_s, u"lan"_s, 10, u"Lan đã ghim một tin nhắn"_s);
    notice.isSystemNotice = true;
    model.setMessages({reply(u"$1"_s, u"lan"_s, 0), notice, reply(u"$2"_s, u"lan"_s, 20)});
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.rows()[1].notice);
    EXPECT_TRUE(model.rows()[2].firstInGroup);
}

// -- the view --

class FakeServices : public ThreadMessageServices
{
public:
    // The retry of failed own replies, when a test gives one.
    std::optional<RoomSends::RetryAction> retry;

    std::optional<QString> senderAccountStatusLabel(const QString&, const QString& senderId) const override
    {
        if (senderId.startsWith(u"@khoa"_s))
            return u"Đã bị chặn"_s;
        return std::nullopt;
    }
    bool isSeen(const QString&, const QString&) const override { return false; }
    std::optional<RoomSends::RetryAction> retryAction(const QString&, const QString&) const override
    {
        return retry;
    }
    void downloadAndSave(QWidget*, const QString& eventId, const QString& fileName, const std::optional<QString>& url,
        const QString& roomId) override
    {
        downloads.append({eventId, fileName, url.value_or(QString()), roomId});
    }
    QList<QStringList> downloads;
};

struct ListUnderTest
{
    ListUnderTest()
    {
        list = std::make_unique<ThreadMessageList>();
        list->resize(480, 700);
        list->setRoom(kRoom, kRoot);
        services = std::make_shared<FakeServices>();
        list->setServices(services);
        list->show();
    }

    void set(std::vector<TimelineMessage> messages)
    {
        list->setMessages(std::move(messages));
        list->doItemsLayout();
        QApplication::processEvents();
    }

    // Every point of the reply's row whose tap does `action`, scanned on a 2-px grid.
    std::vector<QPoint> pointsOf(const QString& eventId, ThreadMessageHit::Action action, QString* payload = nullptr)
    {
        const QModelIndex index = list->messageModel()->indexOfEvent(eventId);
        const QRect rect = list->visualRect(index);
        const ThreadMessageRow& row = list->messageModel()->rows()[size_t(index.row())];
        std::vector<QPoint> points;
        for (int y = rect.top(); y <= rect.bottom(); y += 2) {
            for (int x = rect.left(); x <= rect.right(); x += 2) {
                const ThreadMessageHit hit = list->painter().hitTest(row, rect, QPoint(x, y));
                if (hit.action == action) {
                    points.emplace_back(x, y);
                    if (payload)
                        *payload = hit.payload;
                }
            }
        }
        return points;
    }

    std::unique_ptr<ThreadMessageList> list;
    std::shared_ptr<FakeServices> services;
};

TEST(ThreadMessageList, AnEmptyThreadTakesNoSpace)
{
    ListUnderTest t;
    t.set({});
    EXPECT_FALSE(t.list->isVisible());
    t.set({reply(u"$1"_s, u"lan"_s, 0)});
    EXPECT_TRUE(t.list->isVisible());
}

TEST(ThreadMessageList, OnlyTheFirstReplyOfARunHasTheAvatarAndItOpensTheProfile)
{
    ListUnderTest t;
    t.set({reply(u"$1"_s, u"khoa"_s, 0), reply(u"$2"_s, u"khoa"_s, 30)});
    const auto first = t.pointsOf(u"$1"_s, ThreadMessageHit::Action::avatar);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(t.pointsOf(u"$2"_s, ThreadMessageHit::Action::avatar).empty());
    // Later bubbles line up under the first.
    const auto bubbleLeft = [&](const QString& id) {
        int left = INT_MAX;
        for (const QPoint& p : t.pointsOf(id, ThreadMessageHit::Action::bubble))
            left = std::min(left, p.x());
        return left;
    };
    EXPECT_EQ(bubbleLeft(u"$1"_s), bubbleLeft(u"$2"_s));

    QSignalSpy profile(t.list.get(), &ThreadMessageList::profileRequested);
    t.list->activateAt(first.front(), false, false);
    ASSERT_EQ(profile.count(), 1);
    EXPECT_EQ(profile[0][0].toString(), u"@khoa:example.org"_s);
    EXPECT_EQ(profile[0][3].toString(), kRoom);
}

TEST(ThreadMessageList, QuotesShowOnlyForAnswersToOtherRepliesAndTapToTheAnsweredOne)
{
    ListUnderTest t;
    TimelineMessage answer = reply(u"$2"_s, u"minh"_s, 30);
    answer.replyToEventId = u"$1"_s;
    TimelineMessage lost = reply(u"$3"_s, u"minh"_s, 300);
    lost.replyToEventId = u"$gone"_s;
    t.set({reply(u"$1"_s, u"lan"_s, 0), answer, lost});
    EXPECT_TRUE(t.pointsOf(u"$1"_s, ThreadMessageHit::Action::quote).empty());
    QString target;
    const auto quote = t.pointsOf(u"$2"_s, ThreadMessageHit::Action::quote, &target);
    ASSERT_FALSE(quote.empty());
    EXPECT_EQ(target, u"$1"_s);
    ASSERT_FALSE(t.pointsOf(u"$3"_s, ThreadMessageHit::Action::quote, &target).empty());
    EXPECT_EQ(target, u"$gone"_s);

    QSignalSpy replyTo(t.list.get(), &ThreadMessageList::replyToRequested);
    t.list->activateAt(quote.front(), false, false);
    ASSERT_EQ(replyTo.count(), 1);
    EXPECT_EQ(replyTo[0][0].toString(), u"$1"_s);
}

TEST(ThreadMessageList, GesturesGoBackToTheHost)
{
    ListUnderTest t;
    TimelineMessage mine = reply(u"$me"_s, u"toi"_s, 0, u"của tôi"_s);
    mine.isMe = true;
    mine.reactions = {{u"👍"_s, 2}, {u"❤️"_s, 1}, {u"😂"_s, 1}, {u"🎉"_s, 1}};
    mine.myReactions = {u"👍"_s};
    t.set({mine});
    const auto bubble = t.pointsOf(u"$me"_s, ThreadMessageHit::Action::bubble);
    ASSERT_FALSE(bubble.empty());

    QSignalSpy replyTo(t.list.get(), &ThreadMessageList::replyToRequested);
    QSignalSpy longPress(t.list.get(), &ThreadMessageList::messageLongPressed);
    QSignalSpy react(t.list.get(), &ThreadMessageList::reactRequested);
    QTest::mouseDClick(t.list->viewport(), Qt::LeftButton, {}, bubble.front());
    ASSERT_EQ(replyTo.count(), 1);
    EXPECT_EQ(replyTo[0][0].toString(), u"$me"_s);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, bubble.front(), t.list->viewport()->mapToGlobal(bubble.front()));
    QApplication::sendEvent(t.list->viewport(), &menu);
    ASSERT_EQ(longPress.count(), 1);
    EXPECT_TRUE(longPress[0][1].toBool());

    // Three chips answer taps, each with its own emoji.
    QSet<QString> chips;
    const QModelIndex index = t.list->messageModel()->indexOfEvent(u"$me"_s);
    const QRect rect = t.list->visualRect(index);
    for (int y = rect.top(); y <= rect.bottom(); y += 2) {
        for (int x = rect.left(); x <= rect.right(); x += 2) {
            const auto hit = t.list->painter().hitTest(t.list->messageModel()->rows()[0], rect, {x, y});
            if (hit.action == ThreadMessageHit::Action::reaction && !chips.contains(hit.payload)) {
                chips.insert(hit.payload);
                t.list->activateAt({x, y}, false, false);
            }
        }
    }
    EXPECT_EQ(chips.size(), 3);
    ASSERT_EQ(react.count(), 3);
    EXPECT_EQ(react[0][0].toString(), u"$me"_s);
}

TEST(ThreadMessageList, RetryingAFailedReplyRunsOnceAndSaysWhenItFails)
{
    ListUnderTest t;
    QWidget page;
    page.resize(480, 700);
    t.list->setParent(&page);
    page.show();
    std::vector<QString> attempts;
    std::shared_ptr<QPromise<std::optional<QString>>> gate;
    t.services->retry = [&]() -> QCoro::Task<std::optional<QString>> {
        attempts.push_back(u"retry"_s);
        gate = std::make_shared<QPromise<std::optional<QString>>>();
        gate->start();
        QFuture<std::optional<QString>> outcome = gate->future();
        co_return co_await outcome;
    };
    t.list->setServices(t.services);
    TimelineMessage failed = reply(u"$f"_s, u"toi"_s, 0, u"không gửi được"_s);
    failed.isMe = true;
    failed.status = MessageStatus::error;
    t.set({failed});
    const auto retry = t.pointsOf(u"$f"_s, ThreadMessageHit::Action::retry);
    ASSERT_FALSE(retry.empty());
    t.list->activateAt(retry.front(), false, false);
    t.list->activateAt(retry.front(), false, false);
    EXPECT_EQ(attempts.size(), 1u);
    ASSERT_TRUE(gate);
    gate->addResult(std::nullopt);
    gate->finish();
    ASSERT_TRUE(test::waitUntil([&] { return SnackBarOverlay::current(&page) != nullptr; }));
    EXPECT_EQ(SnackBarOverlay::current(&page)->text(), u"Gửi thất bại. Tin nhắn vẫn được giữ lại."_s);
    // The mark offers the retry again.
    ASSERT_TRUE(test::waitUntil([&] { return !t.pointsOf(u"$f"_s, ThreadMessageHit::Action::retry).empty(); }));
    t.list->setParent(nullptr);
}

TEST(ThreadMessageList, TappingACardDownloadsTheFileUnderItsName)
{
    ListUnderTest t;
    TimelineMessage file = media(MessageType::file, u"mxc://s/f"_s, u"bao-cao.pdf"_s);
    file.fileSize = 1536;
    t.set({file});
    const auto card = t.pointsOf(u"$m"_s, ThreadMessageHit::Action::card);
    ASSERT_FALSE(card.empty());
    t.list->activateAt(card.front(), false, false);
    ASSERT_EQ(t.services->downloads.size(), 1);
    EXPECT_EQ(t.services->downloads[0], (QStringList{u"$m"_s, u"bao-cao.pdf"_s, u"mxc://s/f"_s, kRoom}));
}

TEST(ThreadMessageList, OnlyTheHighlightedReplyIsTinted)
{
    ListUnderTest t;
    t.set({reply(u"$1"_s, u"lan"_s, 0), reply(u"$2"_s, u"minh"_s, 10), reply(u"$3"_s, u"lan"_s, 20)});
    const auto tintAt = [&](const QString& id) {
        const QImage shot = t.list->viewport()->grab().toImage();
        const QRect rect = t.list->rowRect(id);
        return shot.pixelColor(rect.right() - 3, rect.top() + 2);
    };
    const QColor before = tintAt(u"$2"_s);
    t.list->setHighlight(u"$2"_s, u"ừ"_s);
    t.list->doItemsLayout();
    EXPECT_NE(tintAt(u"$2"_s), before);
    EXPECT_EQ(tintAt(u"$1"_s), before);
    EXPECT_EQ(tintAt(u"$3"_s), before);
}

TEST(ThreadMessageList, OnlyRowsThatArePaintedAreLaidOutAndTheHeightFollowsThem)
{
    ListUnderTest t;
    t.list->resize(480, 400);
    std::vector<TimelineMessage> replies;
    for (int i = 0; i < 300; ++i) {
        QString body = u"trả lời số "_s + QString::number(i);
        if (i % 3 == 0)
            body += u"\nmột dòng nữa, dài hơn để xuống dòng khi khung hẹp lại một chút nữa thôi"_s;
        replies.push_back(reply(u"$"_s + QString::number(i), i % 2 ? u"lan"_s : u"minh"_s, i * 200, body));
    }
    t.set(replies);
    t.list->verticalScrollBar()->setValue(t.list->verticalScrollBar()->maximum());
    t.list->viewport()->grab();
    const auto& rows = t.list->messageModel()->rows();
    const int width = t.list->viewport()->width();
    // The first screen and the last were painted; the middle of the thread never was.
    EXPECT_TRUE(t.list->painter().isMeasured(rows.front(), width));
    EXPECT_TRUE(t.list->painter().isMeasured(rows.back(), width));
    EXPECT_FALSE(t.list->painter().isMeasured(rows[150], width));
    // The newest reply is still the last one in view after its neighbours were measured.
    const QRect last = t.list->rowRect(u"$299"_s);
    EXPECT_LE(last.bottom(), t.list->viewport()->height());
    EXPECT_GT(last.bottom(), t.list->viewport()->height() - last.height());

    // Measured everywhere, the list is as high as its rows laid out.
    QSignalSpy heights(t.list.get(), &ThreadMessageList::contentsHeightChanged);
    t.list->measureRowsIn(QRect(0, -100000, width, 200000));
    int exact = 0;
    for (const ThreadMessageRow& row : rows)
        exact += t.list->painter().measure(row, width).height();
    EXPECT_EQ(t.list->contentsHeight(), exact);

    // A host that scrolls the list in a page of its own gets a list as high as its rows.
    t.list->setFitsContents(true);
    EXPECT_EQ(t.list->height(), exact + t.list->frameWidth() * 2);
}

// -- the summary bar --

struct BarCase
{
    std::string name;
    std::optional<QString> sender;
    QString preview;
    std::optional<QString> avatar;
    ThreadReadState state;
    QString nameShown;
    QString previewShown;
    bool avatarShown;
    bool unread;
};

class ThreadSummaryBarFace : public ::testing::TestWithParam<BarCase> {};

TEST_P(ThreadSummaryBarFace, ShowsWhatTheSummaryHolds)
{
    const BarCase& c = GetParam();
    ThreadSummary summary;
    summary.replyCount = 3;
    summary.latestReplySenderName = c.sender;
    summary.latestReplyPreview = c.preview;
    summary.latestReplySenderAvatarUrl = c.avatar;
    summary.readState = c.state;
    const ThreadSummaryBar::Face face = ThreadSummaryBar::faceOf(summary);
    EXPECT_EQ(face.count, u"3 phản hồi"_s);
    EXPECT_EQ(face.name, c.nameShown);
    EXPECT_EQ(face.preview, c.previewShown);
    EXPECT_EQ(face.showAvatar, c.avatarShown);
    EXPECT_EQ(face.unread, c.unread);
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadSummaryBarFace, ::testing::Values(
    BarCase{"unread", u" Lan "_s, u" ok nhé "_s, u"mxc://s/a"_s, ThreadReadState::unread, u"Lan"_s, u"ok nhé"_s, true, true},
    BarCase{"read", u"Lan"_s, u"ok"_s, std::nullopt, ThreadReadState::read, u"Lan"_s, u"ok"_s, false, false},
    BarCase{"own_latest", u"Lan"_s, u"ok"_s, u""_s, ThreadReadState::ownLatestReply, u"Lan"_s, u"ok"_s, false, false},
    BarCase{"empty_state", std::nullopt, u"  "_s, std::nullopt, ThreadReadState::empty, u""_s, u""_s, false, false},
    BarCase{"blank_name", u"  "_s, u"chỉ xem trước"_s, std::nullopt, ThreadReadState::read, u""_s, u"chỉ xem trước"_s,
        false, false},
    BarCase{"blank_preview", u"Minh"_s, u" "_s, std::nullopt, ThreadReadState::read, u"Minh"_s, u""_s, false, false}),
    [](const auto& info) { return info.param.name; });

TEST(ThreadSummaryBar, ZeroRepliesStillReadAndTheLabelCarriesTheCount)
{
    ThreadSummary summary;
    EXPECT_EQ(ThreadSummaryBar::faceOf(summary).count, u"0 phản hồi"_s);
    summary.replyCount = 12;
    summary.latestReplySenderName = u"Một cái tên rất dài không vừa thanh"_s;
    summary.latestReplyPreview = QString(400, u'x');
    ThreadSummaryBar bar;
    bar.setSummary(summary);
    bar.resize(160, 30);
    EXPECT_EQ(bar.accessibleName(), u"Mở luồng thảo luận: 12 phản hồi"_s);
    EXPECT_EQ(bar.toolTip(), u"Mở cuộc thảo luận trong luồng"_s);
    bar.show();
    QSignalSpy tapped(&bar, &ThreadSummaryBar::tapped);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_EQ(tapped.count(), 1);
}

TEST(ThreadSummaryBar, ARootWithoutAKnownSummaryReadsItsOwnCountsAndNeverUnread)
{
    TimelineMessage root = reply(kRoot, u"lan"_s, 0, u"gốc"_s);
    root.threadReplyCount = 4;
    root.threadLatestReply = u"Minh: xong rồi: gửi nhé"_s;
    ThreadSummary summary = ThreadSummaryBar::summaryOfRoot(root);
    EXPECT_EQ(summary.replyCount, 4);
    EXPECT_EQ(summary.latestReplySenderName, std::optional<QString>(u"Minh"_s));
    EXPECT_EQ(summary.latestReplyPreview, u"xong rồi: gửi nhé"_s);
    EXPECT_EQ(summary.readState, ThreadReadState::read);
    root.threadLatestReplyIsMine = true;
    EXPECT_EQ(ThreadSummaryBar::summaryOfRoot(root).readState, ThreadReadState::ownLatestReply);
    root.threadLatestReply = u"không tên"_s;
    summary = ThreadSummaryBar::summaryOfRoot(root);
    EXPECT_FALSE(summary.latestReplySenderName);
    EXPECT_EQ(summary.latestReplyPreview, u"không tên"_s);
    root.threadReplyCount = 0;
    EXPECT_EQ(ThreadSummaryBar::summaryOfRoot(root).readState, ThreadReadState::empty);
}

} // namespace
} // namespace zv
