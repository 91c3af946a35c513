/*
 * Supplies what is needed to run interpreter nodes without a front end: a run state over default
 * services, and a kit that builds node trees by hand. A tree is put together from the leaves up,
 * wrapped in a function root and run with callWith against the state held by a RunState. Nodes own
 * their children through unique pointers, so an expression or statement made by the kit can be
 * used in one place only. Recursive functions go through a call target handle, which is bound once
 * the root exists.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/content_hash.hpp"
#include "core/definition_id.hpp"
#include "core/relations/type_relations.hpp"
#include "execution/execution_state.hpp"
#include "truffle/nodes/call_nodes.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/operator_nodes.hpp"
#include "truffle/nodes/statement_nodes.hpp"
#include "truffle/nodes/value_nodes.hpp"
#include "truffle/values/string_value.hpp"

// Node trees built by hand, and a run state to execute them with, for the
// interpreter's tests and benchmarks.
namespace vesk::truffle::testing {

using RuntimeValues::Value;

// Supplies a plain AnnotationExecution for a new execution, and type relations built from an empty
// list.
class NoAnnotations final : public execution::AnnotationRuntime {
public:
    [[nodiscard]] std::shared_ptr<execution::AnnotationExecution> newExecution() const override {
        return std::make_shared<execution::AnnotationExecution>();
    }
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const override { return relations_; }

private:
    // Held as a member because typeRelations returns a reference, which stays valid as long as
    // this object lives.
    const core::CoreTypeRelations relations_{{}};
};

// Adds nothing of its own; the base class already has a body for every virtual function, or this
// could not be instantiated.
class PlainValueFactory final : public execution::GuestValueFactory {};

// One run state over a default context. The creating thread owns the run.
class RunState {
public:
    explicit RunState(execution::ExecutionSettings settings = {})
        : state_(execution::ExecutionState::create(execution::ExecutionContext::create(std::move(settings)),
                                                   annotations_, std::make_shared<PlainValueFactory>())) {}
    // The destructor closes the state, so a copy sharing it would close it a second time. Deleting
    // the copy operations also leaves the class without a move.
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;
    // Closes the state while the members are still alive, before annotations_ and the pointer are
    // destroyed.
    ~RunState() { state_->close(nullptr); }

    // The state comes back non-const even from a const RunState, since the constness covers the
    // pointer and not what it points to.
    [[nodiscard]] execution::ExecutionState& operator*() const noexcept { return *state_; }
    [[nodiscard]] execution::ExecutionState* get() const noexcept { return state_.get(); }

private:
    // Keep this above state_. Members are initialized in the order of declaration and the
    // constructor passes this one on to create the state; on destruction the order is reversed, so
    // it outlives this object's hold on the state.
    NoAnnotations annotations_;
    std::shared_ptr<execution::ExecutionState> state_;
};

// The seed fills the first byte and the others stay zero, so the same seed and member give the
// same id in every run. Members with one seed share a group.
inline core::DefinitionId definitionId(std::uint8_t seed, std::int32_t member = 0) {
    core::ContentHash::Bytes bytes{};
    bytes[0] = seed;
    return core::DefinitionId(core::DefinitionGroupId(core::ContentHash::of(bytes)), member);
}

// Makes the nodes of one definition, numbering them from 1 in creation
// order (node 0 is the definition itself).
class TreeKit {
public:
    explicit TreeKit(std::uint8_t seed = 1) : occurrence_(definitionId(seed), 0) {}

    [[nodiscard]] const core::DefinitionOccurrenceId& occurrence() const noexcept { return occurrence_; }
    // Takes a new index at every call. Arguments are evaluated before the kit method they are
    // passed to, so children get lower numbers than their parent. C++ leaves the order among
    // arguments of one call open, so a test should not count on the exact index of siblings.
    [[nodiscard]] NodePosition at() { return NodePosition(std::nullopt, occurrence_, nextIndex_++); }

    ExpressionPtr literal(Value value) {
        return std::make_unique<const ExpressionNodes::Literal>(at(), std::move(value));
    }
    ExpressionPtr integer(std::int32_t value) { return literal(Value::ofInteger(value)); }
    ExpressionPtr longValue(std::int64_t value) { return literal(Value::ofLong(value)); }
    ExpressionPtr text(const char* value) { return literal(RuntimeValues::StringValue::fromUtf8(value)); }
    ExpressionPtr boolean(bool value) { return literal(Value::ofBoolean(value)); }
    ExpressionPtr null() { return std::make_unique<const ExpressionNodes::NullLiteral>(at()); }
    ExpressionPtr read(FrameBinding binding) {
        return std::make_unique<const ExpressionNodes::ReadLocal>(at(), binding);
    }
    ExpressionPtr binary(ExpressionNodes::BinaryOperator op, ExpressionPtr left, ExpressionPtr right) {
        return ExpressionNodes::makeBinary(op, at(), std::move(left), std::move(right));
    }
    ExpressionPtr unary(ExpressionNodes::UnaryOperator op, ExpressionPtr operand) {
        return ExpressionNodes::makeUnary(op, at(), std::move(operand));
    }
    ExpressionPtr call(CallTargetHandlePtr target, std::vector<ExpressionPtr> arguments,
                       std::vector<std::int32_t> indices = {}) {
        // Without explicit indices the arguments are positional: three arguments get 0, 1 and 2.
        // With no arguments the list stays empty.
        if (indices.empty()) {
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                indices.push_back(static_cast<std::int32_t>(i));
            }
        }
        return std::make_unique<const ExpressionNodes::FunctionCall>(
            at(), std::move(target), ExpressionNodes::CallArgumentNodes(std::move(arguments), std::move(indices)),
            std::vector<ExpressionPtr>{});
    }
    ExpressionPtr intrinsic(IntrinsicOperationPtr operation, ExpressionPtr receiver,
                            std::vector<ExpressionPtr> arguments) {
        // Here the arguments are always positional; there is no way to pass other indices as in
        // call.
        std::vector<std::int32_t> indices;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            indices.push_back(static_cast<std::int32_t>(i));
        }
        return std::make_unique<const ExpressionNodes::Intrinsic>(
            at(), false, std::move(operation), std::move(receiver),
            ExpressionNodes::CallArgumentNodes(std::move(arguments), std::move(indices)), nullptr);
    }

    // The statements are moved into the vector one by one, from left to right, because unique
    // pointers can't be copied out of an initializer list. With no arguments the result is an
    // empty block, which fibonacci uses as its else branch.
    template <typename... Statements>
    StatementPtr block(Statements... statements) {
        std::vector<StatementPtr> list;
        (list.push_back(std::move(statements)), ...);
        return std::make_unique<const StatementNodes::Block>(at(), std::move(list));
    }
    StatementPtr evaluate(ExpressionPtr expression) {
        return std::make_unique<const StatementNodes::ExpressionStatement>(at(), std::move(expression));
    }
    StatementPtr ifElse(ExpressionPtr condition, StatementPtr thenBody, StatementPtr elseBody) {
        return std::make_unique<const StatementNodes::If>(at(), std::move(condition), std::move(thenBody),
                                                          std::move(elseBody));
    }
    // A while loop is the conditional for node around a repeating part that holds condition and
    // body. The position goes to the outer node, so the whole loop takes one index.
    StatementPtr whileLoop(ExpressionPtr condition, StatementPtr body) {
        return std::make_unique<const StatementNodes::ConditionalFor>(
            at(), std::make_unique<const StatementNodes::ConditionalRepeating>(std::move(condition), std::move(body)));
    }
    StatementPtr write(FrameBinding binding, ExpressionPtr value) {
        return std::make_unique<const StatementNodes::WriteLocal>(at(), binding, std::move(value));
    }
    // Without an argument the node gets a null expression, the form for a return that has no
    // value.
    StatementPtr returns(ExpressionPtr value = nullptr) {
        return std::make_unique<const StatementNodes::Return>(at(), std::move(value));
    }
    StatementPtr yields(ExpressionPtr value) {
        return std::make_unique<const StatementNodes::Yield>(at(), std::move(value));
    }
    StatementPtr breaks() { return std::make_unique<const StatementNodes::Break>(at()); }

    // A plain function root over `body`.
    std::shared_ptr<const FunctionRootNode> function(std::string name, std::vector<FrameBinding> parameters,
                                                     StatementPtr body, std::int32_t frameSize) {
        // The root carries the same occurrence as the positions of its nodes, so build the body
        // with the same kit. frameSize is a number of slots and not the highest index: a function
        // that uses slot 0 alone passes 1.
        return std::make_shared<const FunctionRootNode>(std::move(name), "test", std::move(parameters), std::nullopt,
                                                        occurrence_, std::nullopt, std::move(body), frameSize);
    }

private:
    core::DefinitionOccurrenceId occurrence_;
    std::int32_t nextIndex_ = 1;
};

inline FrameBinding objectSlot(std::int32_t slot) { return FrameBinding(slot, SlotKind::Object); }
inline FrameBinding intSlot(std::int32_t slot) { return FrameBinding(slot, SlotKind::Int); }
inline FrameBinding longSlot(std::int32_t slot) { return FrameBinding(slot, SlotKind::Long); }

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2) over Integer values, bound to `handle`.
inline std::shared_ptr<const FunctionRootNode> fibonacci(TreeKit& kit, const CallTargetHandlePtr& handle) {
    using ExpressionNodes::BinaryOperator;
    const FrameBinding n = intSlot(0);
    // Makes new nodes at each use, as the two calls can't share the read of n or the subtraction.
    // The vector is filled with push_back because its elements can be moved but not copied.
    auto recurse = [&](std::int32_t minus) {
        std::vector<ExpressionPtr> arguments;
        arguments.push_back(kit.binary(BinaryOperator::Subtract, kit.read(n), kit.integer(minus)));
        return kit.call(handle, std::move(arguments));
    };
    // For n below 2 the inner block returns n; otherwise the empty else lets control go on to the
    // sum.
    auto body = kit.block(kit.ifElse(kit.binary(BinaryOperator::Less, kit.read(n), kit.integer(2)),
                                     kit.block(kit.returns(kit.read(n))), kit.block()),
                          kit.returns(kit.binary(BinaryOperator::Add, recurse(1), recurse(2))));
    auto root = kit.function("fib", {n}, std::move(body), 1);
    // The call nodes already hold the handle, so binding it now closes the recursion. The tree
    // must not run before this.
    handle->bind(root);
    return root;
}

// Calls `target` with (state, arguments...).
inline Value callWith(const CallTarget& target, execution::ExecutionState& state, std::vector<Value> arguments) {
    // The vector is a parameter taken by value, so the arguments live until the call has returned.
    // The last field, the construction arguments, is null because this is a plain call.
    return target.call(CallArguments{&state, arguments, nullptr});
}

}  // namespace vesk::truffle::testing
