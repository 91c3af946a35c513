#pragma once

#include <memory>
#include <span>
#include <vector>

#include "bridge/class_reference.hpp"
#include "core/core_type.hpp"
#include "truffle/annotations/host_class_mapping.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

namespace vesk::truffle {
class GuestValueFactory;
class ProgramAnnotationRuntime;
}

// Vesk types at the host boundary, through the program's host-class mapping:
// class and enum values sent to host code, host classes, enum constants and
// objects returned from it.
namespace vesk::bridge::HostTypes {

// The program's annotation runtime as the run's annotation state names it;
// null when the run was made without one.
[[nodiscard]] std::shared_ptr<const truffle::ProgramAnnotationRuntime> annotationsOf(
    const execution::ExecutionState& state);

// The program's guest value factory; a state failure `unavailable` when the
// run was made with another one.
[[nodiscard]] const truffle::GuestValueFactory& valueFactory(const execution::ExecutionState& state,
                                                             const char* unavailable);

// The two spellings of one reference: the contract's and the mapping's.
[[nodiscard]] ClassReferencePtr contractReference(const truffle::HostClassReference& reference);
[[nodiscard]] truffle::HostClassReference mappingReference(const JarBindingClassReference& reference);

// The reference of the type a class value denotes: "Vesk type has no Java
// class mapping: " for a type that is not declared.
[[nodiscard]] ClassReferencePtr classArgument(const truffle::RuntimeValues::ClassValue& value,
                                              const truffle::ProgramAnnotationRuntime& annotations);

// An enum value as its enum's nominal reference and variant name; state
// failure "JAR enum argument is unavailable" when its definition is no enum.
[[nodiscard]] std::shared_ptr<const JarBindingEnumValue> enumArgument(const truffle::RuntimeValues::EnumValue& value,
                                                                      const truffle::ProgramAnnotationRuntime& annotations);

// The class value of a returned host class. The reflected type is the
// expected class type's argument when a candidate names it (the caller's
// type arguments win), else the one candidate's type; "Java class maps to
// multiple Vesk declarations: " + the candidates when several remain.
[[nodiscard]] truffle::RuntimeValues::Value classValue(
    const core::CoreType& expected, std::span<const ClassReferencePtr> candidates,
    const std::shared_ptr<const truffle::ProgramAnnotationRuntime>& annotations);

// The concrete type a returned host object or enum constant is given: the
// expected type itself without candidates, else the mapping's choice among
// them.
[[nodiscard]] core::CoreTypePtr referenceType(const core::CoreType& expected,
                                              std::span<const ClassReferencePtr> candidates,
                                              const truffle::ProgramAnnotationRuntime& annotations);
[[nodiscard]] core::CoreTypePtr referenceType(const core::CoreType& expected, std::span<const NominalPtr> candidates,
                                              const truffle::ProgramAnnotationRuntime& annotations);

}  // namespace vesk::bridge::HostTypes
