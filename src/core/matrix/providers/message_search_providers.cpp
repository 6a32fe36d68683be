#include "core/matrix/providers/message_search_providers.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"

#include <QPointer>

namespace zv {

using platform::state::Ref;

const platform::state::Provider<std::shared_ptr<MessageSearchService>> messageSearchServiceProvider(
    [](Ref& ref) -> std::shared_ptr<MessageSearchService> {
        MatrixSessionAccess* session = ref.watch(matrixServiceProvider);
        const qint64 generation = session->sessionGeneration();
        ref.connect(session, &MatrixSessionAccess::stateAssigned, [&ref, session, generation] {
            if (session->sessionGeneration() != generation)
                ref.invalidateSelf();
        });
        matrix::Client* client = session->currentClient();
        if (!client)
            return nullptr;
        const QPointer<MatrixSessionAccess> watched(session);
        const QPointer<matrix::Client> captured(client);
        auto service = std::make_shared<MessageSearchService>(*client, [watched, captured, generation] {
            return !watched || watched->sessionGeneration() != generation || !captured
                || watched->currentClient() != captured.data();
        });
        ref.onDispose([service] { service->dispose(); });
        return service;
    });

} // namespace zv
