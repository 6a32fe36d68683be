#pragma once

#include "platform/webrtc/webrtc_types.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace zv {

// The host names of the built-in ICE servers (build settings). An empty host drops its entries.
struct IceHostSettings
{
    // The organisation's relay host: the first STUN entry and the built-in TURN URLs.
    QString relayHost;
    // The organisation's second STUN host.
    QString secondStunHost;
    // Public STUN service A, first and second server (port 19302): also the STUN-only fallback.
    QString publicStunA1;
    QString publicStunA2;
    // Public STUN service B (port 3478).
    QString publicStunB;

    // The values this build was configured with.
    static IceHostSettings fromBuild();

    // The five built-in STUN URLs in their fixed order ("stun:<host>:<port>"), without those of empty hosts.
    QStringList stunUrls() const;
    // "turn:<relay>:3478?transport=udp", "turn:<relay>:3478?transport=tcp", "turns:<relay>:5349?transport=tcp".
    QStringList builtInTurnUrls() const;
    // The two URLs of public STUN service A.
    QStringList fallbackUrls() const;
};

// What the homeserver's TURN request answered.
struct TurnServerReply
{
    QString username;
    QString password;
    QStringList uris;
    qint64 ttlSeconds = 0;
};

// TURN credentials of one ICE server entry; immutable.
struct TurnCredentials
{
    QString username;
    QString credential;
    QStringList urls;
    QDateTime expiresAt;
    // "matrix" for homeserver credentials, "stun_only" for the fallback.
    QString source;

    // True while more than five minutes are left at `now`.
    bool isUsable(const QDateTime& now = QDateTime::currentDateTime()) const;
    // The ICE server entry: urls, user name and credential; urls alone for the STUN-only fallback.
    platform::webrtc::IceServer toIceServer() const;

    // Homeserver credentials from a reply received at `now`: the homeserver's URIs, then each built-in TURN URL
    // whose host is among the homeserver's hosts and that the list does not already hold; the expiry is the
    // time to live, or the epoch seconds before the user name's first ":" when they come sooner. None for an
    // empty URI list. Throws std::out_of_range when the epoch seconds are past what a date can hold.
    static std::optional<TurnCredentials> fromReply(const TurnServerReply& reply, const QDateTime& now,
        const IceHostSettings& hosts);
    // The STUN-only fallback made at `now`: the public STUN URLs, valid for 600 s.
    static TurnCredentials stunOnly(const QDateTime& now, const IceHostSettings& hosts);

    bool operator==(const TurnCredentials&) const = default;
};

// Fetches the TURN credentials each new peer connection is configured with, from the signed-in user's
// homeserver, and keeps the last ones. Credentials belong to the account that fetched them: the kept ones
// are only ever handed out again for the same user in the same session, so an account switch or a sign-out
// drops them. UI thread only.
class TurnCredentialsService
{
public:
    struct Dependencies
    {
        // The signed-in user (none when signed out) and the session it belongs to.
        std::function<std::optional<QString>()> currentUserId;
        std::function<qint64()> sessionGeneration;
        // The homeserver's TURN request; called only while someone is signed in.
        std::function<QCoro::Task<TurnServerReply>()> request;
        std::function<QDateTime()> clock;
        IceHostSettings hosts;
        std::chrono::milliseconds timeout {8000};
    };

    // The process-wide service, on the session of MatrixService and the build's hosts.
    static TurnCredentialsService& instance();

    explicit TurnCredentialsService(Dependencies dependencies);

    // The homeserver's credentials when it gives some; else the kept homeserver credentials of the same user
    // while usable; else the STUN-only fallback. Never fails.
    QCoro::Task<std::optional<TurnCredentials>> getCredentials();
    // The homeserver's credentials, or none (signed out, no URIs, a failure or the time limit). Never fails.
    QCoro::Task<std::optional<TurnCredentials>> fetchFromMatrix();
    // Forgets the kept credentials.
    void clear();

    const IceHostSettings& hosts() const { return dependencies_.hosts; }
    // The kept credentials, for the current user and session only.
    std::optional<TurnCredentials> cached() const;

private:
    struct Kept
    {
        TurnCredentials credentials;
        QString userId;
        qint64 generation = 0;
    };

    void keep(const TurnCredentials& credentials);
    std::optional<QString> currentUserId() const;

    Dependencies dependencies_;
    std::optional<Kept> cached_;
};

} // namespace zv
