#include "core/matrix/providers/matrix_auth_notifier.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_providers.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

void console(const QString& line)
{
    qInfo().noquote() << line;
}

// The session must be initialised before use: shares the pending initialisation of other callers.
QCoro::Task<void> initializeIfNeeded(QPointer<MatrixSessionAccess> session, bool logLines)
{
    if (!session || !MatrixAuthNotifier::needsServiceInitialization(*session))
        co_return;
    if (logLines)
        console(u"🔐 MatrixAuth: Waiting for service initialization..."_s);
    auto initializing = session->initialize();
    co_await std::move(initializing);
    if (logLines && session)
        console(u"🔐 MatrixAuth: Service initialized, state="_s + toString(session->state()));
}

} // namespace

MatrixAuthState MatrixAuthState::copyWith(bool loading, std::optional<QString> newError,
    std::optional<bool> success, std::optional<bool> recovery) const
{
    MatrixAuthState next;
    next.isLoading = loading;
    next.error = std::move(newError);
    next.isSuccess = success.value_or(isSuccess);
    next.needsRecoveryDecision = recovery.value_or(needsRecoveryDecision);
    return next;
}

MatrixAuthNotifier::MatrixAuthNotifier(MatrixSessionAccess& session) : session_(&session) {}

bool MatrixAuthNotifier::needsServiceInitialization(const MatrixSessionAccess& session)
{
    if (!session.currentClient())
        return true;
    const MatrixServiceState state = session.state();
    return state == MatrixServiceState::uninitialized || state == MatrixServiceState::initializing
        || state == MatrixServiceState::error;
}

QString MatrixAuthNotifier::failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MatrixServiceError& error) {
        return error.toString();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

QString MatrixAuthNotifier::registrationFailureText(const QString& text)
{
    if (text.contains(u"Registration has been disabled"_s) || text.contains(u"M_FORBIDDEN"_s))
        return u"Máy chủ này đã tắt tính năng đăng ký mật khẩu trực tiếp. Vui lòng đăng nhập bằng SSO / Google "
               u"hoặc liên hệ Quản trị viên máy chủ để được cấp tài khoản."_s;
    return text;
}

QCoro::Task<bool> MatrixAuthNotifier::loginWithPassword(QString homeserverUrl, QString password, QString username)
{
    return signIn(SignInKind::password, std::move(homeserverUrl), std::move(password), std::move(username));
}

QCoro::Task<bool> MatrixAuthNotifier::loginWithToken(QString homeserverUrl, QString loginToken)
{
    return signIn(SignInKind::token, std::move(homeserverUrl), std::move(loginToken), QString());
}

QCoro::Task<bool> MatrixAuthNotifier::signIn(SignInKind kind, QString homeserverUrl, QString secret,
    QString username)
{
    // The holder may be dropped while the sign-in runs (its provider invalidated): results then go nowhere.
    QPointer<MatrixAuthNotifier> self(this);
    QPointer<MatrixSessionAccess> session = session_;
    set(value().copyWith(true, std::nullopt, false, false));
    std::exception_ptr failure;
    bool recovery = false;
    try {
        const bool logLines = kind == SignInKind::password;
        auto initializing = initializeIfNeeded(session, logLines);
        co_await std::move(initializing);
        if (!session)
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        if (kind == SignInKind::password) {
            if (!session->currentClient()) {
                console(u"❌ MatrixAuth: Client not ready after initialization"_s);
                throw MatrixServiceError(u"Matrix client failed to initialize. Please check your network "
                                         u"connection and try again."_s);
            }
            console(u"🔐 MatrixAuth: Client ready, proceeding with login..."_s);
            auto signingIn = session->loginWithPassword(homeserverUrl, secret, username);
            recovery = co_await std::move(signingIn);
        } else {
            auto signingIn = session->loginWithToken(homeserverUrl, secret);
            recovery = co_await std::move(signingIn);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return !failure;
    if (failure) {
        set(value().copyWith(false, failureText(failure)));
        co_return false;
    }
    set(value().copyWith(false, std::nullopt, true, recovery));
    co_return true;
}

QCoro::Task<bool> MatrixAuthNotifier::registerAccount(QString homeserverUrl, QString password, QString username)
{
    QPointer<MatrixAuthNotifier> self(this);
    QPointer<MatrixSessionAccess> session = session_;
    set(value().copyWith(true, std::nullopt, false));
    std::exception_ptr failure;
    try {
        auto initializing = initializeIfNeeded(session, false);
        co_await std::move(initializing);
        if (!session)
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        auto registering = session->registerAccount(homeserverUrl, password, username);
        co_await std::move(registering);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return !failure;
    if (failure) {
        set(value().copyWith(false, registrationFailureText(failureText(failure))));
        co_return false;
    }
    set(value().copyWith(false, std::nullopt, true));
    co_return true;
}

HomeserverDiscoveryNotifier::HomeserverDiscoveryNotifier(MatrixSessionAccess& session) : session_(&session) {}

QCoro::Task<std::optional<HomeserverInfo>> HomeserverDiscoveryNotifier::discover(QString address)
{
    QPointer<HomeserverDiscoveryNotifier> self(this);
    QPointer<MatrixSessionAccess> session = session_;
    HomeserverDiscoveryState loading;
    loading.isLoading = true;
    set(loading);
    std::optional<HomeserverInfo> info;
    std::exception_ptr failure;
    try {
        auto initializing = initializeIfNeeded(session, false);
        co_await std::move(initializing);
        if (!session)
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        auto discovering = session->discoverHomeserver(address);
        info = co_await std::move(discovering);
    } catch (...) {
        failure = std::current_exception();
    }
    HomeserverDiscoveryState done;
    if (failure)
        done.error = MatrixAuthNotifier::failureText(failure);
    else
        done.info = info;
    if (self)
        set(done);
    co_return info;
}

const platform::state::NotifierProvider<MatrixAuthNotifier> matrixAuthProvider([](platform::state::Ref& ref) {
    return std::make_unique<MatrixAuthNotifier>(*ref.watch(matrixServiceProvider));
});

const platform::state::NotifierProvider<HomeserverDiscoveryNotifier> homeserverDiscoveryProvider(
    [](platform::state::Ref& ref) {
        return std::make_unique<HomeserverDiscoveryNotifier>(*ref.watch(matrixServiceProvider));
    });

} // namespace zv
