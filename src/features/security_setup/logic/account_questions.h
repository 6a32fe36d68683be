#pragma once

#include <QCoro/QCoroTask>

namespace zv {

namespace platform::state {
class ProviderContainer;
}

// Whether the account may already hold keys that a new set-up would replace; any failure to tell counts as yes.
QCoro::Task<bool> accountMayHaveExistingKeys(platform::state::ProviderContainer& providers);

// Whether the signed-in account signed in through single sign-on; any failure to tell counts as no.
QCoro::Task<bool> signedInThroughSingleSignOn(platform::state::ProviderContainer& providers);

} // namespace zv
