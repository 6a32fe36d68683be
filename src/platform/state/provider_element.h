#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zv::platform::state {

class ProviderBase;
class ProviderContainer;
class Ref;

namespace detail {

// The live instance of one provider inside one container: its value, what it watches, who watches it and
// who listens. The container owns elements and runs the graph; a provider kind only says how to build.
class ElementBase {
public:
    enum class Status {
        Fresh, // the value is current
        Check, // something it watches, directly or further up, may have changed
        Dirty, // must be built again before it is read
    };

    ElementBase(ProviderContainer& container, const ProviderBase& provider);
    virtual ~ElementBase();
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    ProviderContainer& container() const { return container_; }
    const ProviderBase& provider() const { return provider_; }

    // Computes the value anew through `ref` (the scope of this build). True when the new value differs from
    // the previous one, so watchers and listeners must follow.
    virtual bool build(Ref& ref) = 0;
    // Lets go of a value that must not outlive its build (a state holder); called when the element is
    // invalidated or disposed. The next read builds again.
    virtual void dropValue() {}

    // Graph state, kept by the container.
    Status status = Status::Dirty;
    bool built = false;
    bool building = false;
    bool forceNotify = false;
    std::shared_ptr<Ref> scope;
    std::vector<ElementBase*> dependencies;
    std::vector<ElementBase*> dependants;
    std::map<quint64, std::function<void()>> listeners;
    // Weak copies tell code that may outlive the element (a slot, a listener loop) whether it still exists.
    const std::shared_ptr<int> life = std::make_shared<int>(0);

protected:
    // The value changed between builds (an asynchronous result arrived, a holder changed its state): watchers
    // are rebuilt and listeners notified.
    void changedOutsideBuild();

private:
    ProviderContainer& container_;
    const ProviderBase& provider_;
};

} // namespace detail
} // namespace zv::platform::state
