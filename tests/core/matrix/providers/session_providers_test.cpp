// The session, sign-in, presence and member providers over a scripted session and offline clients (opening
// a session from credentials makes no request).
#include "core/matrix/providers/company_directory.h"
#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/message_search_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/providers/matrix_user_provider.h"

#include "platform/matrix/store/event_store.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/state/provider_container.h"

#include "tests/core/matrix/providers/offline_providers_fixture.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zv;
using zv::test::runTask;
using platform::state::AsyncValue;
using platform::state::ProviderContainer;
using platform::state::Ref;

namespace {

class ProvidersTest : public zv::test::OfflineProvidersFixture
{
protected:
    ProvidersTest() : OfflineProvidersFixture(u"providers test"_s) {}

    static void settle(std::chrono::milliseconds time = 50ms) { QTest::qWait(static_cast<int>(time.count())); }
};

// -- session --

TEST_F(ProvidersTest, StateAssignmentsReachListenersAndTheUserIdFollowsTheClient)
{
    std::vector<MatrixServiceState> seen;
    auto subscription = container_.listen(matrixCurrentStateProvider,
        [&] { seen.push_back(container_.read(matrixCurrentStateProvider)); });
    EXPECT_EQ(container_.read(matrixCurrentStateProvider), MatrixServiceState::uninitialized);
    EXPECT_EQ(container_.read(currentUserIdProvider), std::nullopt);

    session_.assign(MatrixServiceState::initializing);
    session_.client = offlineClient(u"@lan:example.org"_s);
    session_.assign(MatrixServiceState::loggedIn);

    EXPECT_EQ(seen, (std::vector{MatrixServiceState::initializing, MatrixServiceState::loggedIn}));
    EXPECT_EQ(container_.read(currentUserIdProvider), u"@lan:example.org"_s);
}

TEST_F(ProvidersTest, TheUserIdFollowsAnAccountSwitchThatEndsInTheStateItStartedFrom)
{
    // Read without a listener, as the holders that watch the user id read it.
    session_.client = offlineClient(u"@first:example.org"_s);
    session_.assign(MatrixServiceState::syncing);
    EXPECT_EQ(container_.read(currentUserIdProvider), u"@first:example.org"_s);

    session_.assign(MatrixServiceState::initializing);
    session_.client = offlineClient(u"@second:example.org"_s);
    session_.assign(MatrixServiceState::loggedIn);
    session_.assign(MatrixServiceState::syncing);
    EXPECT_EQ(container_.read(currentUserIdProvider), u"@second:example.org"_s);
}

TEST_F(ProvidersTest, SignedOutGivesNoRoomsNoUserAndNoProfile)
{
    session_.assign(MatrixServiceState::loggedOut);
    EXPECT_TRUE(container_.read(roomsProvider).empty());
    EXPECT_EQ(container_.read(currentUserIdProvider), std::nullopt);
    auto subscription = container_.listen(currentUserProfileProvider, [] {});
    settle();
    const auto profile = container_.read(currentUserProfileProvider);
    ASSERT_TRUE(profile.hasValue());
    EXPECT_FALSE(profile.value().has_value());
}

TEST_F(ProvidersTest, ProfileOfThePreviousAccountIsDroppedAfterASwitch)
{
    session_.client = offlineClient(u"@first:example.org"_s);
    session_.assign(MatrixServiceState::loggedIn);
    session_.profileDelay = 150ms;
    QStringList owners;
    auto subscription = container_.listen(currentUserProfileProvider, [&] {
        const auto value = container_.read(currentUserProfileProvider);
        if (value.hasValue() && value.value())
            owners.append(value.value()->displayName);
    });
    EXPECT_TRUE(container_.read(currentUserProfileProvider).isLoading());

    // The switch replaces the client and invalidates the session while the first profile is still on its way.
    session_.client = offlineClient(u"@second:example.org"_s);
    session_.profileDelay = 10ms;
    container_.invalidate(matrixServiceProvider);
    settle(300ms);

    EXPECT_EQ(owners, QStringList{u"@second:example.org"_s});
}

TEST_F(ProvidersTest, RoomsFollowTheSignedInClient)
{
    session_.client = offlineClient(u"@rooms:example.org"_s);
    session_.assign(MatrixServiceState::loggedIn);
    session_.client->rooms().getOrCreate(u"!a:example.org"_s);
    container_.invalidate(matrixServiceProvider);
    const auto rooms = container_.read(roomsProvider);
    ASSERT_EQ(rooms.size(), 1u);
    session_.assign(MatrixServiceState::loggedOut);
    EXPECT_TRUE(container_.read(roomsProvider).empty());
}

TEST_F(ProvidersTest, MessageSearchFollowsTheSessionAndAnAccountSwitchCancelsItsSearch)
{
    EXPECT_EQ(container_.read(messageSearchServiceProvider), nullptr);
    session_.switchTo(offlineClient(u"@first:example.org"_s));
    auto subscription = container_.listen(messageSearchServiceProvider, [] {});
    const auto first = container_.read(messageSearchServiceProvider);
    ASSERT_TRUE(first);
    const QString roomId = u"!search:example.org"_s;
    auto room = session_.client->rooms().getOrCreate(roomId);
    room->setMembership(matrix::Membership::Join);
    session_.client->store().events().appendEvents(roomId, nlohmann::json::array({{{"type", "m.room.message"},
        {"event_id", "$m"}, {"sender", "@first:example.org"}, {"origin_server_ts", 1},
        {"content", {{"msgtype", "m.text"}, {"body", "tìm thấy"}}}}}));

    // The account switches as the search starts.
    bool switched = false;
    const auto page = runTask(first->searchRoom(roomId, u"tim thay"_s, {}, {}, [&] {
        if (!switched) {
            switched = true;
            session_.switchTo(offlineClient(u"@second:example.org"_s));
        }
        return false;
    }));
    EXPECT_TRUE(page.cancelled);
    EXPECT_TRUE(page.hits.isEmpty());
    EXPECT_TRUE(first->isDisposed());
    const auto second = container_.read(messageSearchServiceProvider);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->isDisposed());
}

// -- sign-in state holders --

TEST_F(ProvidersTest, PasswordSignInWithoutAClientAfterInitialisationFailsWithoutCallingTheService)
{
    auto& auth = container_.read(matrixAuthProvider);
    const bool ok = runTask(auth.loginWithPassword(u"https://hs.example"_s, u"pw"_s, u"lan"_s));
    EXPECT_FALSE(ok);
    EXPECT_EQ(session_.initializeCalls, 1);
    EXPECT_EQ(session_.passwordLogins, 0);
    const MatrixAuthState& state = auth.value();
    EXPECT_FALSE(state.isLoading);
    EXPECT_FALSE(state.isSuccess);
    EXPECT_FALSE(state.needsRecoveryDecision);
    EXPECT_EQ(state.error, u"MatrixServiceError: Matrix client failed to initialize. Please check your network "
                           u"connection and try again."_s);
}

TEST_F(ProvidersTest, SignInResultsReachTheStateAndARegistrationKeepsTheRecoveryDecision)
{
    session_.onInitialize = [this](zv::test::ScriptedSession& s) {
        s.client = offlineClient(u"@init:example.org"_s);
        s.assign(MatrixServiceState::loggedOut);
    };
    session_.recoveryDecision = true;
    auto& auth = container_.read(matrixAuthProvider);
    std::vector<bool> loadingSeen;
    QObject::connect(&auth, &platform::state::StateHolderBase::changed, [&] { loadingSeen.push_back(auth.value().isLoading); });

    EXPECT_TRUE(runTask(auth.loginWithPassword(u"https://hs.example"_s, u"pw"_s, u"lan"_s)));
    EXPECT_EQ(auth.value(), (MatrixAuthState{false, std::nullopt, true, true}));
    EXPECT_EQ(loadingSeen, (std::vector{true, false}));
    // The client now exists and the state is no longer initial: no second initialisation.
    EXPECT_TRUE(runTask(auth.registerAccount(u"https://hs.example"_s, u"pw"_s, u"lan2"_s)));
    EXPECT_EQ(auth.value(), (MatrixAuthState{false, std::nullopt, true, true}));
    EXPECT_EQ(session_.initializeCalls, 1);

    session_.signInFailure = std::make_exception_ptr(MatrixServiceError(u"Sai tên đăng nhập hoặc mật khẩu"_s));
    EXPECT_FALSE(runTask(auth.loginWithToken(u"https://hs.example"_s, u"token"_s)));
    EXPECT_EQ(auth.value(),
        (MatrixAuthState{false, u"MatrixServiceError: Sai tên đăng nhập hoặc mật khẩu"_s, false, false}));
}

struct RegistrationFailureCase {
    const char* failure;
    bool replaced;
};

class RegistrationFailure : public ProvidersTest, public ::testing::WithParamInterface<RegistrationFailureCase>
{
};

TEST_P(RegistrationFailure, RefusalsBecomeTheFixedAdvice)
{
    session_.client = offlineClient(u"@reg:example.org"_s);
    session_.assign(MatrixServiceState::loggedOut);
    const QString failure = QString::fromUtf8(GetParam().failure);
    session_.signInFailure = std::make_exception_ptr(MatrixServiceError(failure));
    auto& auth = container_.read(matrixAuthProvider);
    EXPECT_FALSE(runTask(auth.registerAccount(u"https://hs.example"_s, u"pw"_s, u"lan"_s)));
    const QString expected = GetParam().replaced
        ? u"Máy chủ này đã tắt tính năng đăng ký mật khẩu trực tiếp. Vui lòng đăng nhập bằng SSO / Google hoặc "
          u"liên hệ Quản trị viên máy chủ để được cấp tài khoản."_s
        : u"MatrixServiceError: "_s + failure;
    EXPECT_EQ(auth.value().error, expected);
    EXPECT_FALSE(auth.value().isLoading);
    EXPECT_FALSE(auth.value().isSuccess);
}

INSTANTIATE_TEST_SUITE_P(Table, RegistrationFailure,
    ::testing::Values(RegistrationFailureCase{"M_FORBIDDEN: Registration is not enabled", true},
        RegistrationFailureCase{"Registration has been disabled", true},
        RegistrationFailureCase{"Tên người dùng đã tồn tại", false}));

TEST_F(ProvidersTest, ADiscoveryFailureClearsTheEarlierInfo)
{
    session_.client = offlineClient(u"@disc:example.org"_s);
    session_.assign(MatrixServiceState::loggedOut);
    auto& discovery = container_.read(homeserverDiscoveryProvider);
    const auto info = runTask(discovery.discover(u"https://matrix.example"_s));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(discovery.value().info, info);

    session_.signInFailure = std::make_exception_ptr(MatrixServiceError(u"Không tìm thấy máy chủ"_s));
    EXPECT_EQ(runTask(discovery.discover(u"nowhere"_s)), std::nullopt);
    EXPECT_EQ(discovery.value(),
        (HomeserverDiscoveryState{false, std::nullopt, u"MatrixServiceError: Không tìm thấy máy chủ"_s}));
}

TEST_F(ProvidersTest, InvalidatingTheSessionStartsTheSignInHolderAgain)
{
    session_.client = offlineClient(u"@again:example.org"_s);
    session_.assign(MatrixServiceState::loggedOut);
    QPointer<MatrixAuthNotifier> first(&container_.read(matrixAuthProvider));
    EXPECT_TRUE(runTask(first->loginWithToken(u"https://hs.example"_s, u"t"_s)));
    container_.invalidate(matrixServiceProvider);
    auto& second = container_.read(matrixAuthProvider);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(second.value(), MatrixAuthState{});
}

// -- presence --

struct PresenceIdCase {
    const char* id;
    bool valid;
};

class PresenceUserId : public ::testing::TestWithParam<PresenceIdCase>
{
};

TEST_P(PresenceUserId, NeedsALocalPartAndAServer)
{
    EXPECT_EQ(isPresenceUserId(QString::fromUtf8(GetParam().id)), GetParam().valid) << GetParam().id;
}

INSTANTIATE_TEST_SUITE_P(Table, PresenceUserId,
    ::testing::Values(PresenceIdCase{"@a:b", true}, PresenceIdCase{"  @lan:example.org  ", true},
        PresenceIdCase{"a:b", false}, PresenceIdCase{"@:b", false}, PresenceIdCase{"@a:", false},
        PresenceIdCase{"@ab", false}, PresenceIdCase{"", false}));

class PresenceProviders : public ProvidersTest
{
protected:
    void SetUp() override
    {
        ProvidersTest::SetUp();
        session_.presence = &presence_;
    }

    zv::test::TestPresenceSession presence_;
    zv::test::TestPresenceRepository repository_;
};

TEST_F(PresenceProviders, WithoutARepositoryEveryPresenceIsRestrictedOrAbsent)
{
    const QString user = u"@peer:example.org"_s;
    const auto restricted = PresencePresentation::unknown(PresenceUnknownReason::restricted);
    EXPECT_EQ(container_.read(userPresencePresentationProvider(user)).value(),
        AsyncValue<PresencePresentation>::data(restricted));
    EXPECT_EQ(container_.read(cachedUserPresencePresentationProvider(user)).value(),
        AsyncValue<std::optional<PresencePresentation>>::data(restricted));
    EXPECT_EQ(container_.read(cachedPresencePresentationProvider(user)), std::nullopt);
}

TEST_F(PresenceProviders, CachedStreamOfAnUnfetchedUserEmitsAbsentThenThePrefetchedPresence)
{
    presence_.replace(&repository_);
    const QString user = u"@peer:example.org"_s;
    std::vector<std::optional<PresencePresentation>> emitted;
    auto subscription = container_.listen(cachedUserPresencePresentationProvider(user), [&] {
        emitted.push_back(container_.read(cachedUserPresencePresentationProvider(user)).value().value());
    });
    EXPECT_EQ(container_.read(cachedUserPresencePresentationProvider(user)).value().value(), std::nullopt);
    EXPECT_EQ(repository_.prefetched, QStringList{user});

    repository_.publish(user, PresencePresentation::away());
    EXPECT_EQ(emitted, (std::vector<std::optional<PresencePresentation>>{PresencePresentation::away()}));
}

TEST_F(PresenceProviders, AChangeOfAnotherUserRebuildsNoneOfThisUsersProviders)
{
    presence_.replace(&repository_);
    const QString user = u"@peer:example.org"_s;
    repository_.publish(user, PresencePresentation::online());
    int calls = 0;
    auto a = container_.listen(userPresencePresentationProvider(user), [&] { ++calls; });
    auto b = container_.listen(cachedUserPresencePresentationProvider(user), [&] { ++calls; });
    auto c = container_.listen(cachedPresencePresentationProvider(user), [&] { ++calls; });
    settle();
    calls = 0;

    repository_.publish(u"@other:example.org"_s, PresencePresentation::away());
    EXPECT_EQ(calls, 0);
    repository_.publish(user, PresencePresentation::offline());
    EXPECT_EQ(container_.read(cachedPresencePresentationProvider(user)), PresencePresentation::offline());
    EXPECT_EQ(container_.read(userPresencePresentationProvider(user)).value(),
        AsyncValue<PresencePresentation>::data(PresencePresentation::offline()));
    EXPECT_EQ(calls, 3);
}

TEST_F(PresenceProviders, UserPresenceIsLoadingUntilTheFetchAndIgnoresAReplacedRepository)
{
    presence_.replace(&repository_);
    repository_.refreshDelay = 20ms;
    repository_.fetchAnswer = PresencePresentation::away();
    const QString user = u"@peer:example.org"_s;
    auto subscription = container_.listen(userPresencePresentationProvider(user), [] {});
    EXPECT_TRUE(container_.read(userPresencePresentationProvider(user)).value().isLoading());
    settle();
    EXPECT_EQ(container_.read(userPresencePresentationProvider(user)).value(),
        AsyncValue<PresencePresentation>::data(PresencePresentation::away()));

    // Signing out drops the repository: what the old one publishes afterwards reaches nobody.
    presence_.replace(nullptr);
    repository_.publish(user, PresencePresentation::online());
    EXPECT_EQ(container_.read(userPresencePresentationProvider(user)).value(),
        AsyncValue<PresencePresentation>::data(PresencePresentation::unknown(PresenceUnknownReason::restricted)));
}

TEST_F(PresenceProviders, AFamilyMemberIsDisposedWithItsLastListener)
{
    presence_.replace(&repository_);
    const QString user = u"@peer:example.org"_s;
    auto subscription = container_.listen(userPresencePresentationProvider(user), [] {});
    QPointer<UserPresenceNotifier> notifier(&container_.read(userPresencePresentationProvider(user)));
    settle();
    subscription.close();
    settle();
    EXPECT_FALSE(container_.exists(userPresencePresentationProvider(user)));
    EXPECT_TRUE(notifier.isNull());
    // The disposed member no longer follows the repository.
    repository_.publish(user, PresencePresentation::away());
    EXPECT_FALSE(container_.exists(userPresencePresentationProvider(user)));
}

// -- members, blocking, search --

TEST_F(ProvidersTest, MemberSnapshotsFollowTheStoreAndFullLoads)
{
    zv::test::TestSnapshotStore store;
    session_.snapshots = &store;
    const QString room = u"!r:example.org"_s;
    store.snapshots.insert(room, RoomMembersSnapshot{{u"@a:x"_s}, 1, false});
    store.fullLists.insert(room, RoomMembersSnapshot{{u"@a:x"_s, u"@b:x"_s}, 2, false});
    int notified = 0;
    auto subscription = container_.listen(roomMembersSnapshotProvider(room), [&] { ++notified; });
    EXPECT_EQ(container_.read(roomMembersSnapshotProvider(room)), (RoomMembersSnapshot{{u"@a:x"_s}, 1, false}));

    const auto ensure = container_.read(ensureFullRoomMembersProvider);
    const RoomMembersSnapshot full = runTask(ensure(room));
    EXPECT_TRUE(full.complete);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(container_.read(roomMembersSnapshotProvider(room)), full);
    EXPECT_EQ(container_.read(roomMembersSnapshotProvider(u"!unknown:x"_s)), std::nullopt);
}

TEST_F(ProvidersTest, WithoutAStoreSnapshotsAreAbsentAndFullLoadsFail)
{
    EXPECT_EQ(container_.read(roomMembersSnapshotProvider(u"!r:x"_s)), std::nullopt);
    const auto ensure = container_.read(ensureFullRoomMembersProvider);
    EXPECT_THROW(runTask(ensure(u"!r:x"_s)), MatrixServiceError);
}

TEST_F(ProvidersTest, BlockingWithoutAClientFails)
{
    auto users = container_.read(matrixUserProvider);
    EXPECT_THROW(runTask(users->blockUser(u"@a:x"_s)), MatrixServiceError);
    EXPECT_THROW(runTask(users->getBlockedUsers()), MatrixServiceError);
}

TEST_F(ProvidersTest, ClearingTheSearchLeavesAnEmptyListAlsoAfterAnError)
{
    auto& search = container_.read(userSearchProvider);
    search.set(AsyncValue<QList<MatrixProfile>>::error(std::make_exception_ptr(std::runtime_error("down"))));
    search.clear();
    ASSERT_TRUE(search.value().hasValue());
    EXPECT_TRUE(search.value().value().isEmpty());
}

TEST_F(ProvidersTest, TheDirectoryWithoutAClientIsTheMissingClientError)
{
    const auto directory = container_.read(companyDirectoryProvider);
    ASSERT_TRUE(directory.hasError());
    EXPECT_THROW(directory.value(), MatrixServiceError);
}

} // namespace
