#pragma once

#include "execution/state_migration.hpp"

namespace vesk::truffle::RuntimeValues {

// A retained-state or migration rule that the retained state can never meet;
// it carries only its message. One class with the program host's, which
// raises it for callbacks refused during a migration. Nothing in the state
// machinery catches it: it leaves the transaction that raised it, which then
// rolls back.
using StateMigrationFailure = execution::StateMigrationFailure;

// A migration that cannot be carried out yet (as opposed to never): callers
// that must tell the two apart test for this subclass.
class StateMigrationPending : public StateMigrationFailure {
public:
    using StateMigrationFailure::StateMigrationFailure;
};

}  // namespace vesk::truffle::RuntimeValues
