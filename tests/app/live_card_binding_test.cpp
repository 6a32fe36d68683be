#include "app/live_card_binding.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/theme/app_theme.h"
#include "features/chat_cards/poll_bubble_card.h"
#include "features/chat_cards/task_bubble_card.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"

#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kRoom = u"!team:hs"_s;
const QString kMe = u"@an:hs"_s;

BubbleRow pollRow(const QString& eventId, int maxSelections, QStringList myVotes)
{
    MatrixPoll poll;
    poll.id = u"poll-"_s + eventId;
    poll.eventId = eventId;
    poll.question = u"Họp tổng kết vào ngày nào?"_s;
    poll.maxSelections = maxSelections;
    poll.creatorId = kMe;
    for (const QString& day : {u"Thứ Năm"_s, u"Thứ Sáu"_s}) {
        PollOption option;
        option.id = u"opt_%1"_s.arg(poll.options.size() + 1);
        option.text = day;
        if (myVotes.contains(option.id))
            option.voterIds << kMe;
        poll.options.push_back(option);
    }
    BubbleRow row;
    row.roomId = kRoom;
    row.isGroupRoom = true;
    row.message.id = row.message.eventId = eventId;
    row.message.type = MessageType::poll;
    row.message.body = poll.encodeToMessageBody();
    row.message.isMe = true;
    row.message.senderId = kMe;
    row.message.status = MessageStatus::synced;
    row.message.timestamp = QDateTime(QDate(2026, 12, 17), QTime(9, 30));
    row.message.poll = std::make_shared<const MatrixPoll>(poll);
    return row;
}

BubbleRow textRow(const QString& eventId, MessageStatus status, int readers, bool canRetry)
{
    BubbleRow row;
    row.roomId = kRoom;
    row.message.id = row.message.eventId = eventId;
    row.message.type = MessageType::text;
    row.message.body = u"Mình gửi báo cáo tuần nhé"_s;
    row.message.isMe = true;
    row.message.status = status;
    row.message.timestamp = QDateTime(QDate(2026, 12, 17), QTime(9, 31));
    for (int i = 0; i < readers; ++i)
        row.receipts.push_back({u"@r%1:hs"_s.arg(i), u"Người đọc %1"_s.arg(i + 1), std::nullopt});
    row.canRetry = canRetry;
    return row;
}

BubbleRow taskRow(const QString& eventId)
{
    MatrixTask task;
    task.id = u"task_9"_s;
    task.title = u"Chuẩn bị slide họp tổng kết"_s;
    task.priority = TaskPriority::medium;
    task.dueDate = QDateTime::currentDateTime().addDays(2);
    task.creatorName = u"Lan Anh"_s;
    BubbleRow row;
    row.roomId = kRoom;
    row.isGroupRoom = true;
    row.message.id = row.message.eventId = eventId;
    row.message.type = MessageType::task;
    row.message.body = task.encodeToMessageBody();
    row.message.senderId = u"@lan:hs"_s;
    row.message.senderName = u"Lan Anh"_s;
    row.message.timestamp = QDateTime(QDate(2026, 12, 17), QTime(9, 40));
    row.message.task = std::make_shared<const MatrixTask>(task);
    return row;
}

BubbleRow lockedRow(const QString& eventId, std::optional<DecryptionFailureKind> kind)
{
    BubbleRow row;
    row.roomId = kRoom;
    row.message.id = row.message.eventId = eventId;
    row.message.type = MessageType::encrypted;
    row.message.body = MessageBodies::undecryptableText();
    row.message.senderId = u"@binh:hs"_s;
    row.message.senderName = u"Bình"_s;
    row.message.decryptionFailureKind = kind;
    row.message.timestamp = QDateTime(QDate(2026, 12, 17), QTime(9, 32));
    return row;
}

QImage paintRows(MessageBubblePainter& painter, const std::vector<BubbleRow>& rows, int width, const QColor& fill,
    std::vector<QRect>* boxes = nullptr)
{
    int height = 0;
    for (const BubbleRow& row : rows)
        height += painter.sizeFor(row, width).height();
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(fill);
    QPainter p(&canvas);
    int y = 0;
    for (const BubbleRow& row : rows) {
        const QRect rect(0, y, width, painter.sizeFor(row, width).height());
        painter.paint(p, rect, row);
        if (boxes)
            boxes->push_back(rect);
        y = rect.bottom() + 1;
    }
    return canvas;
}

void save(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR", QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + u'/' + name + u".png"_s));
}

// A poll message of a painted conversation: a tap on an option row votes through the room service, and the
// card takes the poll the room service delivers next.
TEST(LiveCardEmbed, PaintedPollVotesOnTapAndFollowsTheNextPoll)
{
    test::WorkspaceEnvironment env;
    QList<QStringList> votes;
    LiveCardEmbed::Kind kind;
    kind.make = [&votes](const QString& roomId, const TimelineMessage& message) -> std::unique_ptr<EmbeddedCard> {
        if (!message.poll)
            return nullptr;
        PollCardActions actions;
        actions.vote = [&votes, roomId, eventId = message.eventId](QStringList ids) -> QCoro::Task<void> {
            EXPECT_EQ(roomId, kRoom);
            EXPECT_EQ(eventId, u"$p1"_s);
            votes << ids;
            co_return;
        };
        return std::make_unique<PollBubbleCard>(message.poll, kMe, std::move(actions));
    };
    kind.update = [](EmbeddedCard* card, const TimelineMessage& message) {
        static_cast<PollBubbleCard*>(card)->setPoll(message.poll);
    };
    auto embed = std::make_shared<LiveCardEmbed>(kind);
    BubbleMediaEmbeds::install(BubbleContent::poll, embed);
    QWidget context;

    MessageBubblePainter painter;
    BubbleRow row = pollRow(u"$p1"_s, 1, {});
    std::vector<QRect> boxes;
    paintRows(painter, {row}, 480, Qt::white, &boxes);
    // The first option row: the first point from the top that answers with a poll control below the header.
    std::optional<BubbleHit> optionHit;
    for (int y = boxes[0].top(); y <= boxes[0].bottom() && !optionHit; y += 3) {
        const BubbleHit hit = painter.hitTest(row, boxes[0], QPoint(boxes[0].right() - 120, y));
        if (hit.action == BubbleAction::media && hit.region.height() >= 40)
            optionHit = hit;
    }
    ASSERT_TRUE(optionHit);
    embed->activate(&context, kRoom, row.message, *optionHit);
    QCoreApplication::processEvents();
    EXPECT_EQ(votes, QList<QStringList>{{u"opt_1"_s}});

    // The room service folds the vote in and emits the message again with a new poll.
    row = pollRow(u"$p1"_s, 1, {u"opt_1"_s});
    auto* card = static_cast<PollBubbleCard*>(embed->cardOf(kRoom, row.message));
    EXPECT_EQ(card->state().selected(), QStringList{u"opt_1"_s});
    EXPECT_TRUE(card->state().hasVoted());
    embed->releaseRoom(kRoom);
    BubbleMediaEmbeds::install(BubbleContent::poll, nullptr);
}

// What a conversation shows under own messages and for messages it cannot decrypt, in both themes.
TEST(LiveCardEmbed, GalleryOfLiveCardsSendMarksAndUndecryptableKinds)
{
    test::WorkspaceEnvironment env;
    LiveCardEmbed::Kind poll;
    poll.make = [](const QString&, const TimelineMessage& message) -> std::unique_ptr<EmbeddedCard> {
        if (!message.poll)
            return nullptr;
        return std::make_unique<PollBubbleCard>(message.poll, kMe, PollCardActions{});
    };
    BubbleMediaEmbeds::install(BubbleContent::poll, std::make_shared<LiveCardEmbed>(poll));
    LiveCardEmbed::Kind task;
    task.make = [](const QString&, const TimelineMessage& message) -> std::unique_ptr<EmbeddedCard> {
        if (!message.task)
            return nullptr;
        return std::make_unique<TaskBubbleCard>(*message.task, TaskCardActions{});
    };
    BubbleMediaEmbeds::install(BubbleContent::task, std::make_shared<LiveCardEmbed>(task));
    MessageBubblePainter painter;
    for (const bool dark : {false, true}) {
        const AppThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
        painter.setTheme(theme);
        save(paintRows(painter, {pollRow(u"$g1"_s, 2, {u"opt_2"_s}), taskRow(u"$k1"_s)}, 480, theme.background),
            u"conversation_cards_"_s + (dark ? u"dark"_s : u"light"_s));
        BubbleRow retrying = textRow(u"$t5"_s, MessageStatus::error, 0, true);
        retrying.retrying = true;
        save(paintRows(painter,
                 {textRow(u"$t1"_s, MessageStatus::sending, 0, false), textRow(u"$t2"_s, MessageStatus::sent, 0, false),
                     textRow(u"$t3"_s, MessageStatus::synced, 5, false),
                     textRow(u"$t4"_s, MessageStatus::error, 0, true), retrying,
                     textRow(u"$t6"_s, MessageStatus::error, 0, false)},
                 480, theme.background),
            u"send_marks_"_s + (dark ? u"dark"_s : u"light"_s));
        save(paintRows(painter,
                 {lockedRow(u"$d1"_s, DecryptionFailureKind::missingKey),
                     lockedRow(u"$d2"_s, DecryptionFailureKind::earlierIndex),
                     lockedRow(u"$d3"_s, DecryptionFailureKind::integrityFailure),
                     lockedRow(u"$d4"_s, std::nullopt)},
                 480, theme.background),
            u"decryption_bubbles_"_s + (dark ? u"dark"_s : u"light"_s));
    }
    BubbleMediaEmbeds::install(BubbleContent::poll, nullptr);
    BubbleMediaEmbeds::install(BubbleContent::task, nullptr);
}

} // namespace
} // namespace zv
