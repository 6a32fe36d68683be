#pragma once

#include "core/matrix/server/homeserver_capabilities.h"
#include "platform/http/http_client.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace zv {

// How a capability service is set up.
struct HomeserverCapabilityServiceOptions {
    // The HTTP client the probes go through; the process's default one (no session layer) when unset.
    std::shared_ptr<platform::http::HttpClient> http;
    // Milliseconds since the epoch; the system clock when unset.
    std::function<qint64()> now;
    // The limit of each probe request.
    std::chrono::milliseconds probeTimeout{10000};
};

// Asks a homeserver what it offers (registration, login kinds, account capabilities, authentication
// metadata) with four probes sent together straight to the client-server API, and keeps the merged answer
// in memory for 900 s per homeserver address and cache scope. Callers asking for the same key while a probe
// runs share it. Main thread only.
class HomeserverCapabilityService
{
public:
    static constexpr std::chrono::seconds kCacheLifetime{900};
    static constexpr std::chrono::seconds kProbeTimeout{10};

    using Options = HomeserverCapabilityServiceOptions;

    // The process-wide instance over the default HTTP client.
    static HomeserverCapabilityService& instance();

    explicit HomeserverCapabilityService(Options options = {});
    ~HomeserverCapabilityService();
    HomeserverCapabilityService(const HomeserverCapabilityService&) = delete;
    HomeserverCapabilityService& operator=(const HomeserverCapabilityService&) = delete;

    // The capabilities of the homeserver for the scope ("anonymous" before sign-in, else the user id). A fresh
    // cached record is answered at once unless forceRefresh; a running probe of the same key is shared, also
    // under forceRefresh. Failures and time-outs never fail the call: they leave their fields absent.
    // The token is sent only where canSendBearerToken allows.
    QCoro::Task<HomeserverCapabilities> discover(QString homeserver, QString cacheScope, bool forceRefresh = false,
        QString accessToken = {});

    // Forgets the records of a scope; probes of that scope still running answer their callers but are not
    // cached, and the next query probes again.
    void invalidate(const QString& cacheScope);
    void invalidateAll();

    // "https://" is put before an address without an http(s) scheme, and the path ends in exactly one "/".
    static QUrl normalize(const QString& homeserver);
    // Normalised address, "|", scope.
    static QString cacheKey(const QString& homeserver, const QString& cacheScope);
    // https, or http to a loopback host.
    static bool canSendBearerToken(const QUrl& url);
    // Exactly "localhost" (any case), or an IP literal in 127.0.0.0/8 or ::1.
    static bool isLoopbackHost(const QString& host);

private:
    struct State;

    static QCoro::Task<HomeserverCapabilities> runProbe(std::shared_ptr<State> state, QString key, QUrl base,
        QString token, int keyGeneration, int globalGeneration, quint64 id);

    std::shared_ptr<State> state_;
};

} // namespace zv
