#pragma once

#include <string>
#include <string_view>

#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

// Functions called with JSON: the schema of a function's named arguments, and
// a call whose arguments are decoded from a JSON object and whose result is
// encoded as JSON. The names are the parameters' as declared, the types those
// of the function value (a generic function's as instantiated). Failures are
// the JSON engine's `FormatFailure`s; a function value made by no declaration
// (a host-made one) is "UNSUPPORTED-FUNCTION", a parameter or result type
// without a serialization shape fails as its encode would.
namespace vesk::truffle {

class GuestValueFactory;
class Node;
class ProgramAnnotationRuntime;

namespace RuntimeValues {
class ClosureValue;
}

namespace JsonFunction {

// The JSON Schema of the arguments object, once the result is known to be
// serializable (Void is: its JSON is null). UTF-8.
[[nodiscard]] std::string schema(const RuntimeValues::ClosureValue& operation,
                                 const ProgramAnnotationRuntime& annotations);

// Decodes the members of the `arguments` object by parameter name (an unknown
// one is "UNKNOWN-FIELD", a repeated one "DUPLICATE-FIELD", a missing one null
// when its type allows it, else "MISSING-FIELD"), calls the function from
// `site` and answers its result's JSON text. A failure of the function itself
// passes unchanged.
[[nodiscard]] RuntimeValues::Value invoke(const RuntimeValues::ClosureValue& operation, std::u16string_view arguments,
                                          const ProgramAnnotationRuntime& annotations,
                                          const GuestValueFactory& factory, execution::ExecutionState& state,
                                          const Node* site);

}  // namespace JsonFunction
}  // namespace vesk::truffle
