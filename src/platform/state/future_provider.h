#pragma once

#include "platform/state/async_value.h"
#include "platform/state/provider_base.h"
#include "platform/state/provider_container.h"
#include "platform/state/provider_element.h"
#include "platform/state/ref.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace zv::platform::state {

template <typename P, typename Arg>
class Family;

namespace detail {

template <typename T>
class FutureElement final : public ElementBase {
public:
    using Build = std::function<QCoro::Task<T>(Ref&)>;

    FutureElement(ProviderContainer& container, const ProviderBase& provider, Build build)
        : ElementBase(container, provider), build_(std::move(build))
    {
    }

    AsyncValue<T> get() const { return value_; }

    bool build(Ref&) override
    {
        const AsyncValue<T> previous = std::exchange(value_, AsyncValue<T>::loading());
        startingBuild_ = true;
        auto detached = run(scope, build_);
        startingBuild_ = false;
        return !(previous == value_);
    }

private:
    // Holds the scope and a copy of the build function (whose captures a coroutine lambda keeps using) until
    // the work ends; a result whose build was discarded meanwhile is dropped.
    static QCoro::Task<void> run(std::shared_ptr<Ref> scope, Build build)
    {
        AsyncValue<T> result;
        try {
            result = AsyncValue<T>::data(co_await build(*scope));
        } catch (...) {
            result = AsyncValue<T>::error(std::current_exception());
        }
        if (scope->mounted())
            static_cast<FutureElement&>(scope->element()).complete(std::move(result));
    }

    void complete(AsyncValue<T> result)
    {
        value_ = std::move(result);
        if (!startingBuild_)
            changedOutsideBuild();
    }

    Build build_;
    AsyncValue<T> value_;
    bool startingBuild_ = false;
};

} // namespace detail

// A provider whose value comes from a coroutine: loading until the task ends, then its value or its failure.
// Invalidating it (or a change of what it watches) starts the work again; the result of the discarded work is
// dropped. Watch other providers before the first co_await; a Ref used after its build was discarded throws.
template <typename T>
class FutureProvider final : public ProviderBase {
public:
    using Build = std::function<QCoro::Task<T>(Ref&)>;

    explicit FutureProvider(Build build, ProviderOptions options = {})
        : ProviderBase(options), source_{std::move(build), {}}
    {
    }

    static AsyncValue<T> valueOf(detail::ElementBase& element)
    {
        return static_cast<detail::FutureElement<T>&>(element).get();
    }

private:
    template <typename, typename>
    friend class Family;

    FutureProvider(Build build, ProviderOptions options, const void* family,
                   std::function<Build(const std::any&)> bind)
        : ProviderBase(options, family), source_{std::move(build), std::move(bind)}
    {
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& container) const override
    {
        return std::make_unique<detail::FutureElement<T>>(container, *this, source_.resolve(container, *this));
    }

    detail::BuildSource<Build> source_;
};

} // namespace zv::platform::state
