#pragma once

#include "core/matrix/server/homeserver_capabilities.h"
#include "core/sign_in/registration_flow_policy.h"
#include "platform/state/state_holder.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace zv {

class HomeserverCapabilityService;
class MatrixAuthNotifier;

// What the registration screen shows besides its inputs.
struct RegisterFormState {
    // A capability probe runs.
    bool busy = false;
    // The decision of the last probe; none until the user checks the homeserver.
    std::optional<RegistrationDecision> decision{};
    // The capabilities of the last successful probe.
    std::shared_ptr<const HomeserverCapabilities> capabilities{};
    // A message of the screen itself (an invalid address).
    std::optional<QString> localError{};

    friend bool operator==(const RegisterFormState&, const RegisterFormState&) = default;
};

// The registration screen's logic: it checks the homeserver the user typed with a fresh anonymous capability
// probe, decides with RegistrationFlowPolicy whether the form is offered, and registers through the Matrix
// session's authentication notifier, which records the error text of a refusal. Main thread only; results
// that arrive after the controller is gone are dropped.
class RegisterController final : public platform::state::StateHolder<RegisterFormState>
{
public:
    RegisterController(MatrixAuthNotifier& auth, HomeserverCapabilityService& probe, QObject* parent = nullptr);

    // Probes the homeserver of `address`. An address without a URL or a host only sets the invalid-address
    // message (`invalidAddressMessage`) and keeps what is shown; a failed probe gives the unavailable decision.
    QCoro::Task<void> discover(QString address, QString invalidAddressMessage);

    // The hint about the server's next registration step, from the flows of the last probe.
    std::optional<QString> stepHint(const QString& address) const;

    // Registers when the held decision shows the form and the address gives a URL; the caller has validated
    // the inputs. True when the account was created and signed in, also when the controller went meanwhile
    // (it is not touched after the registration started).
    QCoro::Task<bool> submit(QString address, QString password, QString username);

private:
    QPointer<MatrixAuthNotifier> auth_;
    HomeserverCapabilityService& probe_;
};

} // namespace zv
