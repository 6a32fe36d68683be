#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "core/preferences/chat_preferences.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace zv {

// Which timeline messages the room screen shows at all, and the personal cloud room's category filter.
class RoomTimelineVisibility
{
public:
    RoomTimelineVisibility() = delete;

    // The categories of the self chat's filter bar, in bar order.
    enum VaultFilter { all = 0, images = 1, files = 2, links = 3, texts = 4 };

    // The shown messages, in input order: no thread replies, empty notices, poll votes, messages hidden on this
    // device, nor what the preferences turn off (redactions, membership notices); then, in the self chat, the
    // vault category. Without preferences every display switch counts as on.
    static std::vector<TimelineMessage> visibleMessages(const QSet<QString>& hiddenIds, bool isSelfChat,
        const std::vector<TimelineMessage>& messages, int vaultFilter,
        const std::optional<ChatPreferences>& preferences = std::nullopt);
    // The same, as pointers into `messages` (valid while it lives and does not change).
    static std::vector<const TimelineMessage*> visiblePointers(const QSet<QString>& hiddenIds, bool isSelfChat,
        const std::vector<TimelineMessage>& messages, int vaultFilter,
        const std::optional<ChatPreferences>& preferences = std::nullopt);
    // Whether one message passes the rules of visibleMessages before the vault filter.
    static bool isShown(const TimelineMessage& message, const QSet<QString>& hiddenIds,
        const ChatPreferences& preferences);
    // Whether one message is among visibleMessages: its rules, then the vault filter in the self chat.
    static bool isVisible(const TimelineMessage& message, const QSet<QString>& hiddenIds, bool isSelfChat,
        int vaultFilter, const ChatPreferences& preferences);
    // The messages of category 1-4; any other index returns the list unchanged.
    static std::vector<TimelineMessage> filterVaultMessages(const std::vector<TimelineMessage>& messages,
        int vaultFilter);
    static bool inVaultCategory(const TimelineMessage& message, int vaultFilter);
    // The lower-cased name ends with ".jpg", ".png", ".webp" or ".jpeg".
    static bool isImageFilename(const std::optional<QString>& filename);
};

} // namespace zv
