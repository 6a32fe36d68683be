#include "core/matrix/rooms/room_stars_and_pins.h"

#include "core/matrix/rooms/matrix_permission_exception.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_service_hooks.h"
#include "core/matrix/rooms/room_tasks_and_reminders.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/server/error_description.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A pin or unpin is written at most this often when other writers keep replacing the list meanwhile.
constexpr int kMaxPinWrites = 3;

void starsLog(const QString& line)
{
    qDebug().noquote() << line;
}

QString pinnedType()
{
    return QString::fromLatin1(RoomStarsAndPins::kPinnedEventsType);
}

// The body a star keeps: at most 500 characters, then "…"; a surrogate pair is never split.
QString starredBody(const QString& body)
{
    if (body.size() <= RoomStarsAndPins::kMaxStarredBody)
        return body;
    QString cut = body.left(RoomStarsAndPins::kMaxStarredBody);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut + u"…"_s;
}

// The room's pinned ids as the server holds them now; none pinned when the room has no such state.
QCoro::Task<QStringList> readServerPins(std::shared_ptr<matrix::Api> api, QString roomId)
{
    nlohmann::json content;
    bool missing = false;
    try {
        content = co_await matrix::getStateEvent(*api, roomId, pinnedType());
    } catch (const matrix::MatrixException& error) {
        if (error.status() != 404 && !error.is("M_NOT_FOUND"))
            throw;
        missing = true;
    }
    if (missing)
        co_return QStringList();
    co_return platform::json::toQStringList(platform::json::memberOrNull(content, "pinned"));
}

QString pinnedStateEventId(const matrix::Room& room)
{
    const auto event = room.state(pinnedType());
    if (!event)
        return {};
    return event->id();
}

} // namespace

RoomStarsAndPins::RoomStarsAndPins(MatrixRoomServiceImpl& service) : service_(service)
{
    RoomServiceHooks& hooks = service_.hooks();
    hooks.pinnedEventsChanged = [this](const QSet<QString>& roomIds) { onPinnedStateSynced(roomIds); };
    hooks.onAccountReset.push_back([this] { reset(); });
}

void RoomStarsAndPins::reset()
{
    writtenPins_.clear();
}

// -- stars --

StarredMessage RoomStarsAndPins::buildStarredEntry(const QString& roomId, const TimelineMessage& message,
    qint64 starredAt) const
{
    StarredMessage entry;
    entry.eventId = message.eventId;
    entry.roomId = roomId;
    bool encrypted = message.isEncrypted;
    if (auto* client = service_.clientOrNull()) {
        if (const auto room = client->room(roomId)) {
            entry.roomName = room->displayName();
            encrypted = encrypted || room->isEncrypted();
        }
    }
    entry.senderId = message.senderId;
    entry.senderName = message.senderName;
    // Account data is readable by the server: an encrypted room's text stays out of it.
    if (!encrypted)
        entry.body = starredBody(message.body);
    entry.msgtype = toString(message.type);
    entry.originTs = message.timestamp.toMSecsSinceEpoch();
    entry.starredAt = starredAt;
    return entry;
}

bool RoomStarsAndPins::isMessageStarred(const QString& eventId) const
{
    const auto list = service_.tasks().getStarredMessages();
    return std::any_of(list.begin(), list.end(), [&](const StarredMessage& entry) { return entry.eventId == eventId; });
}

QCoro::Task<void> RoomStarsAndPins::starMessage(QString roomId, TimelineMessage message)
{
    if (!service_.isLoggedIn())
        co_return;
    std::vector<StarredMessage> list = service_.tasks().getStarredMessages();
    const QString eventId = message.eventId;
    const bool starred = std::any_of(list.begin(), list.end(),
        [&](const StarredMessage& entry) { return entry.eventId == eventId; });
    if (starred)
        co_return;
    list.insert(list.begin(), buildStarredEntry(roomId, message, service_.clock().now().toMSecsSinceEpoch()));
    auto storing = storeStars(std::move(list), u"⚠️ Error starring message: "_s);
    co_await std::move(storing);
    starsLog(u"⭐ Starred message "_s + eventId);
}

QCoro::Task<void> RoomStarsAndPins::unstarMessage(QString eventId)
{
    if (!service_.isLoggedIn())
        co_return;
    std::vector<StarredMessage> list = service_.tasks().getStarredMessages();
    const auto removed = std::erase_if(list, [&](const StarredMessage& entry) { return entry.eventId == eventId; });
    if (removed == 0)
        co_return;
    auto storing = storeStars(std::move(list), u"⚠️ Error unstarring message: "_s);
    co_await std::move(storing);
    starsLog(u"☆ Unstarred message "_s + eventId);
}

QCoro::Task<bool> RoomStarsAndPins::toggleStarMessage(QString roomId, TimelineMessage message)
{
    if (isMessageStarred(message.eventId)) {
        auto unstarring = unstarMessage(message.eventId);
        co_await std::move(unstarring);
        co_return false;
    }
    auto starring = starMessage(std::move(roomId), std::move(message));
    co_await std::move(starring);
    co_return true;
}

QCoro::Task<void> RoomStarsAndPins::storeStars(std::vector<StarredMessage> list, QString failureLog)
{
    const quint64 generation = service_.generation();
    std::exception_ptr failure;
    try {
        auto persisting = persistStarredMessages(std::move(list));
        co_await std::move(persisting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    starsLog(failureLog + server_detail::errorText(failure));
    // The next read goes back to the account data.
    if (service_.generation() == generation) {
        service_.tasks().forgetOwnWrites(RoomTasksAndReminders::kStarredType);
        service_.tasks().refreshStarredCache();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> RoomStarsAndPins::persistStarredMessages(std::vector<StarredMessage> messages)
{
    if (!service_.isLoggedIn())
        co_return;
    if (messages.size() > static_cast<size_t>(kMaxStarred))
        messages.resize(kMaxStarred);
    RoomTasksAndReminders& tasks = service_.tasks();
    tasks.replaceStarredCache(messages);
    tasks.emitStarredMessages();
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const StarredMessage& entry : messages)
        entries.push_back(nlohmann::ordered_json(entry.toJson()));
    auto writing = tasks.writeAccountList(RoomTasksAndReminders::kStarredType, std::move(entries));
    co_await std::move(writing);
}

// -- pins --

QStringList RoomStarsAndPins::getPinnedEventIds(const QString& roomId) const
{
    try {
        auto* client = service_.clientOrNull();
        if (!client)
            return {};
        const auto room = client->room(roomId);
        if (!room)
            return {};
        const auto written = writtenPins_.constFind(roomId);
        if (written != writtenPins_.constEnd())
            return written->ids;
        return room->pinnedEventIds();
    } catch (const std::exception&) {
        return {};
    }
}

bool RoomStarsAndPins::isMessagePinned(const QString& roomId, const QString& eventId) const
{
    return getPinnedEventIds(roomId).contains(eventId);
}

bool RoomStarsAndPins::canPinMessages(const QString& roomId) const
{
    auto* client = service_.clientOrNull();
    if (!client)
        return false;
    const auto room = client->room(roomId);
    if (!room)
        return false;
    try {
        return room->membership() == matrix::Membership::Join && room->canSendState(pinnedType());
    } catch (const std::exception&) {
        // The server still enforces its own rules.
        return true;
    }
}

QCoro::Task<bool> RoomStarsAndPins::pinMessage(QString roomId, QString eventId)
{
    auto pinning = changePinsOrFail(std::move(roomId), std::move(eventId), true);
    co_return co_await std::move(pinning);
}

QCoro::Task<bool> RoomStarsAndPins::unpinMessage(QString roomId, QString eventId)
{
    auto unpinning = changePinsOrFail(std::move(roomId), std::move(eventId), false);
    co_return co_await std::move(unpinning);
}

QCoro::Task<bool> RoomStarsAndPins::togglePinMessage(QString roomId, QString eventId)
{
    const bool pinned = isMessagePinned(roomId, eventId);
    if (pinned) {
        auto unpinning = unpinMessage(std::move(roomId), std::move(eventId));
        co_await std::move(unpinning);
        co_return false;
    }
    auto pinning = pinMessage(std::move(roomId), std::move(eventId));
    co_await std::move(pinning);
    co_return true;
}

QCoro::Task<bool> RoomStarsAndPins::changePinsOrFail(QString roomId, QString eventId, bool pin)
{
    auto* client = service_.clientOrNull();
    if (!client || !client->room(roomId))
        co_return false;
    if (!canPinMessages(roomId)) {
        QString refusal = u"Bạn không có quyền bỏ ghim tin nhắn trong phòng này."_s;
        if (pin)
            refusal = u"Bạn không có quyền ghim tin nhắn trong phòng này."_s;
        throw MatrixPermissionException(refusal);
    }
    const quint64 generation = service_.generation();
    std::optional<QStringList> written;
    std::exception_ptr failure;
    try {
        auto changing = changePins(roomId, eventId, pin);
        written = co_await std::move(changing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QString prefix = u"⚠️ Error unpinning message: "_s;
        if (pin)
            prefix = u"⚠️ Error pinning message: "_s;
        starsLog(prefix + server_detail::errorText(failure));
        std::rethrow_exception(failure);
    }
    if (written && service_.generation() == generation) {
        emitPinnedEvents(roomId);
        service_.timelines().emitTimeline(roomId, true);
    }
    co_return true;
}

QCoro::Task<std::optional<QStringList>> RoomStarsAndPins::changePins(QString roomId, QString eventId, bool pin)
{
    matrix::Client& client = service_.client();
    QPointer<matrix::Client> guard(&client);
    const quint64 generation = service_.generation();
    std::shared_ptr<matrix::Api> api = client.sharedApi();
    std::optional<QStringList> written;
    // The state holds the whole list, so a write replaces whatever the server had. The list is read from the
    // server just before each write; when the state a write replaced turns out to differ from the list read
    // (another member or device wrote in between), their change is merged in and written again.
    QStringList othersPinned;
    QStringList othersUnpinned;
    for (int writes = 0;; ++writes) {
        auto reading = readServerPins(api, roomId);
        const QStringList server = co_await std::move(reading);
        if (!guard || service_.generation() != generation)
            co_return std::nullopt;
        QStringList pins = server;
        for (const QString& id : othersPinned) {
            if (!pins.contains(id))
                pins.append(id);
        }
        for (const QString& id : othersUnpinned)
            pins.removeAll(id);
        if (pin && !pins.contains(eventId))
            pins.append(eventId);
        if (!pin)
            pins.removeOne(eventId);
        if (pins == server || writes == kMaxPinWrites) {
            if (written) {
                written = server;
                rememberWrittenPins(client, roomId, server);
            }
            co_return written;
        }
        nlohmann::ordered_json content;
        content["pinned"] = platform::json::toJsonArray(pins);
        auto putting = matrix::putStateEvent(*api, roomId, pinnedType(), QString(), std::move(content));
        const QString writtenEventId = co_await std::move(putting);
        if (!guard || service_.generation() != generation)
            co_return std::nullopt;
        written = pins;
        auto fetching = matrix::getEvent(*api, roomId, writtenEventId);
        const nlohmann::json event = co_await std::move(fetching);
        if (!guard || service_.generation() != generation)
            co_return std::nullopt;
        // Without the replaced content (no earlier state, or a server that does not tell) the write stands.
        const nlohmann::json& replacedContent = platform::json::memberOrNull(
            platform::json::memberOrNull(event, "unsigned"), "prev_content");
        const QStringList replaced = platform::json::toQStringList(platform::json::memberOrNull(replacedContent,
            "pinned"));
        if (!replacedContent.is_object() || replaced == server) {
            rememberWrittenPins(client, roomId, pins);
            co_return written;
        }
        for (const QString& id : replaced) {
            if (!server.contains(id) && id != eventId && !othersPinned.contains(id))
                othersPinned.append(id);
        }
        for (const QString& id : server) {
            if (!replaced.contains(id) && id != eventId && !othersUnpinned.contains(id))
                othersUnpinned.append(id);
        }
    }
}

void RoomStarsAndPins::rememberWrittenPins(const matrix::Client& client, const QString& roomId,
    const QStringList& pins)
{
    if (const auto room = client.room(roomId))
        writtenPins_.insert(roomId, WrittenPins{pins, pinnedStateEventId(*room)});
}

void RoomStarsAndPins::onPinnedStateSynced(const QSet<QString>& roomIds)
{
    auto* client = service_.clientOrNull();
    for (const QString& roomId : roomIds) {
        const auto written = writtenPins_.constFind(roomId);
        if (written == writtenPins_.constEnd())
            continue;
        const auto room = client ? client->room(roomId) : nullptr;
        if (!room || pinnedStateEventId(*room) != written->replacedEventId)
            writtenPins_.remove(roomId);
    }
}

void RoomStarsAndPins::emitPinnedEvents(const QString& roomId)
{
    emit service_.pinnedEventIdsChanged(roomId, getPinnedEventIds(roomId));
}

} // namespace zv
