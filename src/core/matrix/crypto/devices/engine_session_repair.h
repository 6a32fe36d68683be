#pragma once

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/session_repair.h"

namespace zv {

// The engine as the room service's session repair: the repair of mismatched sessions and whether a device
// verification runs. The engine must outlive it.
class EngineSessionRepair final : public SessionRepair
{
public:
    explicit EngineSessionRepair(MatrixCryptoService& engine)
        : engine_(engine)
    {
    }

    QCoro::Task<int> repairMismatchedSessionConfigs(QString roomId) override
    {
        return engine_.repairMismatchedSessionConfigs(std::move(roomId));
    }

    bool hasActiveVerification(matrix::Client* client) const override
    {
        return engine_.hasActiveVerification(client);
    }

private:
    MatrixCryptoService& engine_;
};

} // namespace zv
