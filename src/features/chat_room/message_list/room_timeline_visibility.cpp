#include "features/chat_room/message_list/room_timeline_visibility.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool hasLink(const QString& body)
{
    return body.contains(u"http://"_s) || body.contains(u"https://"_s);
}

bool isPollVote(const QString& body)
{
    // Both markers hold an underscore; looking for one character first spares most bodies two text searches.
    if (!body.contains(u'_'))
        return false;
    return body.contains(u"[POLL_VOTE]:"_s) || body.contains(u"\"type\":\"poll_vote\""_s);
}

} // namespace

bool RoomTimelineVisibility::isShown(const TimelineMessage& message, const QSet<QString>& hiddenIds,
    const ChatPreferences& preferences)
{
    if (message.threadRootId.has_value() && !message.threadRootId->isEmpty())
        return false;
    if (message.isSystemNotice && message.body.trimmed().isEmpty())
        return false;
    if (isPollVote(message.body))
        return false;
    if (hiddenIds.contains(message.eventId))
        return false;
    if (!preferences.showRedactions && (message.isRedacted || message.type == MessageType::redacted))
        return false;
    if (message.isSystemNotice) {
        switch (message.systemNoticeKind) {
        case SystemNoticeKind::joinLeave:
            return preferences.showJoinLeaves;
        case SystemNoticeKind::displayNameChange:
            return preferences.showDisplaynameChanges;
        case SystemNoticeKind::avatarChange:
            return preferences.showAvatarChanges;
        case SystemNoticeKind::other:
            break;
        }
    }
    return true;
}

std::vector<TimelineMessage> RoomTimelineVisibility::visibleMessages(const QSet<QString>& hiddenIds,
    bool isSelfChat, const std::vector<TimelineMessage>& messages, int vaultFilter,
    const std::optional<ChatPreferences>& preferences)
{
    const auto pointers = visiblePointers(hiddenIds, isSelfChat, messages, vaultFilter, preferences);
    std::vector<TimelineMessage> visible;
    visible.reserve(pointers.size());
    for (const TimelineMessage* message : pointers)
        visible.push_back(*message);
    return visible;
}

std::vector<const TimelineMessage*> RoomTimelineVisibility::visiblePointers(const QSet<QString>& hiddenIds,
    bool isSelfChat, const std::vector<TimelineMessage>& messages, int vaultFilter,
    const std::optional<ChatPreferences>& preferences)
{
    const ChatPreferences switches = preferences.value_or(ChatPreferences{});
    std::vector<const TimelineMessage*> visible;
    visible.reserve(messages.size());
    for (const auto& message : messages) {
        if (isVisible(message, hiddenIds, isSelfChat, vaultFilter, switches))
            visible.push_back(&message);
    }
    return visible;
}

bool RoomTimelineVisibility::isVisible(const TimelineMessage& message, const QSet<QString>& hiddenIds,
    bool isSelfChat, int vaultFilter, const ChatPreferences& preferences)
{
    if (!isShown(message, hiddenIds, preferences))
        return false;
    return !(isSelfChat && vaultFilter > 0) || inVaultCategory(message, vaultFilter);
}

bool RoomTimelineVisibility::inVaultCategory(const TimelineMessage& message, int vaultFilter)
{
    const bool hasMedia = message.mediaUrl.has_value() && !message.mediaUrl->isEmpty();
    switch (vaultFilter) {
    case images:
        return message.type == MessageType::image || (hasMedia && isImageFilename(message.filename));
    case files:
        return message.type == MessageType::file || (hasMedia && message.type != MessageType::image);
    case links:
        return hasLink(message.body);
    case texts:
        return message.type == MessageType::text && !hasLink(message.body);
    default:
        return true;
    }
}

std::vector<TimelineMessage> RoomTimelineVisibility::filterVaultMessages(
    const std::vector<TimelineMessage>& messages, int vaultFilter)
{
    if (vaultFilter < images || vaultFilter > texts)
        return messages;
    std::vector<TimelineMessage> kept;
    for (const auto& message : messages) {
        if (inVaultCategory(message, vaultFilter))
            kept.push_back(message);
    }
    return kept;
}

bool RoomTimelineVisibility::isImageFilename(const std::optional<QString>& filename)
{
    const QString name = filename.value_or(QString()).toLower();
    return name.endsWith(u".jpg"_s) || name.endsWith(u".png"_s) || name.endsWith(u".webp"_s)
        || name.endsWith(u".jpeg"_s);
}

} // namespace zv
