#pragma once

#include <QString>

#include <optional>

namespace zv {

// The kinds of timeline message. The position of each value is stored in room snapshot records, so new kinds
// go at the end.
enum class MessageType {
    text,
    image,
    video,
    audio,
    file,
    location,
    sticker,
    notice,
    emote,
    encrypted,
    redacted,
    poll,
    task,
    unknown,
    call,
};

// The delivery state of a message.
enum class MessageStatus { sending, sent, synced, error };

// Which membership change a notice line shows; stored by name.
enum class SystemNoticeKind { other, joinLeave, displayNameChange, avatarChange };

// Why an encrypted message could not be decrypted; the undecryptable bubble picks its text by it.
enum class DecryptionFailureKind { missingKey, earlierIndex, integrityFailure, unknown };

// The rooms a room list request asks for.
enum class RoomListFilter { all, directMessages, groups };

// The stored names ("text", "image", ...; "sending", ...; "other", "joinLeave", ...).
QString toString(MessageType type);
QString toString(MessageStatus status);
QString toString(SystemNoticeKind kind);
std::optional<MessageType> messageTypeFromString(const QString& name);
std::optional<SystemNoticeKind> systemNoticeKindFromString(const QString& name);

} // namespace zv
