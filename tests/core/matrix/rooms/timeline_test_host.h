#pragma once

// What a room's timelines read of the room service, for tests: the service's real text rules over the given
// message bodies, in a room without member records (a sender is named by the name given, else its cleaned id).

#include "core/matrix/rooms/media_urls.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_texts.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/utils/display_name_sanitizer.h"

namespace zv::test {

inline RoomTimelines::Host textRulesHost(MessageBodies& bodies, QString viewerId)
{
    RoomTimelines::Host host;
    host.viewerId = [viewerId] { return viewerId; };
    host.sessionGeneration = [] { return qint64(1); };
    host.client = [] { return nullptr; };
    host.room = [](const QString&) { return std::shared_ptr<matrix::Room>(); };
    // The rooms live in the test's store, not in a client: every room is known.
    host.roomKnown = [](const QString&) { return true; };
    host.memberName = [](const QString&, const QString&) { return std::optional<QString>(); };
    host.senderIdentity = [](const QString&, const QString& userId, const std::optional<QString>& name,
                              const std::optional<QString>&) {
        return std::make_pair(name.value_or(DisplayNameSanitizer::cleanMatrixId(userId)), std::optional<QString>());
    };
    host.bodyOf = [&bodies](const matrix::Event& event) { return bodies.getMessageBody(event); };
    host.kindOf = [&bodies](const matrix::Event& event) { return bodies.getMessageType(event); };
    host.isUndecryptedText = [](const QString& text) { return MessageBodies::isUndecryptedTextImpl(text); };
    host.cachedDecryptedBody = [&bodies](const QString& eventId) { return bodies.cachedBody(eventId); };
    host.cleanQuoteFallback = [](const QString& text) { return cleanQuoteFallback(text); };
    host.mxcToHttpUrl = [](const QString& value) { return mxcToHttpUrl(value, QStringLiteral("https://hs.example/")); };
    host.membershipNoticeKind = [](const matrix::Event& event, const nlohmann::json* inferred) {
        return membershipNoticeKind(event, inferred);
    };
    return host;
}

// textRulesHost with what opening a room's timeline reads besides: no direct peer, no edits, no key manager,
// no verification running and no sessions to repair.
inline RoomTimelines::Host openingHost(MessageBodies& bodies, QString viewerId)
{
    RoomTimelines::Host host = textRulesHost(bodies, std::move(viewerId));
    host.otherUserIdInRoom = [](const QString&) { return std::optional<QString>(); };
    host.collectLatestEdits = [](const std::vector<matrix::Event>&) {
        return QHash<QString, std::pair<QString, QString>>();
    };
    host.keyManager = [](const QString&) { return std::shared_ptr<TimelineKeyManager>(); };
    host.hasActiveVerification = [](matrix::Client*) { return false; };
    host.repairSessions = [](QString) -> QCoro::Task<int> { co_return 0; };
    return host;
}

} // namespace zv::test
