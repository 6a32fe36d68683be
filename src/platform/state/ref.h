#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <stdexcept>
#include <vector>

namespace zv::platform::state {

class ProviderBase;
class ProviderContainer;

namespace detail {
class ElementBase;
}

// What a provider's build function works with: reading and watching other providers, cleanup callbacks and
// connections that belong to this build. A Ref belongs to one build: when the provider is rebuilt, invalidated
// or disposed, its disposers run, its connections are cut and it stops being mounted; using it afterwards
// throws std::logic_error (an asynchronous build that resumes late thus ends instead of touching new state).
class Ref {
public:
    Ref(ProviderContainer& container, detail::ElementBase* element);
    ~Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // The value of `provider`; this provider is rebuilt when that value changes or that provider is
    // invalidated.
    template <typename P>
    decltype(auto) watch(const P& provider)
    {
        return P::valueOf(depend(provider, true));
    }

    // The value of `provider` now, without a dependency.
    template <typename P>
    decltype(auto) read(const P& provider)
    {
        return P::valueOf(depend(provider, false));
    }

    // Runs when this build's state is discarded: rebuild, invalidation, disposal or the end of the container.
    void onDispose(std::function<void()> callback);

    // Builds this provider again; watchers and listeners follow only when the new value differs. Ignored when
    // called while this provider is being built.
    void invalidateSelf();

    // A connection that lasts as long as this build (cut on rebuild and disposal).
    template <typename Sender, typename Signal, typename Functor>
    void connect(const Sender* sender, Signal signal, Functor functor)
    {
        requireMounted();
        connections_.push_back(QObject::connect(sender, signal, context_, std::move(functor)));
    }

    // Bridges a change-notifying object: every emission of `signal` invalidates this provider.
    template <typename Sender, typename Signal>
    void invalidateOn(const Sender* sender, Signal signal)
    {
        connect(sender, signal, [this] { invalidateSelf(); });
    }

    // Whether this build is still the provider's current one.
    bool mounted() const { return element_ != nullptr; }

    // Internal: the element of this build (valid while mounted) and the end of this build.
    detail::ElementBase& element() const;
    void discard();

private:
    detail::ElementBase& depend(const ProviderBase& provider, bool watch);
    void requireMounted() const;

    ProviderContainer& container_;
    QObject* context_;
    detail::ElementBase* element_;
    std::vector<std::function<void()>> disposers_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace zv::platform::state
