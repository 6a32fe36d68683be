#pragma once

#include "features/sign_on/logic/one_shot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QTcpServer;
class QTcpSocket;

namespace zv {

// How one desktop sign-on attempt ended.
enum class DesktopSsoOutcome { success, cancelled, timedOut, browserFailed };

// The end of an attempt; the login token only with `success`.
struct DesktopSsoResult
{
    DesktopSsoOutcome outcome = DesktopSsoOutcome::cancelled;
    std::optional<QString> loginToken;

    static const DesktopSsoResult cancelled;
    static const DesktopSsoResult timedOut;
    static const DesktopSsoResult browserFailed;
    static DesktopSsoResult success(QString loginToken) { return {DesktopSsoOutcome::success, std::move(loginToken)}; }

    friend bool operator==(const DesktopSsoResult&, const DesktopSsoResult&) = default;
};

// Raised by a second start() on the same loopback.
class DesktopSsoStateError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Raised by start() when the loopback socket cannot be bound; carries the socket's error text.
class DesktopSsoBindError : public std::runtime_error
{
public:
    explicit DesktopSsoBindError(const QString& socketError)
        : std::runtime_error(socketError.toStdString()), socketError_(socketError)
    {
    }
    QString socketError() const { return socketError_; }

private:
    QString socketError_;
};

// What the desktop sign-on screen drives of one attempt.
class DesktopSsoLoopbackApi
{
public:
    virtual ~DesktopSsoLoopbackApi() = default;

    // Runs the attempt; completes once, whatever ends it. Throws DesktopSsoStateError on a second call and
    // DesktopSsoBindError when nothing can listen.
    virtual QCoro::Task<DesktopSsoResult> start() = 0;
    // Opens the authorisation page once more while the attempt waits; false when there is nothing to reopen.
    virtual QCoro::Task<bool> reopenBrowser() = 0;
    // Ends the attempt with `cancelled`; nothing when it has already ended.
    virtual void cancel() = 0;
};

// One single sign-on attempt through the system browser. It listens on 127.0.0.1 (a port the system picks)
// for the redirect that brings the Matrix login token back, accepts it only with the attempt's random state,
// answers the browser with a short page and reports exactly one outcome. It knows nothing of Matrix: the page
// the browser opens and the way it is opened are given to it. One object runs one attempt.
class DesktopSsoLoopback final : public QObject, public DesktopSsoLoopbackApi
{
    Q_OBJECT

public:
    // Turns the loopback redirect URL into the URL the browser opens.
    using AuthorizationUrlBuilder = std::function<QUrl(const QUrl& redirectUrl)>;
    // Opens a URL outside the application; true when it was opened.
    using BrowserOpener = std::function<QCoro::Task<bool>(QUrl url)>;

    static constexpr const char* kSecondStartMessage =
        "DesktopSsoLoopback runs a single flow; create a new instance to retry.";
    static constexpr const char* kCallbackPath = "/sso-callback";

    DesktopSsoLoopback(AuthorizationUrlBuilder authorizationUrl, BrowserOpener openBrowser,
                       std::chrono::milliseconds timeout, QObject* parent = nullptr);
    // An attempt still running ends as cancelled.
    ~DesktopSsoLoopback() override;

    QCoro::Task<DesktopSsoResult> start() override;
    QCoro::Task<bool> reopenBrowser() override;
    void cancel() override;

    // The loopback URL handed to the authorisation-URL builder; empty before listening and after the end.
    QUrl redirectUrl() const { return redirectUrl_; }
    bool isListening() const;

    // 32 random bytes of the system's secure source, URL-safe base64 without padding (43 characters).
    static QString randomState();
    // Whether `candidate` equals `state`, in a time that does not depend on where they differ.
    static bool sameState(const QString& candidate, const QString& state);
    // The status a request for `target` (path and query as the browser sent them) gets while waiting.
    static int validate(const QString& target, const QString& state);
    // The whole HTTP answer for a status: the success page for 200, the failure page otherwise.
    static QByteArray response(int status);

private:
    void finish(const DesktopSsoResult& result);
    QCoro::Task<bool> safeOpen(QUrl url);
    QUrl loopbackUri(quint16 port) const;
    void accept();
    void handle(QTcpSocket* socket, const QByteArray& target);
    void respond(QTcpSocket* socket, int status);

    AuthorizationUrlBuilder authorizationUrl_;
    BrowserOpener openBrowser_;
    std::chrono::milliseconds timeout_;

    std::unique_ptr<QTcpServer> server_;
    QTimer timer_;
    QString state_;
    std::optional<sign_on::OneShot<DesktopSsoResult>> completion_;
    QUrl redirectUrl_;
    bool handled_ = false;
    bool finishing_ = false;
};

} // namespace zv
