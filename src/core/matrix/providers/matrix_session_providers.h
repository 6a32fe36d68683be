#pragma once

#include "core/matrix/accounts/matrix_service_state.h"
#include "core/matrix/profiles/profile_session.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/state/async_value.h"
#include "platform/state/future_provider.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Room;
}

namespace zv::platform::state {
class ProviderContainer;
}

namespace zv {

// The state assignments of the session as a value: first the state at subscription, then every later one.
class MatrixStateStream final : public platform::state::StateHolder<platform::state::AsyncValue<MatrixServiceState>>
{
public:
    explicit MatrixStateStream(MatrixSessionAccess& session);
};

// The Matrix session. Sign-in and account-switch screens invalidate it, which rebuilds every provider that
// reads the session, directly or through another provider. Never null.
extern const platform::state::Provider<MatrixSessionAccess*> matrixServiceProvider;
extern const platform::state::NotifierProvider<MatrixStateStream> matrixStateProvider;
// The latest state: `initializing` before the stream has a value, `error` when it failed.
extern const platform::state::Provider<MatrixServiceState> matrixCurrentStateProvider;
// The client's user id; none without a client (or while the client has no session).
extern const platform::state::Provider<std::optional<QString>> currentUserIdProvider;
// The server's own profile while signed in; none otherwise.
extern const platform::state::FutureProvider<std::optional<matrix::Profile>> currentUserProfileProvider;
// The client's rooms while signed in, else empty. Fails with MatrixServiceError "Matrix client not
// initialized" when signed in without a client.
extern const platform::state::Provider<std::vector<std::shared_ptr<matrix::Room>>> roomsProvider;

// The client of the session a provider container holds (null while there is none or the session cannot be read),
// for profile and user search.
class ProviderProfileSession final : public ProfileSession
{
public:
    explicit ProviderProfileSession(platform::state::ProviderContainer& providers) : providers_(providers) {}

    matrix::Client* currentClient() const override;

private:
    platform::state::ProviderContainer& providers_;
};

} // namespace zv
