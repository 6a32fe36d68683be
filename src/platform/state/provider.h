#pragma once

#include "platform/state/provider_base.h"
#include "platform/state/provider_container.h"
#include "platform/state/provider_element.h"
#include "platform/state/ref.h"

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace zv::platform::state {

template <typename P, typename Arg>
class Family;

namespace detail {

template <typename T>
class ValueElement final : public ElementBase {
public:
    ValueElement(ProviderContainer& container, const ProviderBase& provider, std::function<T(Ref&)> build)
        : ElementBase(container, provider), build_(std::move(build))
    {
    }

    T get() const
    {
        if (error_)
            std::rethrow_exception(error_);
        return *value_;
    }

    bool build(Ref& ref) override
    {
        std::optional<T> previous = std::exchange(value_, std::nullopt);
        const bool failedBefore = static_cast<bool>(std::exchange(error_, nullptr));
        try {
            value_.emplace(build_(ref));
        } catch (...) {
            error_ = std::current_exception();
        }
        if (error_ || failedBefore || !previous)
            return true;
        if constexpr (std::equality_comparable<T>)
            return !(*previous == *value_);
        return true;
    }

private:
    std::function<T(Ref&)> build_;
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace detail

// A provider of a value computed synchronously from other providers and services. A build that throws makes
// the provider hold that failure: reading it rethrows, until a rebuild succeeds.
template <typename T>
class Provider final : public ProviderBase {
public:
    using Build = std::function<T(Ref&)>;

    explicit Provider(Build build, ProviderOptions options = {})
        : ProviderBase(options), source_{std::move(build), {}}
    {
    }

    static T valueOf(detail::ElementBase& element) { return static_cast<detail::ValueElement<T>&>(element).get(); }

private:
    template <typename, typename>
    friend class Family;

    Provider(Build build, ProviderOptions options, const void* family, std::function<Build(const std::any&)> bind)
        : ProviderBase(options, family), source_{std::move(build), std::move(bind)}
    {
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& container) const override
    {
        return std::make_unique<detail::ValueElement<T>>(container, *this, source_.resolve(container, *this));
    }

    detail::BuildSource<Build> source_;
};

} // namespace zv::platform::state
