// Alice types in a room she shares with Bob, each on their own account of the local homeserver: Bob's sync
// shows her typing under her name, and it ends once she stops typing for 10 s (on a clock the test moves).
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "app/composer_typing_calls.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "features/chat_room/typing/composer_typing.h"
#include "platform/matrix/membership.h"
#include "tests/features/chat_room/typing/typing_access_base.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// The composer's access to one signed-in account, through the real client's typing call and typing users.
class ClientTypingAccess final : public TypingAccessBase
{
public:
    explicit ClientTypingAccess(MatrixService& service)
        : service_(service)
    {
        connect(&service.client(), &matrix::Client::syncFinished, this, &ComposerAccess::synced);
    }

    ComposerSessionStamp session() const override
    {
        return {.generation = quint64(service_.sessionGeneration()), .client = service_.currentClient()};
    }
    QString signedInUserId() const override { return service_.client().userId(); }
    QString homeserverUrl() const override { return service_.client().homeserver().toString(); }
    std::optional<QString> membership(const QString& roomId) const override
    {
        const auto room = service_.client().room(roomId);
        if (!room)
            return std::nullopt;
        return matrix::toString(room->membership());
    }
    bool isPersonalRoom(const QString& roomId) const override
    {
        const auto room = service_.client().room(roomId);
        return room && RoomCreation::isPersonalRoomCandidate(*room);
    }

    QCoro::Task<bool> sendTyping(QString roomId, bool typing) override
    {
        return sendTypingNotice(service_.client(), std::move(roomId), typing);
    }
    std::vector<ComposerTypist> typingUsers(const QString& roomId) const override
    {
        return roomTypists(service_.client(), roomId);
    }

private:
    MatrixService& service_;
};

class ComposerTypingSynapse : public RoomServiceSynapseFixture
{
protected:
    std::unique_ptr<ComposerTyping> typingOf(ComposerAccess& access, const QString& roomId)
    {
        return std::make_unique<ComposerTyping>(access, clock_, [] { return ChatPreferences(); },
            [] { return true; }, [roomId] { return roomId; });
    }

    static bool typingIn(MatrixService& service, const QString& roomId, const QString& userId)
    {
        const auto room = service.client().room(roomId);
        return room && room->typingUserIds().contains(userId);
    }

    ManualRoomServiceClock clock_;
};

TEST_F(ComposerTypingSynapse, TheOtherMemberSeesTypingStartAndStopAfterTenIdleSeconds)
{
    const TestUser aliceUser = runTask(registerUser(u"typing-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"typing-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    runTask(alice.client().request("PUT",
        matrix::Api::clientPath({u"profile"_s, alice.client().userId(), u"displayname"_s}), {},
        nlohmann::json{{"displayname", "Hà Anh"}}));
    const QString roomId = createRoom(alice, "Nhóm thiết kế", false, &bob);
    ASSERT_FALSE(HasFatalFailure());
    const QString aliceId = alice.client().userId();

    ClientTypingAccess aliceAccess(alice);
    ClientTypingAccess bobAccess(bob);
    auto aliceTyping = typingOf(aliceAccess, roomId);
    auto bobTyping = typingOf(bobAccess, roomId);
    ASSERT_EQ(bobTyping->typingText(), std::nullopt);

    aliceTyping->onTextChanged(u"Chào Bình, mình gửi bản vẽ"_s, false);
    ASSERT_TRUE(waitUntil([&] { return typingIn(bob, roomId, aliceId); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return bobTyping->typingText() == u"Hà Anh đang nhập..."_s; }, 30s))
        << bobTyping->typingText().value_or(u"(none)"_s).toStdString();

    // Alice's own sync names her too; she never sees herself typing.
    ASSERT_TRUE(waitUntil([&] { return typingIn(alice, roomId, aliceId); }, 30s));
    EXPECT_TRUE(roomTypists(alice.client(), roomId).empty());
    EXPECT_EQ(aliceTyping->typingText(), std::nullopt);

    clock_.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return !typingIn(bob, roomId, aliceId); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !bobTyping->typingText().has_value(); }, 30s));
}

} // namespace
} // namespace zv::test
