#include "platform/state/subscription.h"

#include "platform/state/provider_container.h"

#include <utility>

namespace zv::platform::state {

Subscription::Subscription(ProviderContainer* container, const ProviderBase* provider, quint64 id)
    : container_(container), provider_(provider), id_(id)
{
}

Subscription::~Subscription()
{
    close();
}

Subscription::Subscription(Subscription&& other) noexcept
    : container_(std::move(other.container_)), provider_(std::exchange(other.provider_, nullptr)),
      id_(std::exchange(other.id_, 0))
{
    other.container_.clear();
}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        close();
        container_ = std::move(other.container_);
        other.container_.clear();
        provider_ = std::exchange(other.provider_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Subscription::close()
{
    if (auto* container = static_cast<ProviderContainer*>(container_.data()))
        container->removeListener(*provider_, id_);
    container_.clear();
    provider_ = nullptr;
    id_ = 0;
}

bool Subscription::active() const
{
    return !container_.isNull() && id_ != 0;
}

} // namespace zv::platform::state
