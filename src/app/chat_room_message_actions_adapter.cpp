#include "app/chat_room_message_actions_adapter.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_personal_actions.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_stars_and_pins.h"
#include "core/matrix/session/matrix_service.h"
#include "core/storage/quick_message_templates.h"
#include "platform/matrix/model/room.h"
#include "platform/prefs/preferences.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

[[noreturn]] void notSignedIn()
{
    throw std::runtime_error("Matrix client not initialized");
}

} // namespace

ChatRoomMessageActionsAdapter::ChatRoomMessageActionsAdapter(MatrixService& matrix, MatrixRoomService& rooms)
    : matrix_(matrix)
    , rooms_(rooms)
    , templates_(std::make_unique<QuickMessageTemplates>())
{
}

ChatRoomMessageActionsAdapter::~ChatRoomMessageActionsAdapter() = default;

MatrixRoomServiceImpl* ChatRoomMessageActionsAdapter::impl() const
{
    return qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
}

bool ChatRoomMessageActionsAdapter::roomServiceExists() const
{
    return impl() != nullptr;
}

QString ChatRoomMessageActionsAdapter::signedInUserId() const
{
    MatrixRoomServiceImpl* service = impl();
    return service ? service->viewerId() : QString();
}

quint64 ChatRoomMessageActionsAdapter::sessionGeneration() const
{
    return quint64(matrix_.sessionGeneration());
}

bool ChatRoomMessageActionsAdapter::canRedactOthers(const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = rooms_.getRoomById(roomId);
    return room && room->membership() == matrix::Membership::Join && room->canRedact();
}

bool ChatRoomMessageActionsAdapter::isMessagePinned(const QString& roomId, const QString& eventId) const
{
    MatrixRoomServiceImpl* service = impl();
    return service && service->stars().isMessagePinned(roomId, eventId);
}

bool ChatRoomMessageActionsAdapter::isMessageStarred(const QString& eventId) const
{
    MatrixRoomServiceImpl* service = impl();
    return service && service->stars().isMessageStarred(eventId);
}

bool ChatRoomMessageActionsAdapter::isPersonalRoom(const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = rooms_.getRoomById(roomId);
    return room && RoomCreation::isPersonalRoomCandidate(*room);
}

QCoro::Task<void> ChatRoomMessageActionsAdapter::sendReaction(QString eventId, QString key, QString roomId)
{
    MatrixRoomServiceImpl* service = impl();
    if (!service)
        co_return;
    co_await service->sends().sendReaction(std::move(eventId), std::move(key), std::move(roomId));
}

QCoro::Task<bool> ChatRoomMessageActionsAdapter::togglePin(QString roomId, QString eventId)
{
    MatrixRoomServiceImpl* service = impl();
    if (!service)
        notSignedIn();
    bool pinned = co_await service->stars().togglePinMessage(std::move(roomId), std::move(eventId));
    co_return pinned;
}

QCoro::Task<bool> ChatRoomMessageActionsAdapter::toggleStar(QString roomId, TimelineMessage message)
{
    MatrixRoomServiceImpl* service = impl();
    if (!service)
        notSignedIn();
    bool starred = co_await service->stars().toggleStarMessage(std::move(roomId), std::move(message));
    co_return starred;
}

QCoro::Task<bool> ChatRoomMessageActionsAdapter::deleteMessage(QString eventId, QString roomId, QString reason)
{
    MatrixRoomServiceImpl* service = impl();
    if (!service)
        co_return false;
    bool found = co_await service->sends().deleteMessage(std::move(eventId), std::move(roomId), std::move(reason));
    co_return found;
}

QCoro::Task<void> ChatRoomMessageActionsAdapter::reportEvent(QString roomId, QString eventId, QString reason)
{
    MatrixRoomServiceImpl* service = impl();
    if (!service)
        notSignedIn();
    co_await service->sends().reportEvent(std::move(roomId), std::move(eventId), std::move(reason));
}

QCoro::Task<QString> ChatRoomMessageActionsAdapter::saveToPersonalVault(QString roomId, TimelineMessage message)
{
    MatrixRoomServiceImpl* service = impl();
    if (!service)
        notSignedIn();
    QString personal = co_await service->personal().saveMessageToPersonalVault(std::move(roomId), std::move(message));
    co_return personal;
}

QCoro::Task<std::optional<MessageReminderOutcome>> ChatRoomMessageActionsAdapter::addReminder(TimelineMessage message,
    QDateTime when, QString roomId)
{
    MatrixRoomServiceImpl* service = impl();
    if (!service)
        co_return std::nullopt;
    auto adding = service->personal().addPersonalMessageReminderWithOutcome(std::move(message), std::move(when),
        std::move(roomId));
    std::optional<RoomPersonalActions::ReminderAdded> added = co_await std::move(adding);
    if (!added)
        co_return std::nullopt;
    MessageReminderOutcome outcome;
    outcome.remindAt = added->reminder.remindAt;
    outcome.storedOnAccount = added->storedOnAccount;
    co_return outcome;
}

std::vector<RoomInfo> ChatRoomMessageActionsAdapter::forwardTargets() const
{
    return rooms_.sortRooms(rooms_.getRooms(), rooms_.sortOptions());
}

QCoro::Task<QString> ChatRoomMessageActionsAdapter::forwardMessage(QString sourceRoomId, QString targetRoomId,
    TimelineMessage message)
{
    QString sent = co_await rooms_.forwardMessage(std::move(sourceRoomId), std::move(targetRoomId), std::move(message));
    co_return sent;
}

QStringList ChatRoomMessageActionsAdapter::preferenceStringList(const QString& key) const
{
    return platform::prefs::Preferences().getStringList(key);
}

bool ChatRoomMessageActionsAdapter::setPreferenceStringList(const QString& key, const QStringList& value)
{
    return platform::prefs::Preferences().setStringList(key, value);
}

QCoro::Task<QStringList> ChatRoomMessageActionsAdapter::quickTemplates()
{
    QStringList list = co_await templates_->list(signedInUserId());
    co_return list;
}

QCoro::Task<void> ChatRoomMessageActionsAdapter::addQuickTemplate(QString text)
{
    co_await templates_->add(signedInUserId(), std::move(text));
}

} // namespace zv
