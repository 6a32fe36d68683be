#include "core/matrix/server/own_profile_revision.h"

namespace zv {

const platform::state::NotifierProvider<OwnProfileRevisionNotifier> ownProfileRevisionProvider(
    [](platform::state::Ref&) { return std::make_unique<OwnProfileRevisionNotifier>(); });

} // namespace zv
