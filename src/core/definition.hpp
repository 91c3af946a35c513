#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "abi/intrinsic_id.hpp"
#include "base/named_constants.hpp"
#include "core/annotation/annotation_value.hpp"
#include "core/body.hpp"
#include "core/core_enums.hpp"
#include "core/core_type.hpp"
#include "core/definition_link.hpp"
#include "core/nominal_type_key.hpp"
#include "core/node.hpp"
#include "core/record.hpp"
#include "core/type_parameter.hpp"

// The definitions of a program and the member records they are built from.
// A definition never holds another one; it links to it.
namespace vesk::core {

#define VESK_CORE_AGGREGATE_KINDS(X) X(CLASS) X(VALUE) X(ANNOTATION)
#define VESK_CORE_LOCAL_KINDS(X) X(RECEIVER) X(CAPTURE) X(PARAMETER) X(REIFIED_TYPE) X(VARIABLE) X(ITERATOR)

enum class CoreAggregateKind { VESK_CORE_AGGREGATE_KINDS(VESK_CONSTANT) };
// What binds a local; `CoreLocal::Kind`.
enum class CoreLocalKind { VESK_CORE_LOCAL_KINDS(VESK_CONSTANT) };

[[nodiscard]] constexpr std::string_view name(CoreAggregateKind constant) noexcept {
    constexpr std::array names{VESK_CORE_AGGREGATE_KINDS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(constant)];
}

[[nodiscard]] constexpr std::string_view name(CoreLocalKind constant) noexcept {
    constexpr std::array names{VESK_CORE_LOCAL_KINDS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(constant)];
}

#undef VESK_CORE_AGGREGATE_KINDS
#undef VESK_CORE_LOCAL_KINDS

class CoreDefinition;
class CoreWitnessTarget;
class CoreFieldInitializer;
using CoreDefinitionPtr = std::shared_ptr<const CoreDefinition>;
using CoreWitnessTargetPtr = std::shared_ptr<const CoreWitnessTarget>;
using CoreFieldInitializerPtr = std::shared_ptr<const CoreFieldInitializer>;

// An interceptor annotation applied to a field, parameter or callable, with
// its argument values.
#define VESK_CORE_INTERCEPTOR(X)                                   \
    X(CoreDefinitionLinkPtr, annotation, check::Required)          \
    X(std::vector<CoreAnnotationValue>, values, check::Elements)
VESK_CORE_VALUE_RECORD(CoreInterceptor, VESK_CORE_INTERCEPTOR);
#undef VESK_CORE_INTERCEPTOR

// The computation of a field's default value: a link to the callable.
#define VESK_CORE_FIELD_INITIALIZER(X)               \
    X(std::int32_t, nodeIndex, check::NodeIndex)     \
    X(CoreDefinitionLinkPtr, target, check::Required)
VESK_CORE_SHARED_RECORD(CoreFieldInitializer, CoreFieldInitializer, CoreNode, CoreNode::Kind::FieldInitializer,
                        VESK_CORE_FIELD_INITIALIZER);
#undef VESK_CORE_FIELD_INITIALIZER

namespace check {
using FieldOrdinal = NonNegative<"field ordinal must not be negative">;
}  // namespace check

// A field an aggregate (or an enum variant) declares; `ordinal` is its place
// in the instance's layout, inherited fields first.
#define VESK_CORE_FIELD(X)                                                        \
    X(CoreVisibility, visibility, check::Unchecked)                               \
    X(std::string, name, check::NotBlank<"field name must not be blank">)         \
    X(std::int32_t, ordinal, check::FieldOrdinal)                                 \
    X(CoreTypePtr, type, check::Required)                                         \
    X(std::vector<CoreInterceptor>, interceptors, check::Elements)                \
    X(std::optional<CoreFieldInitializerPtr>, initializer, check::Required)
VESK_CORE_VALUE_RECORD(CoreField, VESK_CORE_FIELD);
#undef VESK_CORE_FIELD

// One variant of an enum: its key and its payload fields, ordinals 0, 1, ...
#define VESK_CORE_ENUM_VARIANT(X)                                                 \
    X(std::string, key, check::NotBlank<"enum variant key must not be blank">)    \
    X(std::vector<CoreField>, fields, check::Elements)
VESK_CORE_VALUE_RECORD(CoreEnumVariant, VESK_CORE_ENUM_VARIANT,
                       // "enum fields must be dense and ordered" unless field i has ordinal i.
                       static void validate(const Fields& fields););
#undef VESK_CORE_ENUM_VARIANT

// What meets an interface requirement: a callable or a built-in operation.
class CoreWitnessTarget : public detail::Record {
public:
    enum class Kind { Callable, Intrinsic };
    class Callable;
    class Intrinsic;

    VESK_CORE_FAMILY_KIND(Kind, kind)

protected:
    CoreWitnessTarget(Kind kind, std::int32_t hash) noexcept : Record(hash), kind_(kind) {}

private:
    Kind kind_;
};

#define VESK_CORE_CALLABLE_WITNESS(X) X(CoreDefinitionLinkPtr, definition, check::Required)
VESK_CORE_SHARED_RECORD(CoreWitnessTarget::Callable, Callable, CoreWitnessTarget, CoreWitnessTarget::Kind::Callable,
                        VESK_CORE_CALLABLE_WITNESS);
#undef VESK_CORE_CALLABLE_WITNESS

#define VESK_CORE_INTRINSIC_WITNESS(X) X(abi::IntrinsicId, intrinsic, check::Unchecked)
VESK_CORE_SHARED_RECORD(CoreWitnessTarget::Intrinsic, Intrinsic, CoreWitnessTarget,
                        CoreWitnessTarget::Kind::Intrinsic, VESK_CORE_INTRINSIC_WITNESS);
#undef VESK_CORE_INTRINSIC_WITNESS

// One requirement of an interface (its method signature) and what meets it.
#define VESK_CORE_WITNESS(X)                                       \
    X(CoreDefinitionLinkPtr, requirement, check::Required)         \
    X(CoreWitnessTargetPtr, implementation, check::Required)
VESK_CORE_VALUE_RECORD(CoreWitness, VESK_CORE_WITNESS);
#undef VESK_CORE_WITNESS

// An interface an aggregate implements, with its witnesses.
#define VESK_CORE_CONFORMANCE(X)                                   \
    X(CoreTypePtr, interfaceType, check::Required)                 \
    X(std::vector<CoreWitness>, witnesses, check::Elements)
VESK_CORE_VALUE_RECORD(CoreConformance, VESK_CORE_CONFORMANCE);
#undef VESK_CORE_CONFORMANCE

// One slot of an aggregate's dispatch table: the method that introduced the
// slot, the callable implementing it here, and the receiver type it expects.
#define VESK_CORE_METHOD_DISPATCH(X)                               \
    X(CoreDefinitionLinkPtr, slot, check::Required)                \
    X(CoreDefinitionLinkPtr, target, check::Required)              \
    X(CoreTypePtr, receiverType, check::Required)
VESK_CORE_VALUE_RECORD(CoreMethodDispatch, VESK_CORE_METHOD_DISPATCH);
#undef VESK_CORE_METHOD_DISPATCH

// A constructor's parameter list as object construction sees it: how many,
// and which positions have a default.
#define VESK_CORE_CONSTRUCTOR_PARAMETERS(X)                        \
    X(std::int32_t, count, check::Unchecked)                       \
    X(std::set<std::int32_t>, defaulted, check::Unchecked)
VESK_CORE_VALUE_RECORD(CoreConstructorParameters, VESK_CORE_CONSTRUCTOR_PARAMETERS,
                       // Whether supplying the first `provided` arguments, the rest
                       // left to their defaults, fits this shape.
                       [[nodiscard]] bool acceptsProvidedPrefix(std::int32_t provided) const;);
#undef VESK_CORE_CONSTRUCTOR_PARAMETERS

#define VESK_CORE_CALLABLE_PARAMETER(X)                                               \
    X(std::string, name, check::NotBlank<"parameter name must not be blank">)         \
    X(CoreTypePtr, type, check::Required)                                             \
    X(std::int32_t, localIndex, check::NonNegative<"parameter local must not be negative">) \
    X(std::vector<CoreInterceptor>, interceptors, check::Elements)
VESK_CORE_VALUE_RECORD(CoreCallableParameter, VESK_CORE_CALLABLE_PARAMETER);
#undef VESK_CORE_CALLABLE_PARAMETER

// One entry of a callable's local table.
#define VESK_CORE_LOCAL(X)                              \
    X(std::int32_t, index, check::LocalIndex)           \
    X(CoreTypePtr, type, check::Required)               \
    X(CoreLocalKind, kind, check::Unchecked)
VESK_CORE_VALUE_RECORD(CoreLocal, VESK_CORE_LOCAL, using Kind = CoreLocalKind;);
#undef VESK_CORE_LOCAL

// The six kinds of definition. On an Aggregate, `kind()` is its own
// component (class, value or annotation); ask the family's kind through a
// `const CoreDefinition&`.
class CoreDefinition : public detail::Record {
public:
    enum class Kind { Aggregate, Interface, Enum, MethodSignature, Callable, BuiltinConformance };
    class Aggregate;
    class Interface;
    class Enum;
    class MethodSignature;
    class Callable;
    class BuiltinConformance;

    VESK_CORE_FAMILY_KIND(Kind, kind)

    // The number of leading type parameters a method's receiver type fixes:
    // the receiver must be a user type applied to non-null parameters 0..n-1.
    [[nodiscard]] static std::int32_t receiverParameterCount(const CoreTypePtr& receiverType);
    // The type parameters, checked to be numbered firstIndex, firstIndex + 1, ...
    [[nodiscard]] static std::vector<CoreTypeParameter> requireTypeParameters(
        std::vector<CoreTypeParameter> typeParameters, std::int32_t firstIndex);

protected:
    CoreDefinition(Kind kind, std::int32_t hash) noexcept : Record(hash), kind_(kind) {}

private:
    Kind kind_;
};

#define VESK_CORE_DEFINITION(Name, COMPONENTS, ...)                                                                \
    VESK_CORE_SHARED_RECORD(CoreDefinition::Name, Name, CoreDefinition, CoreDefinition::Kind::Name, COMPONENTS, \
                            __VA_ARGS__)

// A class, value type or annotation type.
#define VESK_CORE_AGGREGATE(X)                                                \
    X(CoreNominalTypeKey, nominalType, check::Required)                       \
    X(CoreAggregateKind, kind, check::Unchecked)                              \
    X(CoreValueCategory, valueCategory, check::Unchecked)                     \
    X(std::vector<CoreTypeParameter>, typeParameters, check::Elements)        \
    X(std::optional<CoreTypePtr>, parentType, check::Required)                \
    X(std::int32_t, fieldCount, check::Unchecked)                             \
    X(std::vector<CoreField>, fields, check::Elements)                        \
    X(std::vector<CoreMethodDispatch>, dispatch, check::Elements)             \
    X(std::vector<CoreDefinitionLinkPtr>, constructors, check::Elements)      \
    X(std::vector<CoreConformance>, conformances, check::Elements)
VESK_CORE_DEFINITION(Aggregate, VESK_CORE_AGGREGATE);

#define VESK_CORE_INTERFACE(X)                                                \
    X(CoreNominalTypeKey, nominalType, check::Required)                       \
    X(std::vector<CoreTypeParameter>, typeParameters, check::Elements)        \
    X(std::vector<CoreTypePtr>, directParents, check::Elements)               \
    X(std::vector<CoreDefinitionLinkPtr>, declaredMethods, check::Elements)
VESK_CORE_DEFINITION(Interface, VESK_CORE_INTERFACE);

#define VESK_CORE_ENUM(X)                                                     \
    X(CoreNominalTypeKey, nominalType, check::Required)                       \
    X(std::vector<CoreTypeParameter>, typeParameters, check::Elements)        \
    X(std::vector<CoreEnumVariant>, variants, check::Elements)
VESK_CORE_DEFINITION(Enum, VESK_CORE_ENUM);

// A method requirement of an interface. Checks: name not blank, receiver
// present, then its fixed type parameters, the own type parameters numbered
// after them, the parameter types, the return type.
#define VESK_CORE_METHOD_SIGNATURE(X)                                                 \
    X(std::string, name, check::NotBlank<"method name must not be blank">)            \
    X(CoreTypePtr, receiverType, check::Required)                                     \
    X(std::vector<CoreTypeParameter>, typeParameters, check::Unchecked)               \
    X(std::vector<CoreTypePtr>, parameterTypes, check::Unchecked)                     \
    X(CoreTypePtr, returnType, check::Unchecked)
VESK_CORE_DEFINITION(MethodSignature, VESK_CORE_METHOD_SIGNATURE, static void validate(const Fields& fields););

// Every definition with a body. The constructor enforces the callable ABI:
// which local holds the receiver, each capture, each argument and each
// reified type parameter (see callable_abi.cpp for the steps and messages).
#define VESK_CORE_CALLABLE(X)                                                 \
    X(std::optional<CoreTypePtr>, receiverType, check::Required)              \
    X(std::vector<CoreTypeParameter>, typeParameters, check::Unchecked)       \
    X(std::vector<CoreTypePtr>, captureTypes, check::Unchecked)               \
    X(std::vector<std::int32_t>, captureLocals, check::Unchecked)             \
    X(std::vector<CoreCallableParameter>, parameters, check::Unchecked)       \
    X(std::vector<std::int32_t>, reifiedTypeLocals, check::Unchecked)         \
    X(std::vector<CoreInterceptor>, interceptors, check::Unchecked)           \
    X(CoreTypePtr, returnType, check::Unchecked)                              \
    X(std::vector<CoreLocal>, locals, check::Unchecked)                       \
    X(CoreBlockPtr, body, check::Unchecked)
VESK_CORE_DEFINITION(Callable, VESK_CORE_CALLABLE,
                     static void validate(const Fields& fields);
                     // "callable local binding is outside its local table" unless
                     // 0 <= index < localCount.
                     static void requireLocal(std::int32_t index, std::size_t localCount);
                     // `label` + " bindings must be unique" when a value repeats.
                     static void requireDistinct(const std::vector<std::int32_t>& values, std::string_view label););

// A conformance of a built-in type to an interface.
#define VESK_CORE_BUILTIN_CONFORMANCE(X)                                      \
    X(std::vector<CoreTypeParameter>, typeParameters, check::Elements)        \
    X(CoreTypePtr, concreteBuiltinType, check::Required)                      \
    X(CoreTypePtr, interfaceType, check::Required)                            \
    X(std::vector<CoreWitness>, witnesses, check::Elements)
VESK_CORE_DEFINITION(BuiltinConformance, VESK_CORE_BUILTIN_CONFORMANCE);

#undef VESK_CORE_AGGREGATE
#undef VESK_CORE_INTERFACE
#undef VESK_CORE_ENUM
#undef VESK_CORE_METHOD_SIGNATURE
#undef VESK_CORE_CALLABLE
#undef VESK_CORE_BUILTIN_CONFORMANCE
#undef VESK_CORE_DEFINITION

}  // namespace vesk::core
