#include "core/matrix/rooms/message_kinds.h"

#include <array>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr std::array kMessageTypeNames{"text", "image", "video", "audio", "file", "location", "sticker", "notice",
    "emote", "encrypted", "redacted", "poll", "task", "unknown", "call"};
constexpr std::array kStatusNames{"sending", "sent", "synced", "error"};
constexpr std::array kNoticeKindNames{"other", "joinLeave", "displayNameChange", "avatarChange"};

template <class Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<const char*, N>& names, const QString& name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1StringView(names[i]))
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

} // namespace

QString toString(MessageType type)
{
    return QString::fromLatin1(kMessageTypeNames.at(static_cast<std::size_t>(type)));
}

QString toString(MessageStatus status)
{
    return QString::fromLatin1(kStatusNames.at(static_cast<std::size_t>(status)));
}

QString toString(SystemNoticeKind kind)
{
    return QString::fromLatin1(kNoticeKindNames.at(static_cast<std::size_t>(kind)));
}

std::optional<MessageType> messageTypeFromString(const QString& name)
{
    return fromName<MessageType>(kMessageTypeNames, name);
}

std::optional<SystemNoticeKind> systemNoticeKindFromString(const QString& name)
{
    return fromName<SystemNoticeKind>(kNoticeKindNames, name);
}

} // namespace zv
