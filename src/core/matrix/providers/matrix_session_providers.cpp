#include "core/matrix/providers/matrix_session_providers.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room_list.h"
#include "platform/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zv {

using platform::state::AsyncValue;
using platform::state::Ref;

MatrixStateStream::MatrixStateStream(MatrixSessionAccess& session)
    : StateHolder(AsyncValue<MatrixServiceState>::data(session.state()))
{
    QObject::connect(&session, &MatrixSessionAccess::stateAssigned, this, [this](MatrixServiceState state) {
        set(AsyncValue<MatrixServiceState>::data(state));
    });
}

const platform::state::Provider<MatrixSessionAccess*> matrixServiceProvider([](Ref&) -> MatrixSessionAccess* {
    return &MatrixServiceSessionAccess::instance();
});

const platform::state::NotifierProvider<MatrixStateStream> matrixStateProvider([](Ref& ref) {
    return std::make_unique<MatrixStateStream>(*ref.watch(matrixServiceProvider));
});

const platform::state::Provider<MatrixServiceState> matrixCurrentStateProvider([](Ref& ref) {
    const auto& stream = ref.watch(matrixStateProvider).value();
    if (stream.isLoading())
        return MatrixServiceState::initializing;
    if (stream.hasError())
        return MatrixServiceState::error;
    return stream.value();
});

const platform::state::Provider<std::optional<QString>> currentUserIdProvider(
    [](Ref& ref) -> std::optional<QString> {
        MatrixSessionAccess* session = ref.watch(matrixServiceProvider);
        // Every state assignment, not the latest state: an account switch ends in the state it started from
        // ("syncing"), and only the client tells the accounts apart.
        ref.watch(matrixStateProvider);
        const matrix::Client* client = session->currentClient();
        if (!client || client->userId().isEmpty())
            return std::nullopt;
        return client->userId();
    });

const platform::state::FutureProvider<std::optional<matrix::Profile>> currentUserProfileProvider(
    [](Ref& ref) -> QCoro::Task<std::optional<matrix::Profile>> {
        ref.watch(matrixCurrentStateProvider);
        MatrixSessionAccess* session = ref.watch(matrixServiceProvider);
        if (!session->isLoggedIn())
            co_return std::nullopt;
        auto reading = session->getCurrentProfile();
        auto profile = co_await std::move(reading);
        co_return profile;
    });

const platform::state::Provider<std::vector<std::shared_ptr<matrix::Room>>> roomsProvider(
    [](Ref& ref) -> std::vector<std::shared_ptr<matrix::Room>> {
        ref.watch(matrixCurrentStateProvider);
        MatrixSessionAccess* session = ref.watch(matrixServiceProvider);
        if (!session->isLoggedIn())
            return {};
        matrix::Client* client = session->currentClient();
        if (!client)
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        return client->rooms().rooms();
    });

matrix::Client* ProviderProfileSession::currentClient() const
{
    try {
        MatrixSessionAccess* session = providers_.read(matrixServiceProvider);
        return session ? session->currentClient() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace zv
