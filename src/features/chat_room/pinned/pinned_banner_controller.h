#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "platform/state/subscription.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

namespace platform::state {
class ProviderContainer;
}

class ChatMessageList;
class PinnedMessagesBanner;

// Where the banner finds pinned messages that the open timeline does not hold: the room service's cached list
// of the room and its lookup of one message. Either may be empty (no room service).
struct PinnedMessageLookup
{
    std::function<std::vector<TimelineMessage>(const QString& roomId)> cachedMessages;
    std::function<std::optional<TimelineMessage>(const QString& roomId, const QString& eventId)> messageById;
};

// Keeps the pinned banner of the room on screen up to date: it follows the room's pinned ids and the timeline
// the message list shows, and redraws the banner after each change of either.
class PinnedBannerController : public QObject
{
    Q_OBJECT

public:
    // `list` may be null (no message list): then only the room service's messages are looked at.
    PinnedBannerController(platform::state::ProviderContainer& providers, ChatMessageList* list,
        PinnedMessageLookup lookup, PinnedMessagesBanner* banner, QObject* parent = nullptr);
    ~PinnedBannerController() override;

    // Follows another room.
    void setRoomId(const QString& roomId);
    const QString& roomId() const { return roomId_; }
    // Reads the pins and the timeline again and redraws the banner.
    void refresh();

private:
    platform::state::ProviderContainer& providers_;
    QPointer<ChatMessageList> list_;
    PinnedMessageLookup lookup_;
    PinnedMessagesBanner* banner_;
    QString roomId_;
    std::optional<platform::state::Subscription> pinsFollow_;
};

} // namespace zv
