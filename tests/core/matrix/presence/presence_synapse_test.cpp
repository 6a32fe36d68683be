// Presence and direct-peer profiles against the local homeserver: a second user's presence as fetched and as
// the sync brings it, the watched users fetched again when the application comes back to the front, and one
// profile lookup per peer.
#include "core/lifecycle/app_lifecycle.h"
#include "core/matrix/presence/direct_peer_profiles.h"
#include "core/matrix/presence/matrix_presence_repository.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// Counts the presence and profile requests a client sends; lets everything through.
class CountRequests final : public platform::http::HttpInterceptor
{
public:
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest& request) override
    {
        const QString path = request.url.path(QUrl::FullyEncoded);
        if (path.contains(u"/presence/"_s) && path.endsWith(u"/status"_s))
            presence.append(path);
        if (path.contains(u"/profile/"_s))
            profiles.append(path);
        co_return platform::http::HttpDecision::proceed();
    }

    QStringList presence;
    QStringList profiles;
};

void call(const TestUser& user, const QByteArray& method, const QStringList& path, const nlohmann::json& body)
{
    matrix::Api api(nullptr, homeserverUrl(), user.accessToken);
    runTask(api.request(method, matrix::Api::clientPath(path), {}, body));
}

void setPresence(const TestUser& user, const char* presence)
{
    call(user, "PUT", {u"presence"_s, user.userId, u"status"_s}, nlohmann::json{{"presence", presence}});
}

// A room of `owner` that the others joined, so that they may see each other's presence.
void shareARoom(const TestUser& owner, const std::vector<const TestUser*>& others)
{
    matrix::Api api(nullptr, homeserverUrl(), owner.accessToken);
    const nlohmann::json answer = runTask(api.request("POST", matrix::Api::clientPath({u"createRoom"_s}), {},
        nlohmann::json{{"preset", "public_chat"}}));
    const QString roomId = platform::json::readString(answer, "room_id");
    for (const TestUser* other : others)
        call(*other, "POST", {u"join"_s, roomId}, nlohmann::json::object());
}

TEST(PresenceSynapse, ASecondUsersPresenceIsFetchedAndStrangersAreRestricted)
{
    const TestUser alice = runTask(registerUser(u"pres-alice"_s));
    const TestUser bob = runTask(registerUser(u"pres-bob"_s));
    const TestUser stranger = runTask(registerUser(u"pres-stranger"_s));
    shareARoom(alice, {&bob});
    setPresence(bob, "online");

    SignedInClients clients;
    matrix::Client* client = clients.open(&alice);
    auto repository = MatrixPresenceRepositoryImpl::fromMatrixClient(*client, nullptr);
    EXPECT_EQ(repository->scope(), alice.userId + u'|' + homeserverUrl().toString());

    EXPECT_EQ(runTask(repository->refresh(bob.userId)), PresencePresentation::online());

    setPresence(bob, "offline");
    const QDateTime before = QDateTime::currentDateTime();
    const PresencePresentation offline = runTask(repository->refresh(bob.userId, true));
    EXPECT_EQ(offline.kind, PresenceKind::offline);
    ASSERT_TRUE(offline.lastActive.has_value()) << "Synapse tells how long ago the user was active";
    EXPECT_LE(*offline.lastActive, QDateTime::currentDateTime());
    EXPECT_GT(*offline.lastActive, before.addSecs(-120));

    // Synapse hides the presence of users who share no room with the asker.
    EXPECT_EQ(runTask(repository->refresh(stranger.userId)),
        PresencePresentation::unknown(PresenceUnknownReason::restricted));
}

TEST(PresenceSynapse, TheSessionIngestsSyncPresenceAndRefreshesWatchedUsersOnResume)
{
    const TestUser alice = runTask(registerUser(u"pres-sync-a"_s));
    const TestUser bob = runTask(registerUser(u"pres-sync-b"_s));
    shareARoom(alice, {&bob});

    SignedInClients clients;
    auto requests = std::make_shared<CountRequests>();
    matrix::Client* client = clients.open(&alice, requests);
    ManualAppLifecycle lifecycle;
    MatrixPresenceSessionImpl session(nullptr, &lifecycle);
    session.attachSync(client);
    ASSERT_NE(session.repository(), nullptr);
    MatrixPresenceRepository* repository = session.repository();
    EXPECT_EQ(session.repositoryFor(client), repository) << "the same client keeps its repository";
    client->setSyncPresence(u"online"_s);
    client->startSync();

    setPresence(bob, "unavailable");
    ASSERT_TRUE(waitUntil([&] { return repository->cached(bob.userId) == PresencePresentation::away(); }, 30s));
    EXPECT_TRUE(requests->presence.isEmpty()) << "learnt from the sync, not fetched";

    auto watch = repository->watch(bob.userId);
    lifecycle.setInFront(false);
    lifecycle.setInFront(true);
    ASSERT_TRUE(waitUntil([&] { return requests->presence.size() == 1; }));
    lifecycle.setInFront(false);
    lifecycle.setInFront(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests->presence.size(), 1) << "at most once per 30 s";

    const int revision = session.revision();
    session.reset();
    EXPECT_EQ(session.repository(), nullptr);
    EXPECT_GT(session.revision(), revision);
    runTask(client->stopSync());
}

TEST(DirectPeerProfilesSynapse, OnePeerIsLookedUpOnce)
{
    const TestUser alice = runTask(registerUser(u"peer-alice"_s));
    const TestUser bob = runTask(registerUser(u"peer-bob"_s));
    const TestUser raw = runTask(registerUser(u"peer-raw"_s));
    call(bob, "PUT", {u"profile"_s, bob.userId, u"displayname"_s}, nlohmann::json{{"displayname", "Bảo Trần"}});
    call(raw, "PUT", {u"profile"_s, raw.userId, u"displayname"_s},
        nlohmann::json{{"displayname", raw.userId.toStdString()}});

    SignedInClients clients;
    auto requests = std::make_shared<CountRequests>();
    matrix::Client* client = clients.open(&alice, requests);
    DirectPeerProfileSessionImpl session;
    DirectPeerProfileRepository* repository = session.repositoryFor(client);
    ASSERT_NE(repository, nullptr);

    auto first = repository->requestVisible(bob.userId);
    auto second = repository->requestVisible(bob.userId);
    EXPECT_EQ(runTask(std::move(first)).displayName, u"Bảo Trần"_s);
    EXPECT_EQ(runTask(std::move(second)).displayName, u"Bảo Trần"_s);
    EXPECT_EQ(runTask(repository->requestVisible(bob.userId)).displayName, u"Bảo Trần"_s);
    EXPECT_EQ(requests->profiles.size(), 1);
    EXPECT_EQ(repository->cached(bob.userId)->displayName, u"Bảo Trần"_s);

    EXPECT_EQ(runTask(repository->requestVisible(raw.userId)).displayName, raw.userId) << "given, not stored";
    EXPECT_EQ(runTask(repository->requestVisible(raw.userId)), DirectPeerProfile{}) << "blocked";
    EXPECT_EQ(requests->profiles.size(), 2);
    EXPECT_FALSE(repository->cached(raw.userId));

    session.reset();
    EXPECT_EQ(session.repository(), nullptr);
}

TEST(PresenceSynapse, AnotherClientReplacesAndClearsTheRepositories)
{
    const TestUser alice = runTask(registerUser(u"pres-switch-a"_s));
    const TestUser bob = runTask(registerUser(u"pres-switch-b"_s));
    SignedInClients clients;
    matrix::Client* first = clients.open(&alice);
    matrix::Client* second = clients.open(&bob);

    MatrixPresenceSessionImpl presence;
    int presenceChanges = 0;
    QObject::connect(&presence, &MatrixPresenceSession::changed, [&] { ++presenceChanges; });
    MatrixPresenceRepositoryImpl* old = presence.repositoryFor(first);
    old->ingest(bob.userId, PresencePresentation::online());
    auto watch = old->watch(bob.userId);
    bool ended = false;
    QObject::connect(watch.get(), &PresenceWatch::ended, [&] { ended = true; });

    MatrixPresenceRepositoryImpl* next = presence.repositoryFor(second);
    EXPECT_TRUE(ended) << "the old client's watches end";
    EXPECT_EQ(next->scope(), bob.userId + u'|' + homeserverUrl().toString());
    EXPECT_FALSE(next->cached(bob.userId));
    EXPECT_EQ(presenceChanges, 2);
    presence.reset();
    presence.reset();
    EXPECT_EQ(presence.repository(), nullptr);
    EXPECT_EQ(presenceChanges, 4) << "every reset is told, also one with nothing to drop";

    DirectPeerProfileSessionImpl peers;
    DirectPeerProfileRepository* peerRepository = peers.repositoryFor(first);
    auto waiting = peerRepository->requestVisible(bob.userId);
    EXPECT_NE(peers.repositoryFor(second), nullptr);
    EXPECT_EQ(runTask(std::move(waiting)), DirectPeerProfile{}) << "a request of the old client ends empty";
    const int revision = peers.revision();
    peers.reset();
    EXPECT_EQ(peers.repository(), nullptr);
    EXPECT_EQ(peers.revision(), revision + 1);
}

} // namespace
} // namespace zv::test
