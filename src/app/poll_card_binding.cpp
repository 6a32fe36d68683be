#include "app/poll_card_binding.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_polls_and_tasks.h"
#include "features/chat_cards/poll_bubble_card.h"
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

PollCardEmbed::PollCardEmbed(Services services) : services_(std::move(services)) {}

PollCardEmbed::~PollCardEmbed() = default;

PollBubbleCard* PollCardEmbed::cardOf(const QString& roomId, const TimelineMessage& message) const
{
    if (!message.poll)
        return nullptr;
    auto found = cards_.find(message.eventId);
    if (found == cards_.end()) {
        const QString eventId = message.eventId;
        const QString pollId = message.poll->id;
        PollCardActions actions{
            .vote = [services = services_, roomId, eventId, pollId](QStringList ids) -> QCoro::Task<void> {
                if (services.vote)
                    co_await services.vote(roomId, eventId, pollId, std::move(ids));
            },
            .close = [services = services_, roomId, eventId, pollId]() -> QCoro::Task<void> {
                if (services.close)
                    co_await services.close(roomId, eventId, pollId);
            }};
        auto card = std::make_unique<PollBubbleCard>(message.poll,
            services_.userId ? services_.userId() : QString(), std::move(actions));
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->show();
        PollBubbleCard* raw = card.get();
        auto* self = const_cast<PollCardEmbed*>(this);
        connect(raw, &PollBubbleCard::changed, self, [self, eventId] {
            auto entry = self->cards_.find(eventId);
            if (entry == self->cards_.end())
                return;
            ++entry->second.revision;
            emit self->resized();
            emit self->changed();
        });
        found = cards_.emplace(eventId, Entry{roomId, std::move(card), 0, 0}).first;
    }
    PollBubbleCard* card = found->second.card.get();
    card->setPoll(message.poll);
    if (services_.userId)
        card->setUserId(services_.userId());
    return card;
}

QSizeF PollCardEmbed::sizeFor(const QString& roomId, const TimelineMessage& message, qreal available) const
{
    PollBubbleCard* card = cardOf(roomId, message);
    if (!card)
        return {};
    card->layout()->activate();
    card->adjustSize();
    Q_UNUSED(available);
    return QSizeF(card->width(), card->height());
}

void PollCardEmbed::paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
                          const AppThemeData& theme) const
{
    PollBubbleCard* card = cardOf(roomId, message);
    if (!card)
        return;
    card->setTheme(theme);
    painter.save();
    painter.translate(box.topLeft());
    card->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
}

std::optional<BubbleHit> PollCardEmbed::hitTest(const QString& roomId, const TimelineMessage& message,
                                                const QRectF& box, const QPointF& point) const
{
    PollBubbleCard* card = cardOf(roomId, message);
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

void PollCardEmbed::activate(QWidget* context, const QString& roomId, const TimelineMessage& message,
                             const BubbleHit& hit)
{
    PollBubbleCard* card = cardOf(roomId, message);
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

quint64 PollCardEmbed::revision(const QString& roomId, const TimelineMessage& message) const
{
    if (!cardOf(roomId, message))
        return 0;
    return cards_.at(message.eventId).revision;
}

void PollCardEmbed::releaseRoom(const QString& roomId)
{
    std::erase_if(cards_, [&roomId](const auto& entry) { return entry.second.roomId == roomId; });
}

PollCardBinding::PollCardBinding(MatrixRoomServiceImpl* rooms, QObject* parent) : QObject(parent)
{
    QPointer<MatrixRoomServiceImpl> service(rooms);
    PollCardEmbed::Services services;
    services.userId = [service]() -> QString {
        matrix::Client* client = service ? service->clientOrNull() : nullptr;
        return client ? client->userId() : QString();
    };
    services.vote = [service](QString roomId, QString eventId, QString pollId, QStringList ids) -> QCoro::Task<void> {
        if (!service)
            throw std::runtime_error("Matrix client not initialized");
        co_await service->polls().votePoll(eventId, pollId, roomId, ids);
    };
    services.close = [service](QString roomId, QString eventId, QString pollId) -> QCoro::Task<void> {
        if (!service)
            co_return;
        co_await service->polls().closePoll(eventId, pollId, roomId);
    };
    BubbleMediaEmbeds::install(BubbleContent::poll, std::make_shared<PollCardEmbed>(std::move(services)));
}

PollCardBinding::~PollCardBinding()
{
    BubbleMediaEmbeds::install(BubbleContent::poll, nullptr);
}

} // namespace zv
