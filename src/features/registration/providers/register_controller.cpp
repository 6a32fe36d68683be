#include "features/registration/providers/register_controller.h"

#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/server/homeserver_capability_service.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kAnonymousScope = u"anonymous"_s;

} // namespace

RegisterController::RegisterController(MatrixAuthNotifier& auth, HomeserverCapabilityService& probe, QObject* parent)
    : StateHolder(RegisterFormState{}, parent)
    , auth_(&auth)
    , probe_(probe)
{
}

QCoro::Task<void> RegisterController::discover(QString address, QString invalidAddressMessage)
{
    QPointer<RegisterController> self(this);
    const std::optional<QUrl> homeserver = registrationHomeserverUri(address);
    if (!homeserver || homeserver->host().isEmpty()) {
        RegisterFormState next = value();
        next.localError = invalidAddressMessage;
        set(next);
        co_return;
    }
    set(RegisterFormState{.busy = true});

    HomeserverCapabilities found;
    try {
        auto probing = probe_.discover(homeserver->toString(), kAnonymousScope, true);
        found = co_await probing;
    } catch (...) {
        // The probe itself never fails on a server's answer; anything else is shown as "no clear answer".
        qWarning().noquote() << u"⚠️ [Register] Homeserver probe failed"_s;
        if (self)
            self->set(RegisterFormState{.decision = RegistrationFlowPolicy::decide(HomeserverCapabilities{})});
        co_return;
    }
    if (!self)
        co_return;
    RegisterFormState done;
    done.decision = RegistrationFlowPolicy::decide(found);
    done.capabilities = std::make_shared<const HomeserverCapabilities>(std::move(found));
    set(done);
}

std::optional<QString> RegisterController::stepHint(const QString& address) const
{
    if (!value().capabilities)
        return std::nullopt;
    return registrationStepHint(value().capabilities->registrationFlows, registrationHomeserverUri(address));
}

QCoro::Task<bool> RegisterController::submit(QString address, QString password, QString username)
{
    const std::optional<QUrl> homeserver = registrationHomeserverUri(address);
    if (!value().decision || value().decision->mode != RegistrationMode::matrixForm || !homeserver || !auth_)
        co_return false;
    RegisterFormState cleared = value();
    cleared.localError.reset();
    set(cleared);
    QPointer<MatrixAuthNotifier> auth = auth_;
    auto registering = auth->registerAccount(homeserver->toString(), password, username.trimmed());
    const bool registered = co_await registering;
    // The outcome stands even when the screen (and this controller) went while the session signed in.
    co_return registered;
}

} // namespace zv
