// The room-list order as a screen changes it through the providers, over the room service of accounts signed
// in on the local homeserver: a change re-sorts the service's list at once and is stored, a new holder of the
// same user starts with it, and after an account switch each user finds their own order.
#include "tests/core/matrix/providers/room_service_providers_fixture.h"

#include "core/matrix/providers/room_providers.h"
#include "platform/prefs/preferences.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class ChatRoomSortSynapse : public RoomServiceProvidersFixture
{
protected:
    static QStringList titles(const RoomInfoList& rooms, const QStringList& among)
    {
        QStringList names;
        for (const RoomInfo& room : rooms) {
            if (among.contains(room.name))
                names.append(room.name);
        }
        return names;
    }
};

TEST_F(ChatRoomSortSynapse, AChangeResortsTheServiceListIsStoredAndEachAccountKeepsItsOwn)
{
    const TestUser aliceUser = runTask(registerUser(u"sort-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"sort-bob"_s));
    MatrixService& service = startSignedIn(aliceUser);
    // Made one after the other: the newest activity first is Bravo, Alpha, Charlie.
    const QStringList names{u"Charlie"_s, u"Alpha"_s, u"Bravo"_s};
    for (const QString& name : names)
        createRoom(service, name.toUtf8().constData(), false);
    MatrixRoomServiceImpl& rooms = roomServiceOf(service);
    readThrough(service, rooms);
    rooms.ensureRoomListListening();
    // The last room's creation may still be on its way in when all three are listed; its newest event then
    // moves it to the top.
    const QStringList newestFirst{u"Bravo"_s, u"Alpha"_s, u"Charlie"_s};
    ASSERT_TRUE(waitUntil([&] { return titles(rooms.getRooms(), names) == newestFirst; }, 30s))
        << titles(rooms.getRooms(), names).join(u',').toStdString();

    auto watching = container_->listen(chatRoomSortOptionsProvider, [] {});
    ChatRoomSortOptionsNotifier* holder = &container_->read(chatRoomSortOptionsProvider);
    EXPECT_EQ(holder->value(), ChatRoomSortOptions::defaults());

    // The change reaches the room service, which emits its list in the new order.
    std::optional<RoomInfoList> emitted;
    QObject::connect(&rooms, &MatrixRoomService::roomListEmitted, &rooms,
        [&](const RoomInfoList& list) { emitted = list; });
    holder->setMode(ChatRoomSortMode::alphabetical);
    EXPECT_EQ(rooms.sortOptions().mode, ChatRoomSortMode::alphabetical);
    EXPECT_EQ(titles(container_->read(roomListProvider), names), (QStringList{u"Alpha"_s, u"Bravo"_s, u"Charlie"_s}));
    ASSERT_TRUE(waitUntil([&] { return emitted.has_value(); }, 10s));
    EXPECT_EQ(titles(*emitted, names),
        (QStringList{u"Alpha"_s, u"Bravo"_s, u"Charlie"_s}));
    EXPECT_EQ(titles(rooms.getRooms(), names), (QStringList{u"Alpha"_s, u"Bravo"_s, u"Charlie"_s}));
    EXPECT_EQ(platform::prefs::Preferences().getRawString(u"vanu_chat_room_sort_v1_"_s + aliceUser.userId),
        R"({"mode":"alphabetical","keepPinnedOrder":true,"deprioritizeMuted":false})");

    // Bob signs in on the same machine: a new holder for him; he chooses his own order.
    runTask(service.loginWithPassword(homeserverUrl().toString(), bobUser.password, bobUser.userId), 60s);
    rooms.resetForNewAccount();
    ASSERT_TRUE(waitUntil([&] {
        const auto userId = container_->read(currentUserIdProvider);
        return userId == bobUser.userId;
    }, 30s));
    holder = &container_->read(chatRoomSortOptionsProvider);
    EXPECT_EQ(holder->preferencesKey(), u"vanu_chat_room_sort_v1_"_s + bobUser.userId);
    holder->setMode(ChatRoomSortMode::directFirst);
    holder->setDeprioritizeMuted(true);
    EXPECT_EQ(rooms.sortOptions(), (ChatRoomSortOptions{ChatRoomSortMode::directFirst, true, true}));

    // Back to Alice, then to Bob: each finds the order they chose, in the holder and in the room service.
    const std::pair<QString, ChatRoomSortOptions> expected[] = {
        {aliceUser.userId, ChatRoomSortOptions{ChatRoomSortMode::alphabetical}},
        {bobUser.userId, ChatRoomSortOptions{ChatRoomSortMode::directFirst, true, true}}};
    for (const auto& [userId, options] : expected) {
        SCOPED_TRACE(userId.toStdString());
        runTask(service.switchAccount(userId), 60s);
        rooms.resetForNewAccount();
        ASSERT_TRUE(waitUntil([&, &userId = userId] { return container_->read(currentUserIdProvider) == userId; }, 30s));
        EXPECT_EQ(container_->read(chatRoomSortOptionsProvider).value(), options);
        EXPECT_EQ(rooms.sortOptions(), options);
    }
}

} // namespace
} // namespace zv::test
