#pragma once

#include <functional>
#include <string>

#include "core/core_type.hpp"
#include "core/definition_id.hpp"

namespace vesk::truffle {

// The display text of a type, as reflection prints a class: the simple name
// (`nameOf` answers for user definitions; builtin ids lose their package),
// type arguments in angle brackets separated by ", ", "?" after a nullable
// type. Function types read as written, `Function<R(A, B)>`; a type
// parameter is "T" and its index, a special type its kind's name.
[[nodiscard]] std::string typeDisplayText(const core::CoreType& type,
                                          const std::function<std::string(const core::DefinitionId&)>& nameOf);

}  // namespace vesk::truffle
