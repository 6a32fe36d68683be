#pragma once

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/session/homeserver_info.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace zv {

// The progress of a sign-in or registration as the sign-in screens show it.
struct MatrixAuthState
{
    bool isLoading = false;
    std::optional<QString> error;
    bool isSuccess = false;
    // After a sign-in: the account has a key backup and the user must decide whether to restore it.
    bool needsRecoveryDecision = false;

    // `error` becomes absent when not given; the two flags keep their values.
    MatrixAuthState copyWith(bool loading, std::optional<QString> newError = std::nullopt,
        std::optional<bool> success = std::nullopt, std::optional<bool> recovery = std::nullopt) const;

    friend bool operator==(const MatrixAuthState&, const MatrixAuthState&) = default;
};

// Runs sign-in and registration on the Matrix session, initialising it first when needed. Never fails: the
// outcome is the result and the state.
class MatrixAuthNotifier final : public platform::state::StateHolder<MatrixAuthState>
{
public:
    explicit MatrixAuthNotifier(MatrixSessionAccess& session);

    QCoro::Task<bool> loginWithPassword(QString homeserverUrl, QString password, QString username);
    QCoro::Task<bool> loginWithToken(QString homeserverUrl, QString loginToken);
    QCoro::Task<bool> registerAccount(QString homeserverUrl, QString password, QString username);

    // The text of a failure as the screens show it.
    static QString failureText(std::exception_ptr failure);
    // A refusal of direct registration is shown as the fixed advice to sign in otherwise.
    static QString registrationFailureText(const QString& failureText);
    // Whether the session must be initialised before it can be used.
    static bool needsServiceInitialization(const MatrixSessionAccess& session);

private:
    enum class SignInKind { password, token };
    QCoro::Task<bool> signIn(SignInKind kind, QString homeserverUrl, QString secret, QString username);

    QPointer<MatrixSessionAccess> session_;
};

struct HomeserverDiscoveryState
{
    bool isLoading = false;
    std::optional<HomeserverInfo> info;
    std::optional<QString> error;

    friend bool operator==(const HomeserverDiscoveryState&, const HomeserverDiscoveryState&) = default;
};

// Resolves the homeserver the user typed.
class HomeserverDiscoveryNotifier final : public platform::state::StateHolder<HomeserverDiscoveryState>
{
public:
    explicit HomeserverDiscoveryNotifier(MatrixSessionAccess& session);

    // The info, or none on failure.
    QCoro::Task<std::optional<HomeserverInfo>> discover(QString address);

private:
    QPointer<MatrixSessionAccess> session_;
};

extern const platform::state::NotifierProvider<MatrixAuthNotifier> matrixAuthProvider;
extern const platform::state::NotifierProvider<HomeserverDiscoveryNotifier> homeserverDiscoveryProvider;

} // namespace zv
