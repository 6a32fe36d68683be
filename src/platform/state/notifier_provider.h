#pragma once

#include "platform/state/provider_base.h"
#include "platform/state/provider_container.h"
#include "platform/state/provider_element.h"
#include "platform/state/ref.h"
#include "platform/state/state_holder.h"

#include <QMetaObject>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zv::platform::state {

template <typename P, typename Arg>
class Family;

namespace detail {

template <typename H>
class NotifierElement final : public ElementBase {
public:
    using Build = std::function<std::unique_ptr<H>(Ref&)>;

    NotifierElement(ProviderContainer& container, const ProviderBase& provider, Build build)
        : ElementBase(container, provider), build_(std::move(build))
    {
    }

    ~NotifierElement() override { NotifierElement::dropValue(); }

    H& get() const
    {
        if (error_)
            std::rethrow_exception(error_);
        return *holder_;
    }

    bool build(Ref& ref) override
    {
        dropValue();
        error_ = nullptr;
        try {
            holder_ = build_(ref);
            if (!holder_)
                throw std::logic_error("a notifier provider's build returned no holder");
        } catch (...) {
            error_ = std::current_exception();
            return true;
        }
        connection_ = QObject::connect(holder_.get(), &StateHolderBase::changed, holder_.get(), [this] {
            holderChanged();
        });
        return true;
    }

    void dropValue() override
    {
        if (!holder_)
            return;
        QObject::disconnect(connection_);
        // A holder that is dropped while it emits its own change is deleted once the emission is over.
        if (emitting_)
            holder_.release()->deleteLater();
        else
            holder_.reset();
    }

private:
    void holderChanged()
    {
        const std::weak_ptr<int> alive = life;
        emitting_ = true;
        changedOutsideBuild();
        if (!alive.expired())
            emitting_ = false;
    }

    Build build_;
    std::unique_ptr<H> holder_;
    std::exception_ptr error_;
    QMetaObject::Connection connection_;
    bool emitting_ = false;
};

} // namespace detail

// A provider whose value is a state holder (a StateHolder<T> or a notifier class derived from one). Reading it
// gives the holder; each change the holder signals notifies listeners and rebuilds watchers, without building
// a new holder. Invalidating it, or a change of what it watches, destroys the holder and builds a new one.
template <typename H>
class NotifierProvider final : public ProviderBase {
    static_assert(std::is_base_of_v<StateHolderBase, H>, "the holder of a NotifierProvider must be a StateHolderBase");

public:
    using Build = std::function<std::unique_ptr<H>(Ref&)>;

    explicit NotifierProvider(Build build, ProviderOptions options = {})
        : ProviderBase(options), source_{std::move(build), {}}
    {
    }

    static H& valueOf(detail::ElementBase& element)
    {
        return static_cast<detail::NotifierElement<H>&>(element).get();
    }

private:
    template <typename, typename>
    friend class Family;

    NotifierProvider(Build build, ProviderOptions options, const void* family,
                     std::function<Build(const std::any&)> bind)
        : ProviderBase(options, family), source_{std::move(build), std::move(bind)}
    {
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& container) const override
    {
        return std::make_unique<detail::NotifierElement<H>>(container, *this, source_.resolve(container, *this));
    }

    detail::BuildSource<Build> source_;
};

} // namespace zv::platform::state
