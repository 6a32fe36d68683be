#pragma once

// One account of the local homeserver with everything a call of our client runs on: its client and encryption,
// the call signalling channel, the media service on the engine's test sources and the call manager. The
// end-to-end test runs one side in its own process and the other in the call_peer program.
#include "core/matrix/rooms/room_service_clock.h"
#include "core/voip/call_manager.h"
#include "core/voip/call_signalling_channel.h"
#include "core/voip_media/engine_webrtc_service.h"
#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/voip_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/model/room.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/webrtc/gst_webrtc_engine.h"

#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QColor>
#include <QDir>

#include <memory>

namespace zv::test {

inline platform::webrtc::GstWebRtcEngine& callEngine()
{
    static platform::webrtc::GstWebRtcEngine engine;
    return engine;
}

class CallSide
{
public:
    // Signs `localpart` in on a new device with its store under `folder`; `relayOnly` keeps the media on the
    // homeserver's TURN relay.
    CallSide(const QString& folder, const QString& localpart, const QString& password, bool relayOnly)
    {
        static platform::PlatformRegistry registry = [] {
            platform::PlatformRegistry made;
            host::registerSqlite(made.registrarFor(platform::names::sqlite));
            return made;
        }();
        platform::setRegistry(&registry);
        matrix::ClientOptions options;
        options.clientName = QStringLiteral("call test");
        options.databasePath = QDir(folder).filePath(localpart + QStringLiteral(".db"));
        options.storeKey = platform::crypto::randomBytes(32);
        options.backgroundSync = true;
        client = std::make_unique<matrix::Client>(std::move(options), std::make_shared<platform::http::HttpClient>());
        runTask(client->loginWithPassword(homeserverUrl(), localpart, password), std::chrono::seconds(60));
        encryption = std::make_unique<matrix::e2ee::ClientEncryption>(*client, platform::crypto::randomBytes(32));
        runTask(encryption->start(), std::chrono::seconds(60));

        media = std::make_unique<EngineWebRTCService>(EngineWebRTCService::Dependencies {
            .engine = []() -> platform::webrtc::WebRtcEngine& { return callEngine(); },
            .iceConfiguration = [this, relayOnly]() -> QCoro::Task<nlohmann::json> {
                return iceConfiguration(relayOnly);
            },
            .turnCredentials = nullptr,
        });
        manager = std::make_unique<CallManager>(std::make_unique<ClientCallChannel>(*client), *media, clock);
    }

    ~CallSide()
    {
        manager->dispose();
        manager.reset();
        runTask(media->hangUp());
        encryption.reset();
        runTask(client->dispose());
    }

    // The centre of the peer's picture; invalid while there is none.
    QColor seen() const
    {
        const QImage& frame = media->remoteRenderer().frame();
        if (frame.isNull())
            return {};
        return frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }

    double heard() const
    {
        const auto& stream = media->remoteStream();
        if (!stream || stream->audioTracks().empty())
            return 0.0;
        return stream->audioTracks().front()->audioLevel();
    }

    SystemRoomServiceClock clock;
    std::unique_ptr<matrix::Client> client;
    std::unique_ptr<matrix::e2ee::ClientEncryption> encryption;
    std::unique_ptr<EngineWebRTCService> media;
    std::unique_ptr<CallManager> manager;

private:
    // The homeserver's relay, relay-only; or host candidates alone (no outside STUN server in tests).
    QCoro::Task<nlohmann::json> iceConfiguration(bool relayOnly)
    {
        if (!relayOnly)
            co_return nlohmann::json {{"iceServers", nlohmann::json::array()}};
        const matrix::TurnServer turn = co_await matrix::getTurnServer(client->api());
        nlohmann::json urls = nlohmann::json::array();
        for (const QString& uri : turn.uris)
            urls.push_back(uri.toStdString());
        co_return nlohmann::json {
            {"iceServers", {{{"urls", urls}, {"username", turn.username.toStdString()}, {"credential", turn.password.toStdString()}}}},
            {"iceTransportPolicy", "relay"},
        };
    }
};

inline bool near(const QColor& seen, const QColor& expected)
{
    return seen.isValid() && std::abs(seen.red() - expected.red()) < 40 && std::abs(seen.green() - expected.green()) < 40
        && std::abs(seen.blue() - expected.blue()) < 40;
}

} // namespace zv::test
