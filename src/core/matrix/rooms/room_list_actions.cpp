#include "core/matrix/rooms/room_list_actions.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/notifications/notification_context_writer.h"
#include "core/services/app_log_service.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/push_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room_list.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kPinFavouriteTag = u"m.favourite"_s;
// Below this the top order is not halved again: the favourites are renumbered instead.
constexpr double kSmallestHalvableOrder = 0.004;
constexpr double kDefaultFavouriteOrder = 0.5;

void actionsLog(const QString& line)
{
    AppLogService::matrix(line);
}

void actionsWarning(const QString& line)
{
    AppLogService::warn(line);
}

QString actionsErrorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// The m.room.name, m.room.topic and m.room.avatar checks of canChangeRoomInfo.
const QStringList kRoomInfoStateTypesToTry{u"m.room.name"_s, u"m.room.topic"_s, u"m.room.avatar"_s};

} // namespace

RoomListActions::RoomListActions(MatrixRoomServiceImpl& service) : service_(service) {}

bool RoomListActions::isCurrent(quint64 serviceGeneration, qint64 sessionGeneration) const
{
    return service_.generation() == serviceGeneration && service_.matrix().sessionGeneration() == sessionGeneration;
}

QCoro::Task<bool> RoomListActions::setNotificationLevel(QString roomId, matrix::PushRuleState level)
{
    const quint64 generation = service_.generation();
    const qint64 session = service_.matrix().sessionGeneration();
    auto* client = service_.clientOrNull();
    std::shared_ptr<matrix::Room> room;
    if (client)
        room = client->room(roomId);
    if (!room)
        co_return false;
    // The level this client last set counts before the account's rules echo it back: a change right after
    // another one removes the rule the first one added.
    const matrix::PushRuleState current = service_.getRoomPushRuleState(roomId, room.get());
    service_.setCachedPushRuleState(roomId, level);
    std::shared_ptr<matrix::Api> api = client->sharedApi();
    // This service and its session can go while a request is out (a closed window, a caller in the background):
    // after each wait they are looked at through these before anything of them is touched again.
    const QPointer<MatrixRoomServiceImpl> rooms(&service_);
    const QPointer<MatrixService> matrixSession(&service_.matrix());
    const auto stillCurrent = [&] { return rooms && matrixSession && isCurrent(generation, session); };
    bool failed = false;
    QString failure;
    try {
        if (current != level) {
            if (level == matrix::PushRuleState::DontNotify) {
                if (current == matrix::PushRuleState::MentionsOnly) {
                    auto removing = matrix::deletePushRule(*api, matrix::PushRuleKind::Room, roomId);
                    co_await std::move(removing);
                    if (!stillCurrent())
                        co_return false;
                }
                matrix::PushRuleDefinition rule;
                rule.conditions = nlohmann::json::array({matrix::push::eventMatch(u"room_id"_s, roomId)});
                auto putting = matrix::setPushRule(*api, matrix::PushRuleKind::Override, roomId, rule);
                co_await std::move(putting);
            } else if (level == matrix::PushRuleState::MentionsOnly) {
                if (current == matrix::PushRuleState::DontNotify) {
                    auto removing = matrix::deletePushRule(*api, matrix::PushRuleKind::Override, roomId);
                    co_await std::move(removing);
                    if (!stillCurrent())
                        co_return false;
                }
                matrix::PushRuleDefinition rule;
                auto putting = matrix::setPushRule(*api, matrix::PushRuleKind::Room, roomId, rule);
                co_await std::move(putting);
            } else {
                matrix::PushRuleKind kind = matrix::PushRuleKind::Room;
                if (current == matrix::PushRuleState::DontNotify)
                    kind = matrix::PushRuleKind::Override;
                auto removing = matrix::deletePushRule(*api, kind, roomId);
                co_await std::move(removing);
            }
        }
    } catch (const std::exception& error) {
        failed = true;
        failure = actionsErrorText(error);
    }
    if (failed) {
        actionsWarning(u"⚠️ Error setting notification level for %1: %2"_s.arg(roomId, failure));
        if (stillCurrent()) {
            service_.setCachedPushRuleState(roomId, std::nullopt);
            service_.emitRoomList(false);
        }
        co_return false;
    }
    if (!stillCurrent()) {
        actionsLog(u"ℹ️ Ignored stale notification preference completion: "_s + roomId);
        co_return false;
    }
    service_.emitRoomList(false);
    co_return true;
}

std::vector<double> RoomListActions::pinnedOrders(const std::vector<double>& others)
{
    if (others.empty())
        return {kDefaultFavouriteOrder};
    const double first = others.front();
    if (!std::isnan(first) && first >= kSmallestHalvableOrder)
        return {first / 2};
    const auto n = static_cast<double>(others.size() + 1);
    std::vector<double> orders;
    orders.reserve(others.size() + 1);
    for (std::size_t i = 0; i <= others.size(); ++i) {
        const double order = 0.1 + static_cast<double>(i) * (0.8 / n);
        orders.push_back(std::round(order * 1e6) / 1e6);
    }
    return orders;
}

QCoro::Task<void> RoomListActions::pinRoomAtTop(std::shared_ptr<matrix::Room> room)
{
    matrix::Client& client = service_.client();
    const QString roomId = room->id();
    const QString userId = client.userId();
    std::shared_ptr<matrix::Api> api = client.sharedApi();

    struct Favourite
    {
        std::shared_ptr<matrix::Room> room;
        double order = kDefaultFavouriteOrder;
        qint64 lastEventTime = 0;
    };
    std::vector<Favourite> others;
    for (const auto& other : client.rooms().rooms()) {
        if (!other || other->id() == roomId || !other->isFavourite())
            continue;
        others.push_back({other, service_.resolveEffectiveFavouriteOrder(*other).value_or(kDefaultFavouriteOrder),
            other->lastEventTime()});
    }
    std::stable_sort(others.begin(), others.end(), [](const Favourite& a, const Favourite& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.lastEventTime > b.lastEventTime;
    });
    std::vector<double> otherOrders;
    otherOrders.reserve(others.size());
    for (const auto& other : others)
        otherOrders.push_back(other.order);
    const std::vector<double> orders = pinnedOrders(otherOrders);

    if (orders.size() == 1) {
        const double order = orders.front();
        service_.setFavouriteOrderOverride(roomId, order);
        service_.emitRoomList(false);
        auto putting = matrix::setRoomTag(*api, userId, roomId, kPinFavouriteTag, order);
        co_await std::move(putting);
        service_.dropRoomRecord(roomId);
        service_.emitRoomList(false);
        co_return;
    }

    std::vector<std::shared_ptr<matrix::Room>> renumbered{room};
    for (const auto& other : others)
        renumbered.push_back(other.room);
    for (std::size_t i = 0; i < renumbered.size(); ++i)
        service_.setFavouriteOrderOverride(renumbered[i]->id(), orders[i]);
    service_.emitRoomList(false);
    for (std::size_t i = 0; i < renumbered.size(); ++i) {
        const QString id = renumbered[i]->id();
        const double order = orders[i];
        try {
            auto putting = matrix::setRoomTag(*api, userId, id, kPinFavouriteTag, order);
            co_await std::move(putting);
        } catch (const std::exception& error) {
            actionsWarning(u"⚠️ [MatrixRoomService] Failed normalizing favourite order for %1: %2"_s.arg(id,
                actionsErrorText(error)));
        }
        service_.dropRoomRecord(id);
    }
    service_.emitRoomList(false);
}

QCoro::Task<void> RoomListActions::movePinnedRoomToTop(QString roomId)
{
    auto room = service_.client().room(roomId);
    if (!room)
        co_return;
    auto pinning = pinRoomAtTop(room);
    co_await std::move(pinning);
    actionsLog(u"📌 [MatrixRoomService] Moved pinned room %1 to top"_s.arg(roomId));
}

QCoro::Task<void> RoomListActions::toggleFavorite(QString roomId)
{
    matrix::Client& client = service_.client();
    auto room = client.room(roomId);
    if (!room)
        co_return;
    bool favourite = false;
    if (!room->isFavourite()) {
        auto pinning = pinRoomAtTop(room);
        co_await std::move(pinning);
        favourite = true;
    } else {
        service_.setFavouriteOrderOverride(roomId, std::nullopt);
        std::shared_ptr<matrix::Api> api = client.sharedApi();
        const QString userId = client.userId();
        auto removing = matrix::deleteRoomTag(*api, userId, roomId, kPinFavouriteTag);
        co_await std::move(removing);
        service_.dropRoomRecord(roomId);
        service_.emitRoomList(false);
    }
    QString value = u"false"_s;
    if (favourite)
        value = u"true"_s;
    actionsLog(u"📌 [MatrixRoomService] Room %1 favourite set to: %2"_s.arg(roomId, value));
}

QCoro::Task<void> RoomListActions::markRoomUnread(QString roomId)
{
    auto* client = service_.clientOrNull();
    if (!client || !client->room(roomId))
        co_return;
    try {
        auto marking = client->setMarkedUnread(roomId, true);
        co_await std::move(marking);
        service_.dropRoomRecord(roomId);
        service_.emitRoomList(false);
        actionsLog(u"🔵 [MatrixRoomService] Room %1 markUnread set to: true"_s.arg(roomId));
    } catch (const std::exception& error) {
        actionsWarning(u"⚠️ [MatrixRoomService] Error setting markUnread: "_s + actionsErrorText(error));
    }
}

QCoro::Task<bool> RoomListActions::leaveRoom(QString roomId)
{
    const quint64 generation = service_.generation();
    const qint64 session = service_.matrix().sessionGeneration();
    auto* client = service_.clientOrNull();
    if (!client || !client->room(roomId)) {
        actionsWarning(u"⚠️ Cannot leave unavailable room: "_s + roomId);
        co_return false;
    }
    try {
        auto leaving = client->leaveRoom(roomId);
        co_await std::move(leaving);
    } catch (const std::exception& error) {
        actionsWarning(u"Error leaving room %1: %2"_s.arg(roomId, actionsErrorText(error)));
        co_return false;
    }
    if (!isCurrent(generation, session)) {
        actionsLog(u"ℹ️ Ignored stale leave completion for previous session: "_s + roomId);
        co_return false;
    }
    try {
        auto forgetting = client->forgetRoom(roomId);
        co_await std::move(forgetting);
    } catch (const std::exception& error) {
        actionsWarning(u"Error forgetting room %1 after leave: %2"_s.arg(roomId, actionsErrorText(error)));
    }
    if (!isCurrent(generation, session))
        co_return false;
    if (const auto& context = service_.neighbours().notificationContext) {
        try {
            context->removeRoom(roomId);
        } catch (const std::exception& error) {
            actionsWarning(u"⚠️ Không xoá được ngữ cảnh thông báo của phòng %1: %2"_s.arg(roomId, actionsErrorText(error)));
        }
    }
    service_.dropRoomRecord(roomId);
    service_.emitRoomList(false);
    co_return true;
}

bool RoomListActions::canChangeRoomInfo(const QString& roomId) const
{
    try {
        auto* client = service_.clientOrNull();
        if (!client)
            return false;
        const auto room = client->room(roomId);
        if (!room || service_.isDirectChatRoom(*room))
            return false;
        if (room->membership() != matrix::Membership::Join)
            return false;
        return std::any_of(kRoomInfoStateTypesToTry.begin(), kRoomInfoStateTypesToTry.end(),
            [&](const QString& type) { return room->canSendState(type); });
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace zv
