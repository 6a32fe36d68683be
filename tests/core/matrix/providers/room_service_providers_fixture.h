#pragma once

// Screens' view of a signed-in account on the local homeserver: a provider container whose session is the
// Matrix service of that account, with its room service attached.
#include "tests/core/matrix/rooms/room_service_synapse_fixture.h"

#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace zv::test {

class RoomServiceProvidersFixture : public RoomServiceSynapseFixture
{
protected:
    void TearDown() override
    {
        container_.reset();
        access_.reset();
        RoomServiceSynapseFixture::TearDown();
    }

    // Screens of this account read its room service through the providers.
    void readThrough(MatrixService& service, MatrixRoomServiceImpl& rooms)
    {
        access_ = std::make_unique<MatrixServiceSessionAccess>(service);
        access_->attachRoomService(&rooms);
        container_ = std::make_unique<platform::state::ProviderContainer>();
        container_->overrideWith(matrixServiceProvider,
            [this](platform::state::Ref&) -> MatrixSessionAccess* { return access_.get(); });
    }

    std::unique_ptr<MatrixServiceSessionAccess> access_;
    std::unique_ptr<platform::state::ProviderContainer> container_;
};

} // namespace zv::test
