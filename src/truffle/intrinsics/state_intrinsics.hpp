#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// The retained-state intrinsics of std.runtime: the nine operations of a
// converter's MigrationState (STATE_MIGRATION_*), each forwarding to the
// active migration context, and the nine live-update operations (RUNTIME_*),
// which this system never has the capability for: each throws the Vesk
// exception "Source runtime updates are unavailable in this execution".
void registerStateIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
