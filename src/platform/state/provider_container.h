#pragma once

#include "platform/state/provider_base.h"
#include "platform/state/subscription.h"

#include <QList>
#include <QObject>

#include <any>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace zv::platform::state {

namespace detail {
class ElementBase;
}

// The provider-scoped state container: one element per provider, created on first read and kept until it is
// disposed (auto-dispose providers) or the container ends.
//
// Changes travel synchronously: when a provider's value changes, everything that watches it is marked and
// rebuilt before the operation that caused the change returns, provided something listens to it; providers
// nobody listens to are rebuilt on their next read. A provider notifies its watchers and listeners only when
// its new value is not equal to the previous one, except after invalidate(): an invalidated provider's
// watchers and listeners always follow. Everything runs on the thread that owns the container.
class ProviderContainer : public QObject {
    Q_OBJECT

public:
    explicit ProviderContainer(QObject* parent = nullptr);
    ~ProviderContainer() override;

    // The current value, building the provider (and what it watches) first if needed. A provider whose build
    // threw rethrows its failure here.
    template <typename P>
    decltype(auto) read(const P& provider)
    {
        Batch batch(*this);
        return P::valueOf(readElement(provider));
    }

    // Calls `onChange` after each change of the provider's value; read the provider for the value. The
    // provider is built now and stays alive while the subscription does.
    [[nodiscard]] Subscription listen(const ProviderBase& provider, std::function<void()> onChange);
    // The same, ending when `context` is destroyed (a widget that dies unsubscribes).
    void listen(const ProviderBase& provider, QObject* context, std::function<void()> onChange);

    // Discards the provider's state (its disposers run now) and builds it again when it is next read, or
    // at once when something listens to it; its watchers are rebuilt and its listeners notified.
    void invalidate(const ProviderBase& provider);

    // Whether the provider currently has an element in this container.
    bool exists(const ProviderBase& provider) const;

    // Replaces the build function of a provider, or of every member of a family, in this container only
    // (tests inject fakes this way). Must come before the provider is first read.
    template <typename P>
    void overrideWith(const P& provider, typename P::Build build)
    {
        setOverride(&provider, std::any(std::move(build)));
    }

private:
    friend class Ref;
    friend class Subscription;
    friend class detail::ElementBase;
    friend const std::any* detail::findOverride(const ProviderContainer&, const void*);

    // Groups the changes of one public operation; the outermost one settles the graph and notifies
    // listeners when it ends.
    class Batch {
    public:
        explicit Batch(ProviderContainer& container);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ProviderContainer& container_;
    };

    detail::ElementBase& readElement(const ProviderBase& provider);
    detail::ElementBase& dependOn(detail::ElementBase& dependant, const ProviderBase& provider, bool watch);
    void invalidateFromBuild(detail::ElementBase* element);
    void onChangedOutsideBuild(detail::ElementBase* element);
    void removeListener(const ProviderBase& provider, quint64 id);
    void setOverride(const void* key, std::any build);

    detail::ElementBase* elementFor(const ProviderBase& provider);
    void ensureFresh(detail::ElementBase* element);
    void rebuild(detail::ElementBase* element);
    void markDirty(detail::ElementBase* element, bool force);
    void markCheck(detail::ElementBase* element);
    void valueChanged(detail::ElementBase* element);
    void queueNotification(detail::ElementBase* element);
    void maybeAutoDispose(detail::ElementBase* element);
    void scheduleDisposalCheck(detail::ElementBase* element);
    void dispose(detail::ElementBase* element);
    void settle();
    void deliver(detail::ElementBase* element);

    std::unordered_map<const ProviderBase*, std::unique_ptr<detail::ElementBase>> elements_;
    std::unordered_map<const void*, std::any> overrides_;
    std::unordered_map<quint64, Subscription> contextSubscriptions_;
    QList<detail::ElementBase*> pending_;       // listened elements that may be stale
    QList<detail::ElementBase*> notifications_; // elements whose listeners are owed a call
    std::unordered_set<const ProviderBase*> disposalChecks_;
    quint64 nextListenerId_ = 0;
    int depth_ = 0;
    bool settling_ = false;
    bool destroying_ = false;
    bool disposalCheckQueued_ = false;
};

} // namespace zv::platform::state
