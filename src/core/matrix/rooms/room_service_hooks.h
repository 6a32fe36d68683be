#pragma once

#include "core/matrix/rooms/starred_message.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace matrix {
class Event;
class Timeline;
}

namespace zv {

// The newest usable message of a room's cached message list (the first entry that is no system notice and
// has a non-blank body, else the first with a non-blank body), as the room list reads it.
struct CachedRoomMessage
{
    QString body;
    QDateTime timestamp;
    QString senderId;
    QString senderName;
    bool isMe = false;
};

// What the room service's core (room list, sync and room-state listeners, account reset) calls in its
// components. Each component fills the hooks it serves when it is created; a hook left empty does nothing
// (or answers "none"), so the core runs with any subset of components.
struct RoomServiceHooks
{
    // -- account lifecycle --
    // Called by every account reset, before the listeners are bound again; never forgotten.
    std::vector<std::function<void()>> onAccountReset;
    // First of an account reset, right after the generation moved: forget the timeline openings in progress, their
    // tokens and every lease (nothing of the old account keeps a timeline open).
    std::function<void()> dropTimelineOpenings;
    // The Matrix service lost its client (state initializing or uninitialized): drop cached message lists,
    // open timelines and event positions.
    std::vector<std::function<void()>> onClientLost;
    // Listener set-up: load the persisted receipt timestamps and prime the read-receipt privacy setting.
    std::function<void()> prepareReceipts;
    // Schedule the known task reminders.
    std::function<void()> scheduleTaskReminders;
    // The listeners were bound to a signed-in account's client: start what resumes with the account.
    std::vector<std::function<void()>> onListenersBound;

    // The starred messages of the account, newest first.
    std::function<std::vector<StarredMessage>()> starredMessages;

    // -- sync update steps --
    std::function<void(const nlohmann::json& update)> recordIncomingReceipts;
    // Re-emits the open timelines of these rooms; every open timeline when none is given.
    std::function<void(const std::optional<QSet<QString>>& roomIds)> refreshOpenTimelines;
    // Starts the notification decision for the update; must not wait.
    std::function<void(const nlohmann::json& update)> decideNotifications;
    // A new call invitation the user is told about: the native call UI shows it (call id, the room's avatar as
    // a download address, the caller's name, whether the offer holds video, the room id); must not wait.
    std::function<void(const QString& callId, const QString& avatarUrl, const QString& callerName, bool isVideo,
        const QString& roomId)>
        showIncomingCall;
    // The account data of an update held "im.vanu.starred_messages" or "im.vanu.personal_reminders".
    std::function<void()> refreshStarredMessages;
    std::function<void()> refreshPersonalReminders;
    // The room-state flush found new m.room.pinned_events in these rooms.
    std::function<void(const QSet<QString>& roomIds)> pinnedEventsChanged;

    // -- what the room preview reads --
    // The open library timeline of the room; null when none is open.
    std::function<const matrix::Timeline*(const QString& roomId)> openTimeline;
    std::function<std::optional<CachedRoomMessage>(const QString& roomId)> newestCachedMessage;
    // The decrypted-body cache entry of an event.
    std::function<std::optional<QString>(const QString& eventId)> cachedDecryptedBody;
    // The previous member content the timeline processing inferred for a membership event of the room.
    std::function<std::optional<nlohmann::json>(const QString& roomId, const QString& eventId)> inferredPrevContent;
    // Every previous member content the timeline processing inferred for the room, when its last pass read these
    // very events (none otherwise).
    std::function<std::optional<QHash<QString, nlohmann::json>>(const QString& roomId,
        const std::vector<matrix::Event>& events)>
        inferredPrevContents;
};

} // namespace zv
