#include "platform/state/ref.h"

#include "platform/state/provider_container.h"
#include "platform/state/provider_element.h"

#include <utility>

namespace zv::platform::state {

Ref::Ref(ProviderContainer& container, detail::ElementBase* element)
    : container_(container), context_(&container), element_(element)
{
}

Ref::~Ref()
{
    discard();
}

void Ref::onDispose(std::function<void()> callback)
{
    requireMounted();
    disposers_.push_back(std::move(callback));
}

void Ref::invalidateSelf()
{
    requireMounted();
    container_.invalidateFromBuild(element_);
}

detail::ElementBase& Ref::element() const
{
    requireMounted();
    return *element_;
}

void Ref::discard()
{
    if (!element_)
        return;
    element_ = nullptr;
    for (const auto& connection : std::exchange(connections_, {}))
        QObject::disconnect(connection);
    for (const auto& disposer : std::exchange(disposers_, {}))
        disposer();
}

detail::ElementBase& Ref::depend(const ProviderBase& provider, bool watch)
{
    requireMounted();
    return container_.dependOn(*element_, provider, watch);
}

void Ref::requireMounted() const
{
    if (!element_)
        throw std::logic_error("a provider's Ref was used after its build was discarded");
}

} // namespace zv::platform::state
