// What a completed sign-in resets: the room service and the account-bound holders in their order, and the
// wide-window shell through the reset the application installs, before the main shell is shown.
#include "core/sign_in/sign_in_completion.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/router/router.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using platform::state::ProviderBase;
using platform::state::ProviderContainer;

int roomListBuilds = 0;
const platform::state::Provider<int> roomListProvider([](platform::state::Ref&) { return ++roomListBuilds; });

class RecordingRoomService : public AccountBoundRoomService
{
public:
    void resetForNewAccount() override { ++resets; }
    QList<const ProviderBase*> accountBoundProviders() const override { return {&roomListProvider}; }
    int resets = 0;
};

class SignInCompletionTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SignInCompletion::setRoomService(nullptr);
        SignInCompletion::setShellReset(nullptr);
    }

    platform::router::Router& router()
    {
        platform::router::RouterConfig config;
        config.routes.push_back({.path = u"/"_s, .name = u"home"_s});
        config.routes.push_back({.path = u"/login"_s, .name = u"login"_s});
        config.initialLocation = u"/login"_s;
        router_ = std::make_unique<platform::router::Router>(std::move(config));
        return *router_;
    }

    ProviderContainer providers_;
    std::unique_ptr<platform::router::Router> router_;
};

TEST_F(SignInCompletionTest, ResetsTheRoomServiceAndRebuildsItsHoldersInOrder)
{
    const QList<const ProviderBase*> withoutRooms{&matrixServiceProvider, &currentUserIdProvider, &matrixAuthProvider};
    EXPECT_EQ(SignInCompletion::accountBoundProviders(), withoutRooms);
    SignInCompletion::resetAccountState(providers_); // no room service yet: nothing to reset, nothing fails

    auto rooms = std::make_shared<RecordingRoomService>();
    SignInCompletion::setRoomService(rooms);
    EXPECT_EQ(SignInCompletion::accountBoundProviders(),
              (QList<const ProviderBase*>{&matrixServiceProvider, &roomListProvider, &currentUserIdProvider,
                                          &matrixAuthProvider}));
    const int before = providers_.read(roomListProvider);
    SignInCompletion::resetAccountState(providers_);
    EXPECT_EQ(rooms->resets, 1);
    EXPECT_EQ(providers_.read(roomListProvider), before + 1);
}

TEST_F(SignInCompletionTest, LeavingForTheMainShellResetsTheShellFirst)
{
    platform::router::Router& shown = router();
    QStringList order;
    SignInCompletion::setShellReset([&](ProviderContainer& providers) {
        EXPECT_EQ(&providers, &providers_);
        order << u"reset at "_s + shown.location();
    });
    SignInCompletion::leaveForMainShell(providers_, &shown);
    EXPECT_EQ(order, QStringList{u"reset at /login"_s});
    EXPECT_EQ(shown.location(), u"/"_s);

    // Without an installed shell (a build or test without one) and without a router nothing fails.
    SignInCompletion::setShellReset(nullptr);
    SignInCompletion::leaveForMainShell(providers_, nullptr);
    EXPECT_EQ(order.size(), 1);
}

} // namespace
} // namespace zv
