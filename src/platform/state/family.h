#pragma once

#include "platform/state/provider_base.h"
#include "platform/state/ref.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace zv::platform::state {

// A provider per argument (a room id, a user id): `family(arg)` is the provider of that key, the same
// definition on every call, so a container keeps one instance per key. P is Provider<T>, FutureProvider<T> or
// NotifierProvider<H>; Arg needs operator<. The definitions of keys once asked for are kept for the family's
// life (they are small); their instances come and go with the container's rules (auto-dispose).
template <typename P, typename Arg>
class Family {
public:
    using Build = std::function<typename P::Build::result_type(Ref&, const Arg&)>;

    explicit Family(Build build, ProviderOptions options = {}) : build_(std::move(build)), options_(options) {}
    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

    const P& operator()(const Arg& arg) const
    {
        auto it = members_.find(arg);
        if (it == members_.end()) {
            auto bindOverride = [arg](const std::any& build) { return bind(std::any_cast<const Build&>(build), arg); };
            std::unique_ptr<P> member(new P(bind(build_, arg), options_, this, bindOverride));
            it = members_.emplace(arg, std::move(member)).first;
        }
        return *it->second;
    }

private:
    static typename P::Build bind(Build build, Arg arg)
    {
        return [build = std::move(build), arg = std::move(arg)](Ref& ref) { return build(ref, arg); };
    }

    Build build_;
    ProviderOptions options_;
    mutable std::map<Arg, std::unique_ptr<P>> members_;
};

} // namespace zv::platform::state
