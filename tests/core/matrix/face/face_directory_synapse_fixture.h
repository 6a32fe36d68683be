#pragma once

// Accounts signed in through their own Matrix services (encryption running, the real keyring holding their
// sessions) on the local homeserver, for the face directory room. The directory's alias is one per server, so
// every test starts by taking it off whatever room an earlier test gave it (as the server's admin), and the
// tests of this alias run one at a time (their CTest resource lock).
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/face/matrix_face_directory_backend.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/core/matrix/session/session_fixture.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include "platform/crypto/random.h"
#include "platform/matrix/client/client_options.h"

#include <QTemporaryDir>

#include <memory>

namespace zv::test {

inline QString faceDirectoryAlias(const TestUser& user)
{
    return u"#vanu_face_directory_v2:"_qs + user.userId.section(u':', 1);
}

// Frees the directory alias of the test homeserver.
inline void freeFaceDirectoryAlias()
{
    const TestUser admin = runTask(registerUser(u"face-admin"_qs, true));
    matrix::Api api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), admin.accessToken);
    try {
        runTask(api.request("DELETE", matrix::Api::clientPath({u"directory"_qs, u"room"_qs, faceDirectoryAlias(admin)})));
    } catch (const matrix::MatrixException& error) {
        if (!error.is("M_NOT_FOUND"))
            throw;
    }
}

class FaceDirectorySynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
        freeFaceDirectoryAlias();
    }

    // A further device of the user: a bare client on a store of its own that syncs when asked (no encryption).
    matrix::Client& openOtherDevice(const TestUser& user)
    {
        const TestUser device = runTask(passwordLogin(user));
        matrix::ClientOptions options;
        options.clientName = u"face directory test"_qs;
        options.databasePath = otherDevices_.filePath(u"device-%1.db"_qs.arg(devices_.size()));
        options.storeKey = platform::crypto::randomBytes(32);
        options.backgroundSync = false;
        devices_.push_back(std::make_unique<matrix::Client>(std::move(options),
            std::make_shared<platform::http::HttpClient>()));
        matrix::SessionCredentials credentials;
        credentials.accessToken = device.accessToken;
        credentials.userId = device.userId;
        credentials.deviceId = device.deviceId;
        credentials.homeserver = homeserverUrl();
        runTask(devices_.back()->init(credentials));
        return *devices_.back();
    }

    void TearDown() override
    {
        for (auto& device : devices_)
            runTask(device->dispose());
        devices_.clear();
        MatrixSessionFixture::TearDown();
    }

    // A backend on the service's client that checks senders' devices with the service's engine.
    std::unique_ptr<MatrixFaceDirectoryBackend> backendOf(MatrixService& service)
    {
        MatrixFaceDirectoryBackend::Hooks hooks;
        hooks.fromSendersDevice = MatrixFaceDirectoryBackend::senderDeviceCheck(
            [&service]() -> const matrix::e2ee::CryptoMachine* {
                return service.cryptoService().cryptoMachine(service.currentClient());
            });
        return std::make_unique<MatrixFaceDirectoryBackend>(service.client(), std::move(hooks));
    }

private:
    QTemporaryDir otherDevices_;
    std::vector<std::unique_ptr<matrix::Client>> devices_;
};

} // namespace zv::test
