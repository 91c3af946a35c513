#pragma once

#include "base/failure.hpp"

namespace vesk::truffle::RuntimeValues {

// A retained-state or migration rule that the retained state can never meet;
// it carries only its message. Nothing in the state machinery catches it: it
// leaves the transaction that raised it, which then rolls back.
class StateMigrationFailure : public base::Failure {
public:
    explicit StateMigrationFailure(std::string message) : Failure(std::move(message)) {}
};

// A migration that cannot be carried out yet (as opposed to never): callers
// that must tell the two apart test for this subclass.
class StateMigrationPending : public StateMigrationFailure {
public:
    using StateMigrationFailure::StateMigrationFailure;
};

}  // namespace vesk::truffle::RuntimeValues
