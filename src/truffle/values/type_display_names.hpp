#pragma once

#include <string>

#include "core/core_type.hpp"

namespace vesk::truffle::RuntimeValues {

// What a class value's text form asks of its binding's annotation runtime:
// the display text of a type (its simple name, its type arguments in angle
// brackets separated by ", ", and "?" after a nullable type). An annotation
// runtime offers it by implementing this interface next to
// `execution::AnnotationRuntime`; without it a class value prints the
// reflected type's own text.
class TypeDisplayNames {
public:
    [[nodiscard]] virtual std::string displayName(const core::CoreType& type) const = 0;

    virtual ~TypeDisplayNames() = default;
};

}  // namespace vesk::truffle::RuntimeValues
