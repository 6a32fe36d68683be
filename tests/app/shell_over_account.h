#pragma once

// The shell's services over a real account of the local homeserver: the fixture's Matrix service with the
// session access the providers read, the room service's set-up and the shell services, and the shell mounted
// in a wide window; with helpers that act on the homeserver as another client would.

#include "app/feature_screens.h"
#include "app/room_service_setup.h"
#include "app/shell_screens.h"
#include "app/shell_services.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "tests/app/shell_over_service_fixture.h"

#include <memory>

namespace zv::test {

class ShellOverAccountFixture : public ShellOverServiceFixture
{
protected:
    void TearDown() override
    {
        unmount();
        shell_.reset();
        rooms_.reset();
        access_.reset();
        ShellOverServiceFixture::TearDown();
    }

    static std::unique_ptr<matrix::Api> apiFor(const TestUser& user)
    {
        return std::make_unique<matrix::Api>(std::make_shared<platform::http::HttpClient>(), homeserverUrl(),
                                             user.accessToken);
    }

    static QString createRoom(matrix::Client& client, nlohmann::json body)
    {
        const auto answer =
            runTask(client.request("POST", QStringLiteral("/_matrix/client/v3/createRoom"), {}, std::move(body)));
        return platform::json::readString(answer, "room_id");
    }

    // The session access the providers read, the room service and the shell services over `service`.
    void attachShell(MatrixService& service)
    {
        access_ = std::make_unique<MatrixServiceSessionAccess>(service);
        providers_.overrideWith(matrixServiceProvider, [session = access_.get()](platform::state::Ref&)
                                                           -> MatrixSessionAccess* { return session; });
        rooms_ = std::make_unique<RoomServiceSetup>(service, *access_);
        shell_ = std::make_unique<ShellServices>(service, rooms_->service());
    }

    // The application's shell over `service`, its root view showing "/" in a wide window.
    void mount(MatrixService& service)
    {
        registerFeatureScreens(screens_);
        registerShellScreens(screens_, *shell_);
        ShellOverServiceFixture::mount(service, QStringLiteral("/"), QSize(1100, 760));
    }

    std::unique_ptr<MatrixServiceSessionAccess> access_;
    std::unique_ptr<RoomServiceSetup> rooms_;
    std::unique_ptr<ShellServices> shell_;
};

} // namespace zv::test
