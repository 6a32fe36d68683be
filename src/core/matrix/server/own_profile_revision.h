#pragma once

#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

namespace zv {

// A counter of saves of the signed-in user's own profile: the profile editors raise it after each save, and
// the screens that show the own profile (profile screens, settings, navigation rail) watch it to reload.
class OwnProfileRevisionNotifier : public platform::state::StateHolder<int>
{
public:
    OwnProfileRevisionNotifier()
        : StateHolder<int>(0)
    {
    }

    // The own profile was saved.
    void bump() { set(value() + 1); }
};

// 0 at start; kept for the life of the container.
extern const platform::state::NotifierProvider<OwnProfileRevisionNotifier> ownProfileRevisionProvider;

} // namespace zv
