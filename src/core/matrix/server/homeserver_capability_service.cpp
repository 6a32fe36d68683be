#include "core/matrix/server/homeserver_capability_service.h"

#include "core/matrix/server/error_description.h"
#include "platform/async/shared_task.h"
#include "platform/matrix/api/matrix_api.h"

#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QRegularExpression>

#include <map>

using namespace Qt::StringLiterals;

namespace zv {

namespace http = platform::http;
using platform::async::SharedTask;

namespace {

enum class Probe { registration, login, capabilities, authMetadata };

// One probe request. Any failure (connection, TLS, time-out) gives no answer and a console line that names
// only the path and the kind of error.
QCoro::Task<std::optional<ProbeAnswer>> sendProbe(std::shared_ptr<matrix::Api> api, Probe probe,
    std::chrono::milliseconds timeout)
{
    matrix::ApiRequest request;
    request.headers.set("Accept", "application/json");
    request.options.timeout = timeout;
    request.options.authenticated = probe == Probe::capabilities;
    switch (probe) {
    case Probe::registration:
        request.method = "POST";
        request.path = matrix::Api::clientPath({u"register"_s});
        request.body = "{}";
        request.contentType = "application/json";
        break;
    case Probe::login:
        request.path = matrix::Api::clientPath({u"login"_s});
        break;
    case Probe::capabilities:
        request.path = matrix::Api::clientPath({u"capabilities"_s});
        break;
    case Probe::authMetadata:
        request.path = matrix::Api::clientPath({u"auth_metadata"_s}, u"v1"_s);
        break;
    }
    const QString path = api->url(request.path).path();
    try {
        auto sending = api->send(std::move(request));
        matrix::RawResponse response = co_await sending;
        co_return ProbeAnswer{response.status, std::move(response.headers), std::move(response.body)};
    } catch (...) {
        qWarning().noquote() << u"⚠️ [HomeserverCapability] probe %1 thất bại: %2"_s.arg(
            path, server_detail::errorTypeName(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<HomeserverCapabilities> probeAll(std::shared_ptr<http::HttpClient> client, QUrl base, QString token,
    std::chrono::milliseconds timeout)
{
    const QString bearer = HomeserverCapabilityService::canSendBearerToken(base) ? token : QString();
    auto api = std::make_shared<matrix::Api>(std::move(client), base, bearer);
    // The four start here together and are awaited together.
    auto registration = sendProbe(api, Probe::registration, timeout);
    auto login = sendProbe(api, Probe::login, timeout);
    auto capabilities = sendProbe(api, Probe::capabilities, timeout);
    auto authMetadata = sendProbe(api, Probe::authMetadata, timeout);
    const auto registrationAnswer = co_await registration;
    const auto loginAnswer = co_await login;
    const auto capabilitiesAnswer = co_await capabilities;
    const auto authMetadataAnswer = co_await authMetadata;
    co_return HomeserverCapabilities::merge(HomeserverCapabilities::fromRegistrationAnswer(registrationAnswer),
        HomeserverCapabilities::fromLoginAnswer(loginAnswer),
        HomeserverCapabilities::fromCapabilitiesAnswer(capabilitiesAnswer),
        HomeserverCapabilities::fromAuthMetadataAnswer(authMetadataAnswer));
}

} // namespace

struct HomeserverCapabilityService::State {
    struct CacheEntry {
        HomeserverCapabilities record;
        qint64 storedAtMs = 0;
    };
    struct Running {
        quint64 id = 0;
        SharedTask<HomeserverCapabilities> probe;
    };

    std::shared_ptr<http::HttpClient> http;
    std::function<qint64()> now;
    std::chrono::milliseconds probeTimeout{kProbeTimeout};
    std::map<QString, CacheEntry> cache;
    std::map<QString, Running> inFlight;
    std::map<QString, int> keyGenerations;
    int globalGeneration = 0;
    quint64 nextProbeId = 1;

    int keyGeneration(const QString& key) const
    {
        const auto found = keyGenerations.find(key);
        return found == keyGenerations.end() ? 0 : found->second;
    }

    // Only the probe that owns the entry removes it, so a newer probe registered after an invalidation stays.
    void finished(const QString& key, quint64 id)
    {
        const auto found = inFlight.find(key);
        if (found != inFlight.end() && found->second.id == id)
            inFlight.erase(found);
    }
};

HomeserverCapabilityService& HomeserverCapabilityService::instance()
{
    static HomeserverCapabilityService service;
    return service;
}

HomeserverCapabilityService::HomeserverCapabilityService(Options options)
    : state_(std::make_shared<State>())
{
    state_->http = options.http ? std::move(options.http) : std::make_shared<http::HttpClient>();
    state_->now = options.now ? std::move(options.now) : [] { return QDateTime::currentMSecsSinceEpoch(); };
    state_->probeTimeout = options.probeTimeout;
}

HomeserverCapabilityService::~HomeserverCapabilityService() = default;

QCoro::Task<HomeserverCapabilities> HomeserverCapabilityService::discover(QString homeserver, QString cacheScope,
    bool forceRefresh, QString accessToken)
{
    const std::shared_ptr<State> state = state_;
    const QString key = cacheKey(homeserver, cacheScope);
    if (!forceRefresh) {
        const auto cached = state->cache.find(key);
        if (cached != state->cache.end()
            && state->now() - cached->second.storedAtMs <= std::chrono::milliseconds(kCacheLifetime).count()) {
            HomeserverCapabilities hit = cached->second.record;  // a copy: the entry stays in the cache
            co_return hit;
        }
    }
    if (const auto running = state->inFlight.find(key); running != state->inFlight.end()) {
        const SharedTask<HomeserverCapabilities> shared = running->second.probe;
        co_return co_await shared;
    }
    const quint64 id = state->nextProbeId++;
    const SharedTask<HomeserverCapabilities> shared(runProbe(state, key, normalize(homeserver),
        std::move(accessToken), state->keyGeneration(key), state->globalGeneration, id));
    if (!shared.isFinished())
        state->inFlight[key] = State::Running{id, shared};
    co_return co_await shared;
}

QCoro::Task<HomeserverCapabilities> HomeserverCapabilityService::runProbe(std::shared_ptr<State> state, QString key,
    QUrl base, QString token, int keyGeneration, int globalGeneration, quint64 id)
{
    HomeserverCapabilities record;
    try {
        auto probing = probeAll(state->http, std::move(base), std::move(token), state->probeTimeout);
        record = co_await probing;
    } catch (...) {
        state->finished(key, id);
        throw;
    }
    if (record.isCacheable() && state->keyGeneration(key) == keyGeneration
        && state->globalGeneration == globalGeneration)
        state->cache[key] = {record, state->now()};
    state->finished(key, id);
    co_return record;
}

void HomeserverCapabilityService::invalidate(const QString& cacheScope)
{
    const QString suffix = u'|' + cacheScope;
    std::erase_if(state_->cache, [&](const auto& entry) { return entry.first.endsWith(suffix); });
    for (auto it = state_->inFlight.begin(); it != state_->inFlight.end();) {
        if (it->first.endsWith(suffix)) {
            ++state_->keyGenerations[it->first];
            it = state_->inFlight.erase(it);
        } else {
            ++it;
        }
    }
}

void HomeserverCapabilityService::invalidateAll()
{
    state_->cache.clear();
    ++state_->globalGeneration;
    state_->inFlight.clear();
}

QUrl HomeserverCapabilityService::normalize(const QString& homeserver)
{
    QUrl url(homeserver);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http"_s && scheme != u"https"_s) {
        static const QRegularExpression leadingSlashes(u"^/+"_s);
        QString text = homeserver;
        url = QUrl(u"https://"_s + text.remove(leadingSlashes));
    }
    static const QRegularExpression trailingSlashes(u"/+$"_s);
    QString path = url.path();
    path.remove(trailingSlashes);
    url.setPath(path + u'/');
    return url;
}

QString HomeserverCapabilityService::cacheKey(const QString& homeserver, const QString& cacheScope)
{
    return normalize(homeserver).toString() + u'|' + cacheScope;
}

bool HomeserverCapabilityService::canSendBearerToken(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"https"_s || (scheme == u"http"_s && isLoopbackHost(url.host()));
}

bool HomeserverCapabilityService::isLoopbackHost(const QString& host)
{
    QString literal = host.trimmed().toLower();
    if (literal == u"localhost"_s)
        return true;
    if (literal.startsWith(u'[') && literal.endsWith(u']'))
        literal = literal.mid(1, literal.size() - 2);
    QHostAddress address;
    if (literal.isEmpty() || !address.setAddress(literal))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return (address.toIPv4Address() >> 24) == 127;
    return address.protocol() == QAbstractSocket::IPv6Protocol && address == QHostAddress(QHostAddress::LocalHostIPv6);
}

} // namespace zv
