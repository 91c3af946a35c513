#pragma once

#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/core_type.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class AnnotationRuntime;
}

// What a state transaction does with the retained values it was given as
// roots: before taking them, it refuses to go on while an active iterator
// still yields elements of a type whose shape is changing; at commit it
// rebuilds every value reachable from them for the type it is retained as
// (objects prepared for the layouts in force, containers, pairs and enum
// payloads rebuilt with the new element types) and checks each result
// against that type. Everything goes through the transaction, so a failure
// rolls it all back.
namespace vesk::truffle::StateTransform {

// Walks the values reachable from `roots` once each: the StateMigrationPending
// "State update awaits an active iterator with an evolving element contract"
// when an active iterator's element type uses the type of a value object
// whose shape changes for its layout in force.
void checkRoots(const RuntimeStateTransaction& transaction, std::span<const RuntimeValues::Value> roots);

// Whether `type` names one of `constructors` anywhere in its arguments,
// reference target, parameter or return types.
[[nodiscard]] bool typeUses(const core::CoreType& type, std::span<const core::CoreTypeConstructorPtr> constructors);
// The type a rebuilt container of `old` takes for `target`: the target made
// non-null when it has the old type's constructor, else the old type made
// non-null; an old type that is not declared stays.
[[nodiscard]] core::CoreTypePtr containerType(const core::CoreTypePtr& old, const core::CoreTypePtr& target);
// Argument `index` of a declared type; the dynamic type for any other type
// (or a missing argument).
[[nodiscard]] core::CoreTypePtr containerArgument(const core::CoreType& type, std::size_t index);
// The declared type with nullability NON_NULL (itself when it has it).
[[nodiscard]] core::CoreTypePtr instanceType(const core::CoreTypePtr& declared);

// One commit's transformation of a transaction's roots. A value reached twice
// (shared, or through a cycle) is transformed once; the memo keeps both the
// value and its result alive while the walk runs.
class Transform {
public:
    explicit Transform(RuntimeStateTransaction& transaction);

    // A root keeps its identity: it is what the run holds, and the commit
    // has nowhere else to put a result. Its nested values are transformed
    // as any other.
    void root(const RuntimeValues::Value& root);
    // The value to retain in place of `value` where `target` is expected.
    [[nodiscard]] RuntimeValues::Value value(const RuntimeValues::Value& value, const core::CoreTypePtr& target);
    // The StateMigrationPending "State update cannot bind retained value to
    // target type: " + the target's text unless `value` fits `target`.
    void validateType(const core::CoreTypePtr& target, const RuntimeValues::Value& value) const;

private:
    using Value = RuntimeValues::Value;

    struct Kinds;  // the walk over value kinds that `transformed` dispatches with

    [[nodiscard]] const Value* memoized(const Value& value) const;
    void memoize(const Value& value, const Value& result);
    [[nodiscard]] Value transformed(const Value& value, const core::CoreTypePtr& target);
    [[nodiscard]] Value object(const Value& value, const core::CoreTypePtr& target, bool inPlace);
    [[nodiscard]] Value enumeration(const Value& value);
    [[nodiscard]] Value sequence(const Value& value, const core::CoreTypePtr& target);
    [[nodiscard]] Value dequeBacked(const Value& value, const core::CoreTypePtr& target);
    [[nodiscard]] Value set(const Value& value, const core::CoreTypePtr& target);
    [[nodiscard]] Value map(const Value& value, const core::CoreTypePtr& target);
    [[nodiscard]] Value pair(const Value& value, const core::CoreTypePtr& target);

    RuntimeStateTransaction& transaction_;
    // The program the run executes (its type relations, its enums): the
    // version whose layouts are in force, else the one the run started
    // with, which `started_` keeps. Null without a run.
    std::shared_ptr<const execution::AnnotationRuntime> started_;
    const execution::AnnotationRuntime* program_;
    std::unordered_map<const void*, std::pair<Value, Value>> memo_;  // heap value → (value, result)
};

}  // namespace vesk::truffle::StateTransform
