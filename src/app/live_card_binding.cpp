#include "app/live_card_binding.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_polls_and_tasks.h"
#include "features/chat_cards/poll_bubble_card.h"
#include "features/chat_cards/task_bubble_card.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "platform/matrix/client/client.h"
#include "shared/widgets/snack_bar_overlay.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The conversation's snack bars: the overlay of the nearest page that has one.
SnackBarHost* messengerNear(QWidget* context)
{
    for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* overlay = widget->findChild<SnackBarOverlay*>(QString(), Qt::FindDirectChildrenOnly))
            return overlay->host();
    }
    return nullptr;
}

} // namespace

LiveCardEmbed::LiveCardEmbed(Kind kind) : kind_(std::move(kind)) {}

LiveCardEmbed::~LiveCardEmbed() = default;

EmbeddedCard* LiveCardEmbed::cardOf(const QString& roomId, const TimelineMessage& message) const
{
    auto found = cards_.find(message.eventId);
    if (found == cards_.end()) {
        std::unique_ptr<EmbeddedCard> card = kind_.make ? kind_.make(roomId, message) : nullptr;
        if (!card)
            return nullptr;
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->show();
        EmbeddedCard* raw = card.get();
        auto* self = const_cast<LiveCardEmbed*>(this);
        const QString eventId = message.eventId;
        connect(raw, &EmbeddedCard::changed, self, [self, eventId] {
            auto entry = self->cards_.find(eventId);
            if (entry == self->cards_.end())
                return;
            ++entry->second.revision;
            emit self->resized();
            emit self->changed();
        });
        found = cards_.emplace(eventId, Entry{roomId, std::move(card), 0}).first;
    }
    EmbeddedCard* card = found->second.card.get();
    if (kind_.update)
        kind_.update(card, message);
    return card;
}

QSizeF LiveCardEmbed::sizeFor(const QString& roomId, const TimelineMessage& message, qreal available) const
{
    EmbeddedCard* card = cardOf(roomId, message);
    if (!card)
        return {};
    Q_UNUSED(available);
    if (card->layout())
        card->layout()->activate();
    card->adjustSize();
    return QSizeF(card->width(), card->height());
}

void LiveCardEmbed::paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
                          const AppThemeData& theme) const
{
    EmbeddedCard* card = cardOf(roomId, message);
    if (!card)
        return;
    card->setTheme(theme);
    painter.save();
    painter.translate(box.topLeft());
    card->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
}

std::optional<BubbleHit> LiveCardEmbed::hitTest(const QString& roomId, const TimelineMessage& message,
                                                const QRectF& box, const QPointF& point) const
{
    EmbeddedCard* card = cardOf(roomId, message);
    if (!card)
        return std::nullopt;
    const QPoint local = (point - box.topLeft()).toPoint();
    QWidget* child = card->childAt(local);
    // Only the controls answer: an option row, a button, the voters line.
    if (!child || !(child->cursor().shape() == Qt::PointingHandCursor || qobject_cast<QAbstractButton*>(child)))
        return std::nullopt;
    if (!child->isEnabled())
        return std::nullopt;
    BubbleHit hit;
    hit.action = BubbleAction::media;
    hit.payload = u"poll:%1,%2"_s.arg(local.x()).arg(local.y());
    const QRect region(child->mapTo(card, QPoint()), child->size());
    hit.region = region;
    hit.toolTip = child->toolTip();
    return hit;
}

void LiveCardEmbed::activate(QWidget* context, const QString& roomId, const TimelineMessage& message,
                             const BubbleHit& hit)
{
    EmbeddedCard* card = cardOf(roomId, message);
    if (!card || !hit.payload.startsWith(u"poll:"))
        return;
    const QStringList xy = hit.payload.mid(5).split(u',');
    if (xy.size() != 2)
        return;
    const QPoint local(xy[0].toInt(), xy[1].toInt());
    QWidget* child = card->childAt(local);
    if (!child)
        return;
    card->setMessenger(messengerNear(context));
    card->setDialogParent(context);
    if (auto* button = qobject_cast<QAbstractButton*>(child)) {
        button->click();
        return;
    }
    const QPointF at = child->mapFrom(card, local);
    QMouseEvent release(QEvent::MouseButtonRelease, at, child->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(child, &release);
}

quint64 LiveCardEmbed::revision(const QString& roomId, const TimelineMessage& message) const
{
    if (!cardOf(roomId, message))
        return 0;
    return cards_.at(message.eventId).revision;
}

void LiveCardEmbed::releaseRoom(const QString& roomId)
{
    std::erase_if(cards_, [&roomId](const auto& entry) { return entry.second.roomId == roomId; });
}

LiveCardBinding::LiveCardBinding(MatrixRoomServiceImpl* rooms, QObject* parent) : QObject(parent)
{
    QPointer<MatrixRoomServiceImpl> service(rooms);
    const auto userId = [service]() -> QString {
        matrix::Client* client = service ? service->clientOrNull() : nullptr;
        return client ? client->userId() : QString();
    };
    const auto polls = [service]() -> RoomPollsAndTasks& {
        if (!service)
            throw std::runtime_error("Matrix client not initialized");
        return service->polls();
    };

    LiveCardEmbed::Kind poll;
    poll.make = [userId, polls](const QString& roomId, const TimelineMessage& message) -> std::unique_ptr<EmbeddedCard> {
        if (!message.poll)
            return nullptr;
        const QString eventId = message.eventId;
        const QString pollId = message.poll->id;
        PollCardActions actions{
            .vote = [polls, roomId, eventId, pollId](QStringList ids) -> QCoro::Task<void> {
                co_await polls().votePoll(eventId, pollId, roomId, std::move(ids));
            },
            .close = [polls, roomId, eventId, pollId]() -> QCoro::Task<void> {
                co_await polls().closePoll(eventId, pollId, roomId);
            }};
        return std::make_unique<PollBubbleCard>(message.poll, userId(), std::move(actions));
    };
    poll.update = [userId](EmbeddedCard* card, const TimelineMessage& message) {
        auto* pollCard = static_cast<PollBubbleCard*>(card);
        if (message.poll)
            pollCard->setPoll(message.poll);
        pollCard->setUserId(userId());
    };
    BubbleMediaEmbeds::install(BubbleContent::poll, std::make_shared<LiveCardEmbed>(std::move(poll)));

    LiveCardEmbed::Kind task;
    task.make = [polls](const QString& roomId, const TimelineMessage& message) -> std::unique_ptr<EmbeddedCard> {
        if (!message.task)
            return nullptr;
        const QString eventId = message.eventId;
        const MatrixTask current = *message.task;
        TaskCardActions actions;
        actions.updateStatus = [polls, roomId, eventId, id = current.id](TaskStatus status) -> QCoro::Task<void> {
            co_await polls().updateTaskStatus(status, roomId, eventId, id);
        };
        actions.addNote = [polls, roomId, eventId, id = current.id](QString note) -> QCoro::Task<void> {
            const std::optional<QString> sent = co_await polls().addTaskNote(note, roomId, eventId, id);
            if (!sent)
                throw std::runtime_error("Không tìm thấy phòng");
        };
        actions.pingAssignee = [polls, roomId, current]() -> QCoro::Task<void> {
            co_await polls().pingTaskAssignee(roomId, current);
        };
        return std::make_unique<TaskBubbleCard>(current, std::move(actions));
    };
    task.update = [](EmbeddedCard* card, const TimelineMessage& message) {
        auto* taskCard = static_cast<TaskBubbleCard*>(card);
        if (message.task && !(*message.task == taskCard->state().task()))
            taskCard->setTask(*message.task);
    };
    BubbleMediaEmbeds::install(BubbleContent::task, std::make_shared<LiveCardEmbed>(std::move(task)));
}

LiveCardBinding::~LiveCardBinding()
{
    BubbleMediaEmbeds::install(BubbleContent::poll, nullptr);
    BubbleMediaEmbeds::install(BubbleContent::task, nullptr);
}

} // namespace zv
