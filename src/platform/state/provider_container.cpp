#include "platform/state/provider_container.h"

#include "platform/state/provider_element.h"
#include "platform/state/ref.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace zv::platform::state {

using detail::ElementBase;
using Status = ElementBase::Status;

namespace {

bool contains(const std::vector<ElementBase*>& list, const ElementBase* element)
{
    return std::find(list.begin(), list.end(), element) != list.end();
}

void removeFrom(std::vector<ElementBase*>& list, const ElementBase* element)
{
    list.erase(std::remove(list.begin(), list.end(), element), list.end());
}

} // namespace

const std::any* detail::findOverride(const ProviderContainer& container, const void* key)
{
    const auto it = container.overrides_.find(key);
    return it == container.overrides_.end() ? nullptr : &it->second;
}

ProviderContainer::Batch::Batch(ProviderContainer& container) : container_(container)
{
    ++container_.depth_;
}

ProviderContainer::Batch::~Batch()
{
    if (--container_.depth_ == 0)
        container_.settle();
}

ProviderContainer::ProviderContainer(QObject* parent) : QObject(parent) {}

ProviderContainer::~ProviderContainer()
{
    destroying_ = true;
    contextSubscriptions_.clear();
    // Watchers go before what they watch, so each one's disposers still find their dependencies alive.
    while (!elements_.empty()) {
        std::vector<ElementBase*> leaves;
        for (const auto& [provider, element] : elements_) {
            if (element->dependants.empty())
                leaves.push_back(element.get());
        }
        if (leaves.empty())
            leaves.push_back(elements_.begin()->second.get());
        for (auto* element : leaves)
            dispose(element);
    }
}

Subscription ProviderContainer::listen(const ProviderBase& provider, std::function<void()> onChange)
{
    Batch batch(*this);
    auto* element = elementFor(provider);
    ensureFresh(element);
    const quint64 id = ++nextListenerId_;
    element->listeners.emplace(id, std::move(onChange));
    return Subscription(this, &provider, id);
}

void ProviderContainer::listen(const ProviderBase& provider, QObject* context, std::function<void()> onChange)
{
    QPointer<QObject> guard(context);
    Subscription subscription = listen(provider, [guard, onChange = std::move(onChange)] {
        if (guard)
            onChange();
    });
    const quint64 key = subscription.id_;
    contextSubscriptions_.emplace(key, std::move(subscription));
    connect(context, &QObject::destroyed, this, [this, key] { contextSubscriptions_.erase(key); });
}

void ProviderContainer::invalidate(const ProviderBase& provider)
{
    Batch batch(*this);
    if (const auto it = elements_.find(&provider); it != elements_.end())
        markDirty(it->second.get(), true);
}

bool ProviderContainer::exists(const ProviderBase& provider) const
{
    return elements_.contains(&provider);
}

ElementBase& ProviderContainer::readElement(const ProviderBase& provider)
{
    auto* element = elementFor(provider);
    ensureFresh(element);
    scheduleDisposalCheck(element);
    return *element;
}

ElementBase& ProviderContainer::dependOn(ElementBase& dependant, const ProviderBase& provider, bool watch)
{
    Batch batch(*this);
    auto* element = elementFor(provider);
    ensureFresh(element);
    if (watch) {
        if (!contains(dependant.dependencies, element))
            dependant.dependencies.push_back(element);
        if (!contains(element->dependants, &dependant))
            element->dependants.push_back(&dependant);
    } else {
        scheduleDisposalCheck(element);
    }
    return *element;
}

void ProviderContainer::invalidateFromBuild(ElementBase* element)
{
    Batch batch(*this);
    markDirty(element, false);
}

void ProviderContainer::onChangedOutsideBuild(ElementBase* element)
{
    Batch batch(*this);
    valueChanged(element);
}

void ProviderContainer::removeListener(const ProviderBase& provider, quint64 id)
{
    Batch batch(*this);
    const auto it = elements_.find(&provider);
    if (it == elements_.end())
        return;
    auto* element = it->second.get();
    element->listeners.erase(id);
    if (element->listeners.empty())
        maybeAutoDispose(element);
}

void ProviderContainer::setOverride(const void* key, std::any build)
{
    for (const auto& [provider, element] : elements_) {
        if (provider == key || provider->family() == key)
            throw std::logic_error("a provider was overridden after it was first read");
    }
    overrides_[key] = std::move(build);
}

ElementBase* ProviderContainer::elementFor(const ProviderBase& provider)
{
    auto it = elements_.find(&provider);
    if (it == elements_.end())
        it = elements_.emplace(&provider, provider.createElement(*this)).first;
    return it->second.get();
}

void ProviderContainer::ensureFresh(ElementBase* element)
{
    if (element->building)
        throw std::logic_error("a provider depends on itself");
    if (element->status == Status::Check) {
        // Pull what it watches first; any of those that really changes marks this one dirty.
        const auto dependencies = element->dependencies;
        for (auto* dependency : dependencies) {
            ensureFresh(dependency);
            if (element->status == Status::Dirty)
                break;
        }
        if (element->status == Status::Check)
            element->status = Status::Fresh;
    }
    if (element->status == Status::Dirty)
        rebuild(element);
}

void ProviderContainer::rebuild(ElementBase* element)
{
    if (element->scope)
        element->scope->discard();
    // What it watched keeps it as a dependant until the new build has said what it watches now, so that a
    // dependency that is watched again is not disposed in between.
    const auto previous = std::exchange(element->dependencies, {});
    element->scope = std::make_shared<Ref>(*this, element);
    element->building = true;
    bool changed = element->build(*element->scope);
    element->building = false;
    element->status = Status::Fresh;
    changed = std::exchange(element->forceNotify, false) || changed;
    const bool first = !std::exchange(element->built, true);

    for (auto* dependency : previous) {
        if (!contains(element->dependencies, dependency)) {
            removeFrom(dependency->dependants, element);
            maybeAutoDispose(dependency);
        }
    }
    if (changed && !first)
        valueChanged(element);
}

void ProviderContainer::markDirty(ElementBase* element, bool force)
{
    // A provider that asks for itself while building is already computing its fresh value.
    if (element->building || element->status == Status::Dirty)
        return;
    if (force)
        element->forceNotify = true;
    const bool wasFresh = element->status == Status::Fresh;
    element->status = Status::Dirty;
    if (element->scope)
        element->scope->discard();
    element->dropValue();
    if (!element->listeners.empty() && !pending_.contains(element))
        pending_.append(element);
    if (wasFresh) {
        const auto dependants = element->dependants;
        for (auto* dependant : dependants)
            markCheck(dependant);
    }
}

void ProviderContainer::markCheck(ElementBase* element)
{
    if (element->status != Status::Fresh)
        return;
    element->status = Status::Check;
    if (!element->listeners.empty() && !pending_.contains(element))
        pending_.append(element);
    const auto dependants = element->dependants;
    for (auto* dependant : dependants)
        markCheck(dependant);
}

void ProviderContainer::valueChanged(ElementBase* element)
{
    const auto dependants = element->dependants;
    for (auto* dependant : dependants)
        markDirty(dependant, false);
    queueNotification(element);
}

void ProviderContainer::queueNotification(ElementBase* element)
{
    if (!element->listeners.empty() && !notifications_.contains(element))
        notifications_.append(element);
}

void ProviderContainer::maybeAutoDispose(ElementBase* element)
{
    if (destroying_ || !element->provider().options().autoDispose)
        return;
    if (!element->listeners.empty() || !element->dependants.empty() || element->building)
        return;
    dispose(element);
}

void ProviderContainer::scheduleDisposalCheck(ElementBase* element)
{
    // An auto-dispose provider read without being watched or listened to lives until the event loop turns,
    // so that several reads in a row share one instance.
    if (!element->provider().options().autoDispose || !element->listeners.empty() || !element->dependants.empty())
        return;
    disposalChecks_.insert(&element->provider());
    if (std::exchange(disposalCheckQueued_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            disposalCheckQueued_ = false;
            Batch batch(*this);
            for (const auto* provider : std::exchange(disposalChecks_, {})) {
                if (const auto it = elements_.find(provider); it != elements_.end())
                    maybeAutoDispose(it->second.get());
            }
        },
        Qt::QueuedConnection);
}

void ProviderContainer::dispose(ElementBase* element)
{
    if (element->scope)
        element->scope->discard();
    element->dropValue();
    const auto dependencies = std::exchange(element->dependencies, {});
    for (auto* dependency : dependencies)
        removeFrom(dependency->dependants, element);
    for (auto* dependant : element->dependants)
        removeFrom(dependant->dependencies, element);
    pending_.removeAll(element);
    notifications_.removeAll(element);
    elements_.erase(&element->provider());
    for (auto* dependency : dependencies)
        maybeAutoDispose(dependency);
}

void ProviderContainer::settle()
{
    if (settling_ || destroying_)
        return;
    settling_ = true;
    ++depth_;
    while (!pending_.isEmpty() || !notifications_.isEmpty()) {
        if (!pending_.isEmpty()) {
            auto* element = pending_.takeFirst();
            if (element->listeners.empty())
                continue;
            try {
                ensureFresh(element);
            } catch (const std::exception& error) {
                qCritical().noquote() << "provider rebuild failed:" << error.what();
            }
            continue;
        }
        deliver(notifications_.takeFirst());
    }
    --depth_;
    settling_ = false;
}

void ProviderContainer::deliver(ElementBase* element)
{
    const std::weak_ptr<int> alive = element->life;
    std::vector<quint64> ids;
    for (const auto& [id, callback] : element->listeners)
        ids.push_back(id);
    for (const quint64 id : ids) {
        if (alive.expired())
            return;
        const auto it = element->listeners.find(id);
        if (it == element->listeners.end())
            continue;
        const auto callback = it->second; // the callback may close its own subscription
        try {
            callback();
        } catch (const std::exception& error) {
            qCritical().noquote() << "provider listener failed:" << error.what();
        }
    }
}

} // namespace zv::platform::state
