#pragma once

#include <QPointer>
#include <QtGlobal>

namespace zv::platform::state {

class ProviderBase;
class ProviderContainer;

// A listener registered with ProviderContainer::listen. It keeps the provider alive and ends when closed or
// destroyed; a subscription that outlives its container does nothing.
class Subscription {
public:
    Subscription() = default;
    ~Subscription();
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void close();
    bool active() const;

private:
    friend class ProviderContainer;
    Subscription(ProviderContainer* container, const ProviderBase* provider, quint64 id);

    QPointer<QObject> container_;
    const ProviderBase* provider_ = nullptr;
    quint64 id_ = 0;
};

} // namespace zv::platform::state
