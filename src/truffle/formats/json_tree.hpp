#pragma once

#include <string_view>

#include "core/definition.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

// The `JsonValue` tree of std.json: JSON text read into the enum's variants
// and written back, with no application type in between. Numbers keep their
// text. Failures are the JSON engine's `FormatFailure`s, so the tree's
// functions fail as a decode or an encode does.
namespace vesk::truffle {

class GuestValueFactory;

namespace JsonTree {

// One document of `source` as a value of `tree`, the enum declaration
// `declaration` (`std.json.JsonValue`). Objects keep their members' order; a
// member named twice is "DUPLICATE-KEY", as for a map.
[[nodiscard]] RuntimeValues::Value parse(std::u16string_view source, const core::CoreType& tree,
                                         const core::CoreDefinition::Enum& declaration,
                                         const GuestValueFactory& factory, execution::ExecutionState& state);

// The compact JSON text of a tree. A `Number` whose text is no JSON number
// is "NUMBER"; a text with an unpaired surrogate "WRITE".
[[nodiscard]] RuntimeValues::Value write(const RuntimeValues::Value& tree);

}  // namespace JsonTree
}  // namespace vesk::truffle
