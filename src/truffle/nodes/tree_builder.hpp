#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/definition.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/dispatch_target.hpp"

namespace vesk::core {
class CoreTypeRelations;
}  // namespace vesk::core

namespace vesk::execution {
class AnnotationRuntime;
}  // namespace vesk::execution

namespace vesk::truffle {

// What the builder binds nodes to while a program is prepared: the call
// targets and declarations that links name, the run-time identity of caught
// types, and the intrinsic operations.
class TreeBuilderServices {
public:
    virtual ~TreeBuilderServices() = default;
    // The handle of the callable `link` names, seen from the definition being built.
    [[nodiscard]] virtual CallTargetHandlePtr callTarget(const core::CoreDefinitionLink& link) const = 0;
    // The occurrence of the declaration `link` names (a closure's declaration).
    [[nodiscard]] virtual core::DefinitionOccurrenceId declaration(const core::CoreDefinitionLink& link) const = 0;
    // The definition `link` names (a dispatch slot: the declared method or requirement).
    [[nodiscard]] virtual core::DefinitionId definition(const core::CoreDefinitionLink& link) const = 0;
    // The definition of the aggregate a catch clause names.
    [[nodiscard]] virtual core::DefinitionId caughtType(const core::CoreType& type) const = 0;
    [[nodiscard]] virtual const IntrinsicRegistry& intrinsics() const = 0;
    // The program's one table of dispatch for builtin receivers, shared by
    // every dispatch node of its trees.
    [[nodiscard]] virtual const RuntimeValues::BuiltinDispatchPtr& builtinDispatch() const = 0;
    // The program's type relations, for binding patterns.
    [[nodiscard]] virtual const core::CoreTypeRelations& typeRelations() const = 0;
    // The program's annotation runtime, which closures carry as their annotations.
    [[nodiscard]] virtual const std::shared_ptr<const execution::AnnotationRuntime>& annotations() const = 0;
    // The program's layout of the aggregate `link` names (field reads and
    // writes find their field's plan in the declaring type's layout;
    // constructions make objects of it).
    [[nodiscard]] virtual RuntimeValues::AggregateInfoPtr aggregate(const core::CoreDefinitionLink& link) const = 0;
    // The number of declared parameters of the constructor `link` names.
    [[nodiscard]] virtual std::int32_t parameterCount(const core::CoreDefinitionLink& link) const = 0;
    // Whether `link` names a constructor: a call of one on an existing object
    // (a parent's constructor) passes construction arguments.
    [[nodiscard]] virtual bool isConstructor(const core::CoreDefinitionLink& link) const = 0;
    // The simple name of the type `link` names (an enum's, for its values).
    [[nodiscard]] virtual std::string typeName(const core::CoreDefinitionLink& link) const = 0;
};

// Builds the node tree of one callable from its core IR: local i lives in
// frame slot i with the slot kind its type fixes; the root binds the
// receiver, the captures, the parameters and the reified type arguments in
// that order. Forms without a node kind of their own are lowered: an object
// copy is a `Let` over a hidden slot after the locals; a dereference or a
// reference assignment through the address of a local or a field is that
// local's or field's read or write. References with a run-time value (an
// address kept or passed on) are refused with "runtime node kind is not
// supported yet: " and the kind's name. Loops over built-in
// containers bind their iterator intrinsic and ITERATOR_HAS_NEXT and
// ITERATOR_NEXT from the registry; virtual calls, interface calls and loops
// through the Iterable protocol dispatch by slot.
class TreeBuilder {
public:
    TreeBuilder(const TreeBuilderServices& services, core::DefinitionOccurrenceId occurrence,
                const core::CoreDefinition::Callable& callable);

    [[nodiscard]] std::shared_ptr<const FunctionRootNode> root(
        std::string name, std::string packageName, std::optional<source::SourceSpan> sourceSection,
        std::optional<core::CoreConstructorParameters> constructor) const;

    // The slot kind a local of `type` is stored as.
    [[nodiscard]] static SlotKind slotKind(const core::CoreType& type);

private:
    const TreeBuilderServices& services_;
    const core::DefinitionOccurrenceId occurrence_;
    const core::CoreDefinition::Callable& callable_;
};

}  // namespace vesk::truffle
