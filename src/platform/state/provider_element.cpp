#include "platform/state/provider_element.h"

#include "platform/state/provider_container.h"

namespace zv::platform::state::detail {

ElementBase::ElementBase(ProviderContainer& container, const ProviderBase& provider)
    : container_(container), provider_(provider)
{
}

ElementBase::~ElementBase() = default;

void ElementBase::changedOutsideBuild()
{
    container_.onChangedOutsideBuild(this);
}

} // namespace zv::platform::state::detail
