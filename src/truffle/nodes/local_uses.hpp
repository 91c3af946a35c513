#pragma once

#include <cstdint>
#include <vector>

#include "core/definition.hpp"

namespace vesk::truffle {

// How a callable's body reads its locals, found before its tree is built: a
// local the body reads once, outside every loop, and never takes the address
// of is dead after that read, so the read may hand the value over instead of
// leaving the local a reference of its own.
class LocalUses {
public:
    explicit LocalUses(const core::CoreDefinition::Callable& callable);

    // Whether the body reads `local` exactly once, by a plain read that runs
    // at most once per call.
    [[nodiscard]] bool readOnce(std::int32_t local) const;
    // Whether `read` is the value its local holds until the assignment around
    // it stores over it: `x = Link(next: x)`, a construction argument that
    // is the construction's only read of `x`, outside every try statement,
    // with no address of `x` anywhere in the body, `x` a variable or a
    // parameter. Nothing can read the local
    // between that read and the store: a failure in between ends the frame,
    // since no catch or finally block of the body is around the assignment.
    [[nodiscard]] bool replaced(const core::CoreExpression& read) const;

private:
    // Reads per local; a read inside a loop or an address counts as two.
    std::vector<std::int32_t> reads_;
    // The reads `replaced` answers for.
    std::vector<const core::CoreExpression*> replaced_;
};

}  // namespace vesk::truffle
