#pragma once

namespace zv {

// Whether a peer's account still answers: `active` normally, `unavailable` when the server no longer gives
// it a valid profile (the account is treated as gone), `deactivated` when it is known to be closed.
enum class PeerAvailabilityStatus { active, unavailable, deactivated };

} // namespace zv
