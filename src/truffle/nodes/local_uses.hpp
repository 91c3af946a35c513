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

private:
    // Reads per local; a read inside a loop or an address counts as two.
    std::vector<std::int32_t> reads_;
};

}  // namespace vesk::truffle
