#include "core/shortcuts/chat_shortcut_bus.h"
#include "platform/state/provider_container.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// A chat view of one room: acts on the events meant for it.
struct ChatView
{
    ChatView(ChatShortcutBus& bus, QString room) : roomId(std::move(room))
    {
        QObject::connect(&bus, &ChatShortcutBus::eventDispatched, &context, [this](const ChatShortcutEvent& event) {
            if (event.isFor(roomId))
                handled.append(event.action);
        });
    }

    QString roomId;
    QObject context;
    QList<ChatShortcutAction> handled;
};

TEST(ChatShortcutBus, DeliversAfterTheDispatchReturnsInDispatchOrder)
{
    ChatShortcutBus bus;
    QSignalSpy events(&bus, &ChatShortcutBus::eventDispatched);
    bus.dispatch(ChatShortcutAction::focusComposer, u"!a:x"_s);
    bus.dispatch(ChatShortcutAction::markRoomRead);
    EXPECT_EQ(events.count(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(events.count(), 2);
    EXPECT_EQ(events[0][0].value<ChatShortcutEvent>(), (ChatShortcutEvent{ChatShortcutAction::focusComposer, u"!a:x"_s}));
    EXPECT_EQ(events[1][0].value<ChatShortcutEvent>(), (ChatShortcutEvent{ChatShortcutAction::markRoomRead, std::nullopt}));
}

TEST(ChatShortcutBus, AnEventForOneRoomLeavesAnotherRoomAloneAndOneForNoRoomReachesAll)
{
    ChatShortcutBus bus;
    ChatView roomA(bus, u"!a:x"_s);
    ChatView roomB(bus, u"!b:x"_s);
    bus.dispatch(ChatShortcutAction::uploadFile, u"!a:x"_s);
    bus.dispatch(ChatShortcutAction::editLastMessage);
    QCoreApplication::processEvents();
    EXPECT_EQ(roomA.handled, (QList{ChatShortcutAction::uploadFile, ChatShortcutAction::editLastMessage}));
    EXPECT_EQ(roomB.handled, QList{ChatShortcutAction::editLastMessage});
}

TEST(ChatShortcutBus, AnEventSentWhileNobodyListensIsLost)
{
    ChatShortcutBus bus;
    bus.dispatch(ChatShortcutAction::snipWithApp);
    QCoreApplication::processEvents();
    QSignalSpy events(&bus, &ChatShortcutBus::eventDispatched);
    QCoreApplication::processEvents();
    EXPECT_EQ(events.count(), 0);
}

TEST(ChatShortcutBus, AfterDisposeDispatchesAreIgnoredAndTheEndFollowsEarlierEvents)
{
    ChatShortcutBus bus;
    QList<QString> seen;
    QObject::connect(&bus, &ChatShortcutBus::eventDispatched, [&](const ChatShortcutEvent&) { seen.append(u"event"_s); });
    QObject::connect(&bus, &ChatShortcutBus::ended, [&] { seen.append(u"end"_s); });
    bus.dispatch(ChatShortcutAction::focusRoomSearch);
    bus.dispose();
    EXPECT_NO_THROW(bus.dispatch(ChatShortcutAction::focusComposer));
    bus.dispose();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bus.isDisposed());
    EXPECT_EQ(seen, (QList<QString>{u"event"_s, u"end"_s}));
}

TEST(ChatShortcutBus, AnEventDispatchedByAListenerArrivesInALaterRound)
{
    ChatShortcutBus bus;
    QList<ChatShortcutAction> seen;
    QObject::connect(&bus, &ChatShortcutBus::eventDispatched, [&](const ChatShortcutEvent& event) {
        seen.append(event.action);
        if (event.action == ChatShortcutAction::focusRoomSearch)
            bus.dispatch(ChatShortcutAction::focusComposer);
    });
    bus.dispatch(ChatShortcutAction::focusRoomSearch);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (QList{ChatShortcutAction::focusRoomSearch, ChatShortcutAction::focusComposer}));
}

TEST(ChatShortcutBusProvider, GivesOneBusPerContainerAndClosesItWhenTheContainerEnds)
{
    std::shared_ptr<ChatShortcutBus> bus;
    {
        platform::state::ProviderContainer container;
        bus = container.read(chatShortcutBusProvider);
        EXPECT_EQ(container.read(chatShortcutBusProvider), bus);
        platform::state::ProviderContainer other;
        EXPECT_NE(other.read(chatShortcutBusProvider), bus);
        EXPECT_FALSE(bus->isDisposed());
    }
    EXPECT_TRUE(bus->isDisposed());
}

} // namespace
} // namespace zv
