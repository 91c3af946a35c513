#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abi/intrinsic_id.hpp"
#include "core/core_type.hpp"
#include "core/relations/type_relations.hpp"
#include "truffle/nodes/call_nodes.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/operand.hpp"
#include "truffle/nodes/type_argument_cache.hpp"
#include "truffle/nodes/value_copy.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/values/runtime_type.hpp"

namespace vesk::truffle {

// Decides whether a value matches one case of a switch, binding locals while
// it matches.
class PatternNode : public Node {
public:
    [[nodiscard]] virtual bool matches(const RuntimeValues::Value& value, Frame& frame) const = 0;
};

using PatternPtr = NodePtr<PatternNode>;

// One element of a collection literal: adds no value, one value, or a value
// per loop pass to the collection under construction.
class CollectionElementNode : public Node {
public:
    virtual void collect(Frame& frame, std::vector<RuntimeValues::Value>& collector) const = 0;
};

using CollectionElementPtr = NodePtr<CollectionElementNode>;

namespace PatternNodes {

// Matches a value whose run-time type is assignable to the expected type (the
// guest null when that type is nullable) and binds a copy of it.
class Binding final : public PatternNode {
public:
    Binding(FrameBinding binding, ExpressionPtr runtimeType, const core::CoreTypeRelations& relations);
    [[nodiscard]] bool matches(const RuntimeValues::Value& value, Frame& frame) const override;

private:
    // Whether a value of the run-time type `actual` is of the expected type.
    [[nodiscard]] bool assignable(const core::CoreType& expected, const RuntimeValues::RuntimeType& actual) const;

    const FrameBinding binding_;
    const ExpressionPtr runtimeType_;
    const core::CoreTypeRelations& relations_;
    // With an expected type fixed when the tree is built, the answers for the
    // run-time types met last, each an interned type's address (one type's
    // for the program's life) with the answer in its lowest bit: a test
    // against an interface walks and substitutes the supertypes, microseconds
    // a value in a widget tree's describing.
    const bool fixedType_;
    mutable std::array<std::atomic<std::uintptr_t>, 4> answers_{};
    mutable std::atomic<std::uint32_t> nextAnswer_{0};
};

class Wildcard final : public PatternNode {
public:
    [[nodiscard]] bool matches(const RuntimeValues::Value&, Frame&) const override { return true; }
};

// Matches an enum value of the variant `variantKey` whose payload values
// match `arguments`, one pattern per value, in order (a copy of each value is
// matched). The enum's declaration and type are not compared.
class Variant final : public PatternNode {
public:
    Variant(std::u16string variantKey, std::vector<PatternPtr> arguments);
    [[nodiscard]] bool matches(const RuntimeValues::Value& value, Frame& frame) const override;

private:
    const std::u16string variantKey_;
    const std::vector<PatternPtr> arguments_;
};

// Matches a value structurally equal to `expected`.
class Literal final : public PatternNode {
public:
    explicit Literal(RuntimeValues::Value expected) : expected_(std::move(expected)) {}
    [[nodiscard]] bool matches(const RuntimeValues::Value& value, Frame& frame) const override;

private:
    const RuntimeValues::Value expected_;
};

}  // namespace PatternNodes

namespace CollectionElementNodes {

// Adds a copy of the expression's value.
class Value final : public CollectionElementNode {
public:
    explicit Value(ExpressionPtr expression);
    void collect(Frame& frame, std::vector<RuntimeValues::Value>& collector) const override;

private:
    const ExpressionPtr expression_;
};

// Lets `thenElement` collect when the condition holds, else `elseElement`
// when present.
class Conditional final : public CollectionElementNode {
public:
    Conditional(ExpressionPtr condition, CollectionElementPtr thenElement, CollectionElementPtr elseElement);
    void collect(Frame& frame, std::vector<RuntimeValues::Value>& collector) const override;

private:
    const ExpressionPtr condition_;
    const CollectionElementPtr thenElement_;
    const CollectionElementPtr elseElement_;
};

}  // namespace CollectionElementNodes

namespace ExpressionNodes {

// The same immutable constant every time.
class Literal final : public ExpressionNode {
public:
    Literal(NodePosition position, RuntimeValues::Value value);
    [[nodiscard]] const RuntimeValues::Value& value() const noexcept { return value_; }
    [[nodiscard]] RuntimeValues::Value execute(Frame&) const override { return value_; }

private:
    const RuntimeValues::Value value_;
};

class NullLiteral final : public ExpressionNode {
public:
    explicit NullLiteral(NodePosition position) : ExpressionNode(std::move(position)) {}
    [[nodiscard]] RuntimeValues::Value execute(Frame&) const override { return RuntimeValues::Value::null(); }
};

// The local's value, not copied.
class ReadLocal final : public ExpressionNode {
public:
    ReadLocal(NodePosition position, FrameBinding binding)
        : ExpressionNode(std::move(position)), binding_(binding) {}
    [[nodiscard]] const FrameBinding& binding() const noexcept { return binding_; }
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override { return binding_.readBoxed(frame); }
    // The slot's Boolean read in place, without a value handed back.
    [[nodiscard]] bool executeCondition(Frame& frame) const override;

private:
    const FrameBinding binding_;
};

// The one read of a parameter the body makes, outside every loop
// (`LocalUses::readOnce`): the parameter is dead after it, so its value is
// handed over and the slot left empty. A store or a construction that takes
// the value then keeps it as it is when the parameter held the only
// reference, instead of copying a nested value object deep at every level.
class TakeLocal final : public ExpressionNode {
public:
    TakeLocal(NodePosition position, FrameBinding binding)
        : ExpressionNode(std::move(position)), binding_(binding) {}
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override { return binding_.take(frame); }

private:
    const FrameBinding binding_;
};

// Writes a copy of the initializer to the local, then evaluates the body.
class Let final : public ExpressionNode {
public:
    Let(NodePosition position, FrameBinding binding, ExpressionPtr initializer, ExpressionPtr body);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    const FrameBinding binding_;
    const ExpressionPtr initializer_;
    const ExpressionPtr body_;
};

// Reads one field of a guest object (through its layout check); a value
// object's field is read as a copy. A field never given a value raises the
// value factory's thrown failure "field has not been initialized".
// `fieldIndex` is the field's index in its declaring type's layout, where
// every layout that inherits the field has it too. `nullSafe` is carried,
// not consulted.
class ReadField final : public ExpressionNode {
public:
    ReadField(NodePosition position, bool nullSafe, ExpressionPtr receiver, RuntimeValues::FieldKey field,
              std::size_t fieldIndex);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

    [[nodiscard]] bool nullSafe() const noexcept { return nullSafe_; }
    [[nodiscard]] const ExpressionNode& receiver() const noexcept { return *receiver_; }
    [[nodiscard]] const RuntimeValues::FieldKey& field() const noexcept { return field_; }
    [[nodiscard]] std::size_t fieldIndex() const noexcept { return fieldIndex_; }

private:
    const bool nullSafe_;
    const ExpressionPtr receiver_;
    const Operand receiverOperand_;
    const RuntimeValues::FieldKey field_;
    const std::size_t fieldIndex_;
};

// Makes a guest object of the layout and the evaluated type (every field
// present and empty), evaluates the construction arguments with the type's
// arguments as the owner's, and runs the type's initializer on the object;
// the result is the object, whatever the initializer returns.
class Construct final : public ExpressionNode {
public:
    // "fields and field indices differ in length" when they do.
    Construct(NodePosition position, std::int32_t parameterCount, RuntimeValues::AggregateInfoPtr aggregateInfo,
              CallTargetHandlePtr initializer, ExpressionPtr type, std::vector<ExpressionPtr> fields,
              std::vector<std::int32_t> fieldIndices);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

    [[nodiscard]] const RuntimeValues::AggregateInfoPtr& aggregateInfo() const noexcept { return aggregateInfo_; }

private:
    const std::int32_t parameterCount_;
    const RuntimeValues::AggregateInfoPtr aggregateInfo_;
    const CallTargetHandlePtr initializer_;
    const ExpressionPtr type_;
    const std::vector<ExpressionPtr> fields_;
    const std::vector<std::int32_t> fieldIndices_;
    // The owner's type arguments per object type, made once each.
    mutable TypeArgumentCache ownerTypes_;
};

// Whether the constructor's caller supplied parameter `parameter`.
class ParameterProvided final : public ExpressionNode {
public:
    ParameterProvided(NodePosition position, std::int32_t parameter)
        : ExpressionNode(std::move(position)), parameter_(parameter) {}
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    const std::int32_t parameter_;
};

// The run-time type of a written type, with the type parameters in scope
// replaced by the types the activation received (read through `bindings`).
class TypeDescriptor final : public ExpressionNode {
public:
    // `parameterIndices` and `bindings` have the same length ("type descriptor
    // bindings do not match their parameters").
    TypeDescriptor(NodePosition position, core::CoreTypePtr typeTemplate, std::vector<std::int32_t> parameterIndices,
                   std::vector<FrameBinding> bindings);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;
    // Whether every run gives the same type (no type parameter in it).
    [[nodiscard]] bool fixed() const noexcept { return bindings_.empty(); }

private:
    const core::CoreTypePtr template_;
    const std::vector<std::int32_t> parameterIndices_;
    const std::vector<FrameBinding> bindings_;
    const RuntimeValues::Value constant_;  // the template's value when there are no bindings
};

// Runs the body of the first matching case; a `yield` in it is the switch's
// value, a body that ends without one gives no value. A `break` or `return`
// in a case body leaves the switch as a control-flow signal.
class Switch final : public ExpressionNode {
public:
    // One body per pattern ("switch cases and bodies differ in number").
    Switch(NodePosition position, ExpressionPtr value, std::vector<PatternPtr> patterns,
           std::vector<StatementPtr> bodies);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    const ExpressionPtr value_;
    const std::vector<PatternPtr> patterns_;
    const std::vector<StatementPtr> bodies_;
};

// A new closure over `target`: captures (copied), reified arguments, the
// receiver (not copied), receiver type arguments and the function type, in
// that order.
class Closure final : public ExpressionNode {
public:
    struct Children {
        ExpressionPtr receiver;  // optional
        std::vector<ExpressionPtr> captures;
        std::vector<ExpressionPtr> reifiedArguments;
        std::vector<ExpressionPtr> receiverTypeArguments;
        ExpressionPtr functionType;  // required
    };

    // `annotations`: the annotation runtime of the program `declaration`
    // belongs to; every closure the node makes carries it.
    Closure(NodePosition position, CallTargetHandlePtr target, core::DefinitionOccurrenceId declaration,
            std::shared_ptr<const execution::AnnotationRuntime> annotations, Children children);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    const CallTargetHandlePtr target_;
    const core::DefinitionOccurrenceId declaration_;
    const std::shared_ptr<const execution::AnnotationRuntime> annotations_;
    const ExpressionPtr receiver_;
    const std::vector<ExpressionPtr> captures_;
    const std::vector<ExpressionPtr> reifiedArguments_;
    const std::vector<ExpressionPtr> receiverTypeArguments_;
    const ExpressionPtr functionType_;
};

// A new array or list of the collected elements.
// Makes an enum value: the type, then the payload values in the order
// written (copied, each at its declared position), with the run's annotation
// state.
class EnumConstruct final : public ExpressionNode {
public:
    EnumConstruct(NodePosition position, core::DefinitionId definition, std::u16string enumName,
                  std::u16string variantKey, ExpressionPtr type, CallArgumentNodes fields);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    const core::DefinitionId definition_;
    const std::u16string enumName_;
    const std::u16string variantKey_;
    const ExpressionPtr type_;
    const CallArgumentNodes fields_;
};

class CollectionLiteral final : public ExpressionNode {
public:
    CollectionLiteral(NodePosition position, abi::IntrinsicId materializer, std::vector<CollectionElementPtr> elements,
                      ExpressionPtr type);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    const abi::IntrinsicId materializer_;
    const std::vector<CollectionElementPtr> elements_;
    const ExpressionPtr type_;
};

}  // namespace ExpressionNodes
}  // namespace vesk::truffle
