#include "core/shortcuts/chat_shortcut_bus.h"

#include <QMetaObject>

namespace zv {

ChatShortcutBus::ChatShortcutBus(QObject* parent)
    : QObject(parent)
{
}

void ChatShortcutBus::dispatch(ChatShortcutAction action, const std::optional<QString>& roomId)
{
    if (disposed_)
        return;
    pending_.push_back(ChatShortcutEvent{action, roomId});
    scheduleDelivery();
}

void ChatShortcutBus::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    pending_.push_back(std::nullopt);
    scheduleDelivery();
}

void ChatShortcutBus::scheduleDelivery()
{
    if (deliveryScheduled_)
        return;
    deliveryScheduled_ = true;
    QMetaObject::invokeMethod(this, &ChatShortcutBus::deliver, Qt::QueuedConnection);
}

void ChatShortcutBus::deliver()
{
    deliveryScheduled_ = false;
    // A listener may dispatch again while it handles an event; that event waits for the next round.
    std::deque<std::optional<ChatShortcutEvent>> batch;
    batch.swap(pending_);
    for (const std::optional<ChatShortcutEvent>& event : batch) {
        if (event)
            emit eventDispatched(*event);
        else
            emit ended();
    }
}

const platform::state::Provider<std::shared_ptr<ChatShortcutBus>> chatShortcutBusProvider(
    [](platform::state::Ref& ref) {
        auto bus = std::make_shared<ChatShortcutBus>();
        ref.onDispose([bus] { bus->dispose(); });
        return bus;
    });

} // namespace zv
