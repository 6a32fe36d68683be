#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"
#include "platform/state/state_holder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace zv::platform::state;
using namespace Qt::StringLiterals;

namespace {

// A per-room holder that takes a lease on the room when created and returns it when destroyed, like a
// timeline view would.
class RoomView : public StateHolder<int> {
public:
    RoomView(QString roomId, std::map<QString, int>& leases) : roomId_(std::move(roomId)), leases_(leases)
    {
        ++leases_[roomId_];
    }
    ~RoomView() override { --leases_[roomId_]; }

private:
    QString roomId_;
    std::map<QString, int>& leases_;
};

} // namespace

TEST(Family, KeepsOneInstancePerKey)
{
    std::map<QString, int> builds;
    Family<Provider<QString>, QString> roomName([&](Ref&, const QString& roomId) {
        ++builds[roomId];
        return u"room "_s + roomId;
    });
    ProviderContainer container;

    EXPECT_EQ(&roomName(u"!a"_s), &roomName(u"!a"_s));
    EXPECT_EQ(container.read(roomName(u"!a"_s)), u"room !a"_s);
    EXPECT_EQ(container.read(roomName(u"!a"_s)), u"room !a"_s);
    EXPECT_EQ(container.read(roomName(u"!b"_s)), u"room !b"_s);

    const std::map<QString, int> expected{{u"!a"_s, 1}, {u"!b"_s, 1}};
    EXPECT_EQ(builds, expected);
}

TEST(Family, AutoDisposedMemberGoesWithItsLastListenerAndDisposesOnce)
{
    int builds = 0;
    int disposals = 0;
    Family<Provider<int>, QString> presence(
        [&](Ref& ref, const QString&) {
            ref.onDispose([&] { ++disposals; });
            return ++builds;
        },
        {.autoDispose = true});
    ProviderContainer container;
    const auto& alice = presence(u"@alice:x"_s);

    auto header = container.listen(alice, [] {});
    auto tile = container.listen(alice, [] {});
    header.close();
    EXPECT_TRUE(container.exists(alice));
    EXPECT_EQ(disposals, 0);

    tile.close();
    EXPECT_FALSE(container.exists(alice));
    EXPECT_EQ(disposals, 1);

    auto again = container.listen(alice, [] {});
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(disposals, 1);
}

TEST(Family, AutoDisposedMemberLivesWhileAProviderWatchesIt)
{
    Family<Provider<QString>, QString> snapshot([](Ref&, const QString& roomId) { return roomId; },
                                                {.autoDispose = true});
    NotifierProvider<StateHolder<QString>> selectedRoom(
        [](Ref&) { return std::make_unique<StateHolder<QString>>(u"!a"_s); });
    Provider<QString> header([&](Ref& ref) { return ref.watch(snapshot(ref.watch(selectedRoom).value())); });
    ProviderContainer container;
    auto subscription = container.listen(header, [] {});
    EXPECT_TRUE(container.exists(snapshot(u"!a"_s)));

    container.read(selectedRoom).set(u"!b"_s);

    EXPECT_EQ(container.read(header), u"!b"_s);
    EXPECT_FALSE(container.exists(snapshot(u"!a"_s)));
    EXPECT_TRUE(container.exists(snapshot(u"!b"_s)));
}

TEST(Family, AutoDisposedMemberReadWithoutListenerGoesWhenTheEventLoopTurns)
{
    int builds = 0;
    Family<Provider<int>, int> cell(
        [&](Ref&, const int& n) {
            ++builds;
            return n;
        },
        {.autoDispose = true});
    ProviderContainer container;

    EXPECT_EQ(container.read(cell(3)), 3);
    EXPECT_EQ(container.read(cell(3)), 3);
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(container.exists(cell(3)));

    QCoreApplication::processEvents();
    EXPECT_FALSE(container.exists(cell(3)));
}

TEST(Family, AutoDisposedHolderReturnsItsLeaseWithTheLastWatcher)
{
    std::map<QString, int> leases;
    Family<NotifierProvider<RoomView>, QString> roomView(
        [&](Ref&, const QString& roomId) { return std::make_unique<RoomView>(roomId, leases); },
        {.autoDispose = true});
    ProviderContainer container;

    auto chat = container.listen(roomView(u"!a"_s), [] {});
    auto thread = container.listen(roomView(u"!a"_s), [] {});
    auto other = container.listen(roomView(u"!b"_s), [] {});
    EXPECT_EQ(leases[u"!a"_s], 1);

    chat.close();
    EXPECT_EQ(leases[u"!a"_s], 1);
    thread.close();
    EXPECT_EQ(leases[u"!a"_s], 0);
    EXPECT_EQ(leases[u"!b"_s], 1);
}
