#include "app/call_card_binding.h"
#include "core/theme/app_theme.h"
#include "features/calls/call_history_card.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"

#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kDirect = u"!lan:hs"_s;
const QString kGroup = u"!team:hs"_s;

BubbleRow callRow(const QString& roomId, const QString& eventId, std::optional<bool> video, CallHistoryDirection direction,
                  CallHistoryOutcome outcome, std::optional<std::chrono::milliseconds> duration = std::nullopt)
{
    ProjectedCallHistory call;
    call.roomId = roomId;
    call.eventId = eventId;
    call.isVideo = video;
    call.direction = direction;
    call.outcome = outcome;
    call.duration = duration;
    call.startedAt = QDateTime(QDate(2026, 12, 17), QTime(9, 30));
    BubbleRow row;
    row.roomId = roomId;
    row.message.id = eventId;
    row.message.eventId = eventId;
    row.message.type = MessageType::call;
    row.message.body = CallHistoryCard::outcomeLabel(outcome);
    row.message.isMe = direction == CallHistoryDirection::outgoing;
    row.message.timestamp = call.startedAt;
    row.message.callHistory = call;
    return row;
}

// Call messages of a conversation as its list paints them: the card, and its call-back only outside groups.
TEST(CallCardEmbed, ConversationsDrawCallCardsWithCallBackOnlyOutsideGroups)
{
    test::WorkspaceEnvironment env;
    BubbleMediaEmbeds::install(BubbleContent::callCard,
                               std::make_shared<CallCardEmbed>([](const QString& roomId) { return roomId != kGroup; }));
    const std::vector<BubbleRow> rows{
        callRow(kDirect, u"$out"_s, true, CallHistoryDirection::outgoing, CallHistoryOutcome::ended,
                std::chrono::milliseconds(125000)),
        callRow(kDirect, u"$in"_s, false, CallHistoryDirection::incoming, CallHistoryOutcome::missed),
        callRow(kDirect, u"$unknown"_s, std::nullopt, CallHistoryDirection::incoming, CallHistoryOutcome::unknown),
        callRow(kGroup, u"$group"_s, true, CallHistoryDirection::incoming, CallHistoryOutcome::canceled)};

    MessageBubblePainter painter;
    for (const bool dark : {false, true}) {
        const AppThemeData theme = dark ? AppTheme::dark() : AppTheme::light();
        painter.setTheme(theme);
        const int width = 480;
        int height = 0;
        for (const BubbleRow& row : rows)
            height += painter.sizeFor(row, width).height();
        QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(theme.background);
        QPainter p(&canvas);
        std::vector<QRect> boxes;
        int y = 0;
        for (const BubbleRow& row : rows) {
            const QRect rect(0, y, width, painter.sizeFor(row, width).height());
            painter.paint(p, rect, row);
            boxes.push_back(rect);
            y = rect.bottom() + 1;
        }
        p.end();
        const QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR", QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
        QDir().mkpath(dir);
        EXPECT_TRUE(canvas.save(dir + u"/calls-timeline-cards-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));

        // Exactly the cards of a known kind in the direct chat answer a tap with the call-back.
        std::vector<QString> answered;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QRect box = boxes[i];
            for (int x = box.left(); x <= box.right(); x += 4) {
                for (int yy = box.top(); yy <= box.bottom(); yy += 4) {
                    const BubbleHit hit = painter.hitTest(rows[i], box, QPoint(x, yy));
                    if (hit.action == BubbleAction::media) {
                        answered.push_back(hit.payload);
                        x = box.right() + 1;
                        break;
                    }
                }
            }
        }
        EXPECT_EQ(answered, (std::vector<QString>{u"call-back:$out"_s, u"call-back:$in"_s}));
    }
    BubbleMediaEmbeds::install(BubbleContent::callCard, nullptr);
}

} // namespace
} // namespace zv
