#pragma once

#include "platform/state/provider.h"

#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

namespace zv {

// The chat actions the wide-window shell forwards to the open chat and the room list.
enum class ChatShortcutAction {
    focusComposer,
    uploadFile,
    startVoiceMessage,
    editLastMessage,
    markRoomRead,
    focusRoomSearch,
    snipWithApp,
    snipWithoutApp,
};

struct ChatShortcutEvent
{
    ChatShortcutAction action;
    std::optional<QString> roomId; // the room the shortcut is meant for; none: any room

    bool operator==(const ChatShortcutEvent&) const = default;

    // Whether a chat view of `viewRoomId` should act on this event: it is meant for no room in particular or
    // for that one.
    bool isFor(const QString& viewRoomId) const { return !roomId || *roomId == viewRoomId; }
};

// A broadcast channel of chat shortcut events. Listeners connect to eventDispatched and disconnect freely;
// events reach them after the dispatching call has returned, in dispatch order, and an event sent while nobody
// listens is lost. After dispose() every dispatch is dropped; events dispatched before it are still delivered,
// then ended follows.
class ChatShortcutBus : public QObject
{
    Q_OBJECT

public:
    explicit ChatShortcutBus(QObject* parent = nullptr);

    void dispatch(ChatShortcutAction action, const std::optional<QString>& roomId = std::nullopt);
    void dispose();
    bool isDisposed() const { return disposed_; }

signals:
    void eventDispatched(const zv::ChatShortcutEvent& event);
    // The channel closed: no event follows.
    void ended();

private:
    void scheduleDelivery();
    void deliver();

    std::deque<std::optional<ChatShortcutEvent>> pending_; // none marks the end of the channel
    bool deliveryScheduled_ = false;
    bool disposed_ = false;
};

// One bus per provider container, disposed with the provider.
extern const platform::state::Provider<std::shared_ptr<ChatShortcutBus>> chatShortcutBusProvider;

} // namespace zv
