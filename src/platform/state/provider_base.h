#pragma once

#include <any>
#include <functional>
#include <memory>

namespace zv::platform::state {

class ProviderContainer;

namespace detail {
class ElementBase;
}

struct ProviderOptions {
    // Dropped as soon as nothing listens to it and no other provider watches it; its onDispose callbacks run
    // then. Otherwise it lives until the container ends.
    bool autoDispose = false;
};

// The definition of a provider: how to build its value. Definitions are long-lived (usually globals, or the
// members a Family keeps) and identify their provider: a container keeps one element per definition.
class ProviderBase {
public:
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const ProviderOptions& options() const { return options_; }
    // The family this provider is a member of, or null.
    const void* family() const { return family_; }

protected:
    explicit ProviderBase(ProviderOptions options, const void* family = nullptr) : options_(options), family_(family) {}

private:
    friend class ProviderContainer;
    virtual std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& container) const = 0;

    ProviderOptions options_;
    const void* family_;
};

namespace detail {

// The override a test container set for a provider or a family, or null.
const std::any* findOverride(const ProviderContainer& container, const void* key);

// The build function of a provider, and how an override of its family applies to it.
template <typename Build>
struct BuildSource {
    Build build;
    std::function<Build(const std::any& familyOverride)> bindFamilyOverride;

    Build resolve(const ProviderContainer& container, const ProviderBase& provider) const
    {
        if (const std::any* own = findOverride(container, &provider))
            return std::any_cast<const Build&>(*own);
        if (provider.family() && bindFamilyOverride) {
            if (const std::any* shared = findOverride(container, provider.family()))
                return bindFamilyOverride(*shared);
        }
        return build;
    }
};

} // namespace detail
} // namespace zv::platform::state
