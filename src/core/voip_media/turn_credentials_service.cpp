#include "core/voip_media/turn_credentials_service.h"

#include "core/matrix/session/matrix_service.h"
#include "platform/async/timeout.h"
#include "platform/matrix/api/voip_api.h"
#include "platform/matrix/client/client.h"

#include <QDebug>
#include <QRegularExpression>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The host of an ICE URL ("turn:host:3478?transport=udp", "turns:[::1]:5349", "stun:host").
QString hostOfUrl(const QString& url)
{
    static const QRegularExpression form(u"^[a-z]+:(?://)?(?:[^@/]*@)?(\\[[^\\]]+\\]|[^:?/]+)"_s,
        QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(url.trimmed());
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// Dates stop at the end of year 9999.
constexpr qint64 kLastEpochSecond = 253402300799;

} // namespace

IceHostSettings IceHostSettings::fromBuild()
{
    return {
        .relayHost = QStringLiteral(ZV_ICE_RELAY_HOST),
        .secondStunHost = QStringLiteral(ZV_ICE_SECOND_STUN_HOST),
        .publicStunA1 = QStringLiteral(ZV_ICE_PUBLIC_STUN_A1),
        .publicStunA2 = QStringLiteral(ZV_ICE_PUBLIC_STUN_A2),
        .publicStunB = QStringLiteral(ZV_ICE_PUBLIC_STUN_B),
    };
}

QStringList IceHostSettings::stunUrls() const
{
    QStringList urls;
    const std::pair<const QString*, int> entries[] = {
        {&relayHost, 3478}, {&secondStunHost, 3478}, {&publicStunA1, 19302}, {&publicStunA2, 19302}, {&publicStunB, 3478}};
    for (const auto& [host, port] : entries)
        if (!host->trimmed().isEmpty())
            urls.append(u"stun:%1:%2"_s.arg(host->trimmed()).arg(port));
    return urls;
}

QStringList IceHostSettings::builtInTurnUrls() const
{
    const QString host = relayHost.trimmed();
    if (host.isEmpty())
        return {};
    return {u"turn:%1:3478?transport=udp"_s.arg(host), u"turn:%1:3478?transport=tcp"_s.arg(host),
        u"turns:%1:5349?transport=tcp"_s.arg(host)};
}

QStringList IceHostSettings::fallbackUrls() const
{
    QStringList urls;
    for (const QString* host : {&publicStunA1, &publicStunA2})
        if (!host->trimmed().isEmpty())
            urls.append(u"stun:%1:19302"_s.arg(host->trimmed()));
    return urls;
}

bool TurnCredentials::isUsable(const QDateTime& now) const
{
    return now.addSecs(300) < expiresAt;
}

platform::webrtc::IceServer TurnCredentials::toIceServer() const
{
    if (source == u"stun_only"_s)
        return {.urls = urls, .username = {}, .credential = {}};
    return {.urls = urls, .username = username, .credential = credential};
}

std::optional<TurnCredentials> TurnCredentials::fromReply(const TurnServerReply& reply, const QDateTime& now,
    const IceHostSettings& hosts)
{
    if (reply.uris.isEmpty())
        return std::nullopt;
    QStringList urls = reply.uris;
    QSet<QString> homeserverHosts;
    for (const QString& uri : reply.uris)
        homeserverHosts.insert(hostOfUrl(uri));
    // A built-in URL joins only when the homeserver issued these credentials for its host.
    for (const QString& builtIn : hosts.builtInTurnUrls())
        if (homeserverHosts.contains(hostOfUrl(builtIn)) && !urls.contains(builtIn))
            urls.append(builtIn);

    QDateTime expiresAt = now.addSecs(reply.ttlSeconds);
    const qsizetype colon = reply.username.indexOf(u':');
    if (colon > 0) {
        bool numeric = false;
        const qint64 epoch = reply.username.left(colon).toLongLong(&numeric, 10);
        if (numeric && epoch > 0) {
            if (epoch > kLastEpochSecond)
                throw std::out_of_range("the user name's expiry is past the last representable date");
            const QDateTime stated = QDateTime::fromSecsSinceEpoch(epoch).toLocalTime();
            if (stated < expiresAt)
                expiresAt = stated;
        }
    }
    return TurnCredentials {
        .username = reply.username,
        .credential = reply.password,
        .urls = urls,
        .expiresAt = expiresAt,
        .source = u"matrix"_s,
    };
}

TurnCredentials TurnCredentials::stunOnly(const QDateTime& now, const IceHostSettings& hosts)
{
    return {.username = {}, .credential = {}, .urls = hosts.fallbackUrls(), .expiresAt = now.addSecs(600), .source = u"stun_only"_s};
}

TurnCredentialsService& TurnCredentialsService::instance()
{
    static TurnCredentialsService service(Dependencies {
        .currentUserId = [] { return MatrixService::instance().currentUserId(); },
        .sessionGeneration = [] { return MatrixService::instance().sessionGeneration(); },
        .request = []() -> QCoro::Task<TurnServerReply> {
            matrix::Client& client = MatrixService::instance().client();
            const matrix::TurnServer answer = co_await matrix::getTurnServer(client.api());
            co_return TurnServerReply {answer.username, answer.password, answer.uris, answer.ttl};
        },
        .clock = [] { return QDateTime::currentDateTime(); },
        .hosts = IceHostSettings::fromBuild(),
    });
    return service;
}

TurnCredentialsService::TurnCredentialsService(Dependencies dependencies)
    : dependencies_(std::move(dependencies))
{
    if (!dependencies_.clock)
        dependencies_.clock = [] { return QDateTime::currentDateTime(); };
    if (!dependencies_.sessionGeneration)
        dependencies_.sessionGeneration = [] { return qint64(0); };
}

QCoro::Task<std::optional<TurnCredentials>> TurnCredentialsService::fetchFromMatrix()
{
    const std::optional<QString> userId = currentUserId();
    if (!userId || !dependencies_.request)
        co_return std::nullopt;
    try {
        QCoro::Task<TurnServerReply> request = dependencies_.request();
        const std::chrono::milliseconds limit = dependencies_.timeout;
        const TurnServerReply reply = co_await platform::async::withTimeout(std::move(request), limit);
        const QDateTime now = dependencies_.clock();
        co_return TurnCredentials::fromReply(reply, now, dependencies_.hosts);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"ℹ️ Không lấy được TURN từ homeserver: "_s + QString::fromUtf8(error.what());
    } catch (...) {
        qDebug().noquote() << u"ℹ️ Không lấy được TURN từ homeserver: unknown error"_s;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TurnCredentials>> TurnCredentialsService::getCredentials()
{
    const std::optional<TurnCredentials> fetched = co_await fetchFromMatrix();
    if (fetched) {
        keep(*fetched);
        qDebug().noquote() << u"✅ TURN credentials lấy từ Matrix homeserver"_s;
        co_return fetched;
    }
    const std::optional<TurnCredentials> kept = cached();
    if (kept && kept->source != u"stun_only"_s && kept->isUsable(dependencies_.clock()))
        co_return kept;
    const TurnCredentials fallback = TurnCredentials::stunOnly(dependencies_.clock(), dependencies_.hosts);
    keep(fallback);
    qDebug().noquote()
        << u"⚠️ Không xin được máy chủ chuyển tiếp từ homeserver — chỉ dò địa chỉ công khai. Gọi xuyên mạng có thể thất bại."_s;
    co_return fallback;
}

std::optional<QString> TurnCredentialsService::currentUserId() const
{
    if (!dependencies_.currentUserId)
        return std::nullopt;
    return dependencies_.currentUserId();
}

void TurnCredentialsService::clear()
{
    cached_.reset();
}

std::optional<TurnCredentials> TurnCredentialsService::cached() const
{
    if (!cached_)
        return std::nullopt;
    const std::optional<QString> userId = currentUserId();
    if (userId.value_or(QString()) != cached_->userId || dependencies_.sessionGeneration() != cached_->generation)
        return std::nullopt;
    return cached_->credentials;
}

void TurnCredentialsService::keep(const TurnCredentials& credentials)
{
    const std::optional<QString> userId = currentUserId();
    cached_ = Kept {credentials, userId.value_or(QString()), dependencies_.sessionGeneration()};
}

} // namespace zv
