/*
 * Runs the tree nodes that make, read and match values. Each node evaluates its children against
 * the Frame it is given and returns a Value, appends to a collector, or answers a pattern test
 * that may also write locals. Types arrive as ordinary values from child nodes and are unwrapped
 * through TypeValues. The nodes keep their children fixed after construction and are shared
 * between runs, so what they remember, the answers in Binding and the owner types in Construct,
 * sits in atomics or in a cache built on them.
 */
#include "truffle/nodes/value_nodes.hpp"

#include <algorithm>
#include <bit>
#include <iterator>

#include "base/failure.hpp"
#include "execution/execution_state.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/construction_arguments.hpp"
#include "truffle/nodes/control_flow.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/operator_nodes.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/nodes/value_copy.hpp"
#include "truffle/nodes/value_stack.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {

using RuntimeValues::Value;

namespace {

// Evaluates the nodes in list order. With `copied`, each result goes to the hand-over form of
// copyValue, since it is a temporary that the node has already given up.
std::vector<Value> evaluateAll(const std::vector<ExpressionPtr>& nodes, Frame& frame, bool copied) {
    std::vector<Value> values;
    values.reserve(nodes.size());
    for (const ExpressionPtr& node : nodes) {
        values.push_back(copied ? copyValue(node->execute(frame)) : node->execute(frame));
    }
    return values;
}

}  // namespace

PatternNodes::Binding::Binding(FrameBinding binding, ExpressionPtr runtimeType, const core::CoreTypeRelations& relations)
    : binding_(binding),
      runtimeType_(adopt(base::requirePresent(std::move(runtimeType), "runtimeType"))),
      relations_(relations),
      fixedType_([this] {
          // Reads runtimeType_, so that member must stay declared before fixedType_: members are
          // initialized in declaration order.
          const auto* descriptor = dynamic_cast<const ExpressionNodes::TypeDescriptor*>(runtimeType_.get());
          return descriptor != nullptr && descriptor->fixed();
      }()) {}

bool PatternNodes::Binding::assignable(const core::CoreType& expected, const RuntimeValues::RuntimeType& actual) const {
    // The answers are keyed by the actual type alone. When the expected type can change between
    // runs, a remembered answer could belong to another expected type, so none is used.
    if (!fixedType_) {
        return relations_.isAssignable(expected.shared_from_this(), actual.shared());
    }
    // An address and its answer share one word, so relaxed loads cannot see one without the other.
    // For a type at 0x1000 that matched, the slot holds 0x1001: masking the lowest bit gives
    // 0x1000 back, and the bit itself gives true. This needs type addresses to be even. An unused
    // slot holds 0 and equals no type's address.
    const auto address = std::bit_cast<std::uintptr_t>(&actual.type());
    for (const std::atomic<std::uintptr_t>& answer : answers_) {
        const std::uintptr_t known = answer.load(std::memory_order_relaxed);
        if ((known & ~std::uintptr_t{1}) == address) {
            return (known & 1) != 0;
        }
    }
    const bool matched = relations_.isAssignable(expected.shared_from_this(), actual.shared());
    // Slots are reused in turn: the fifth miss draws 4, and 4 % 4 = 0 replaces the first answer.
    // Threads that miss on the same type together may fill two slots, but with the same answer.
    const std::uint32_t slot = nextAnswer_.fetch_add(1, std::memory_order_relaxed) % answers_.size();
    answers_[slot].store(address | (matched ? 1 : 0), std::memory_order_relaxed);
    return matched;
}

bool PatternNodes::Binding::matches(const Value& value, Frame& frame) const {
    const core::CoreType& expected = TypeValues::require(runtimeType_->execute(frame));
    bool matched = false;
    // A null has no run-time type to test, so nullability alone decides. An empty value matches
    // nothing, not even a nullable type.
    if (value.isNull()) {
        matched = expected.isNullable();
    } else if (!value.isEmpty()) {
        matched = assignable(expected, RuntimeValues::runtimeType(value));
    }
    // The local is written after the test succeeds, so a failed match leaves its former content in
    // place.
    if (matched) {
        binding_.writeCopy(frame, value);
    }
    return matched;
}

PatternNodes::Variant::Variant(std::u16string variantKey, std::vector<PatternPtr> arguments)
    : variantKey_(std::move(variantKey)), arguments_(adoptAll(std::move(arguments))) {
    base::requireElementsPresent(arguments_);
}

bool PatternNodes::Variant::matches(const Value& value, Frame& frame) const {
    if (value.kind() != RuntimeValues::ValueKind::Enum) {
        return false;
    }
    const auto& enumValue = value.as<RuntimeValues::EnumValue>();
    // Equal sizes are checked before the loop so that each index is valid on both sides; a variant
    // with two payload values never matches a pattern with one argument.
    if (enumValue.variantKey() != variantKey_ || enumValue.payload().size() != arguments_.size()) {
        return false;
    }
    for (std::size_t index = 0; index < arguments_.size(); ++index) {
        // Stops at the first mismatch, but bindings in earlier arguments have then already written
        // their locals. Those locals mean something only when the whole pattern returns true.
        if (!arguments_[index]->matches(enumValue.field(static_cast<std::int32_t>(index)), frame)) {
            return false;
        }
    }
    return true;
}

bool PatternNodes::Literal::matches(const Value& value, Frame&) const { return RuntimeValues::equal(expected_, value); }

CollectionElementNodes::Value::Value(ExpressionPtr expression)
    : expression_(adopt(base::requirePresent(std::move(expression), "expression"))) {}

void CollectionElementNodes::Value::collect(Frame& frame, std::vector<RuntimeValues::Value>& collector) const {
    collector.push_back(copyValue(expression_->execute(frame)));
}

CollectionElementNodes::Conditional::Conditional(ExpressionPtr condition, CollectionElementPtr thenElement,
                                                 CollectionElementPtr elseElement)
    : condition_(adopt(base::requirePresent(std::move(condition), "condition"))),
      thenElement_(adopt(base::requirePresent(std::move(thenElement), "thenElement"))),
      elseElement_(adopt(std::move(elseElement))) {}

void CollectionElementNodes::Conditional::collect(Frame& frame, std::vector<RuntimeValues::Value>& collector) const {
    // Just the chosen branch is evaluated. A false condition without an else element appends
    // nothing, so the collection comes out shorter.
    if (condition_->executeCondition(frame)) {
        thenElement_->collect(frame, collector);
    } else if (elseElement_ != nullptr) {
        elseElement_->collect(frame, collector);
    }
}

namespace ExpressionNodes {

bool ReadLocal::executeCondition(Frame& frame) const { return requireBoolean(binding_.read(frame)); }

Literal::Literal(NodePosition position, Value value) : ExpressionNode(std::move(position)), value_(std::move(value)) {
    // An empty Value means that no value is there, which is not the same as the guest null; a null
    // constant is allowed.
    if (value_.isEmpty()) {
        throw base::MissingValueError("value");
    }
}

Let::Let(NodePosition position, FrameBinding binding, ExpressionPtr initializer, ExpressionPtr body)
    : ExpressionNode(std::move(position)),
      binding_(binding),
      initializer_(adopt(base::requirePresent(std::move(initializer), "initializer"))),
      body_(adopt(base::requirePresent(std::move(body), "body"))) {}

Value Let::execute(Frame& frame) const {
    // The initializer finishes before the slot is written, so if it throws, the local keeps what
    // it held.
    binding_.writeCopy(frame, initializer_->execute(frame));
    return body_->execute(frame);
}

// receiverOperand_ is built from the node receiver_ owns, so receiver_ must stay declared before
// it.
ReadField::ReadField(NodePosition position, bool nullSafe, ExpressionPtr receiver, RuntimeValues::FieldKey field,
                     std::size_t fieldIndex)
    : ExpressionNode(std::move(position)),
      nullSafe_(nullSafe),
      receiver_(adopt(base::requirePresent(std::move(receiver), "receiver"))),
      receiverOperand_(*receiver_),
      field_(std::move(field)),
      fieldIndex_(fieldIndex) {}

Value ReadField::execute(Frame& frame) const {
    // Declared out here because `receiver` may refer to it and is used until the method returns.
    Value scratch;
    const Value& receiver = receiverOperand_.evaluate(frame, scratch);
    const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(receiver);
    if (object == nullptr) {
        internalFailure("field receiver is not a guest object");
    }
    execution::ExecutionState& state = frame.state();
    // The short path goes straight to the field's cell in this run's state. A null cell pointer
    // also falls through to the full read below.
    if (const RuntimeObjectState::Cell* cell = object->directCell(field_, state, fieldIndex_)) [[likely]] {
        RuntimeObjectState::CellValue seen = cell->stored();
        // An absent or empty cell fails on the full path below.
        if (seen.present() && !seen.value().isEmpty()) [[likely]] {
            Value value = std::move(seen).value();
            // Without the copy, the caller would share the nested heap value with the value
            // object's own field. Plain values and fields of other objects are returned as they
            // are.
            if (value.isHeap() && object->isValueObject()) {
                return RuntimeValues::copyHeap(value);
            }
            return value;
        }
    }
    Value value = object->readField(field_, object->info(state), fieldIndex_);
    if (value.isEmpty()) {
        throwHostFailure(HostFailureKind::IllegalState, "field has not been initialized", state, this);
    }
    if (value.isHeap() && object->isValueObject()) {
        return RuntimeValues::copyHeap(value);
    }
    return value;
}

Construct::Construct(NodePosition position, std::int32_t parameterCount, RuntimeValues::AggregateInfoPtr aggregateInfo,
                     CallTargetHandlePtr initializer, ExpressionPtr type, std::vector<ExpressionPtr> fields,
                     std::vector<std::int32_t> fieldIndices)
    : ExpressionNode(std::move(position)),
      parameterCount_(parameterCount),
      aggregateInfo_(base::requirePresent(std::move(aggregateInfo), "aggregateInfo")),
      initializer_(base::requirePresent(std::move(initializer), "initializer")),
      type_(adopt(base::requirePresent(std::move(type), "type"))),
      fields_(adoptAll(std::move(fields))),
      fieldIndices_(std::move(fieldIndices)) {
    // The two lists are read in parallel, so a length mismatch is refused when the tree is built
    // instead of on a later run.
    if (fields_.size() != fieldIndices_.size()) {
        throw base::ArgumentError("fields and field indices differ in length");
    }
}

Value Construct::execute(Frame& frame) const {
    // The type value carries its interned run-time type: nothing is interned per construction.
    const Value object =
        RuntimeValues::ObjectValue::make(aggregateInfo_, TypeValues::requireRuntimeType(type_->execute(frame)));
    // The owner's type arguments: those of the object's current type.
    const RuntimeValues::RuntimeType current = object.as<RuntimeValues::ObjectValue>().type();
    // Must outlive the call below: after a miss, `ownerTypes` points at this vector.
    std::vector<Value> made;
    // The template list is empty because the values follow from the type alone, which makes the
    // type the whole key.
    const std::vector<Value>* ownerTypes = ownerTypes_.find(current, {});
    if (ownerTypes == nullptr) [[unlikely]] {
        static const std::vector<core::CoreTypePtr> none;
        // A type that is not a declared one has no arguments. `none` is static so that the
        // reference can bind to it without copying a vector.
        const std::vector<core::CoreTypePtr>& arguments =
            current->is<core::CoreType::Declared>() ? current->as<core::CoreType::Declared>().arguments() : none;
        made.reserve(arguments.size());
        std::ranges::transform(arguments, std::back_inserter(made),
                               [](const core::CoreTypePtr& argument) { return TypeValues::of(argument); });
        // Passes a copy, so `made` stays usable whether or not the cache keeps it. The cache holds
        // four entries: a fifth type met at this site has its values made again on each run.
        ownerTypes_.add(current, {}, made);
        ownerTypes = &made;
    }
    execution::ExecutionState& state = frame.state();
    // Evaluated after the object exists but before the initializer starts, so a failing argument
    // means that the initializer never runs.
    const ConstructionArguments construction =
        ConstructionArguments::evaluate(parameterCount_, fields_, fieldIndices_, *ownerTypes, frame);
    // The object is the call's one argument. The construction arguments are passed by address and
    // stay alive on this stack until the call returns.
    static_cast<void>(initializer_->target().call(CallArguments{&state, {&object, 1}, &construction, this}));
    return object;
}

// Answers from the ConstructionArguments of the current activation, the kind that Construct hands
// to an initializer.
Value ParameterProvided::execute(Frame& frame) const {
    return Value::ofBoolean(ConstructionArguments::from(frame).isProvided(parameter_));
}

// constant_ is computed from template_ and bindings_ after both have been moved into place, so it
// must stay declared after them.
TypeDescriptor::TypeDescriptor(NodePosition position, core::CoreTypePtr typeTemplate,
                               std::vector<std::int32_t> parameterIndices, std::vector<FrameBinding> bindings)
    : ExpressionNode(std::move(position)),
      template_(base::requirePresent(std::move(typeTemplate), "template")),
      parameterIndices_(std::move(parameterIndices)),
      bindings_(std::move(bindings)),
      constant_(bindings_.empty() ? TypeValues::of(template_) : Value()) {
    if (parameterIndices_.size() != bindings_.size()) {
        throw base::ArgumentError("type descriptor bindings do not match their parameters");
    }
}

Value TypeDescriptor::execute(Frame& frame) const {
    // Without bindings the value made in the constructor is reused, so no substitution or text
    // conversion happens per run.
    if (bindings_.empty()) {
        return constant_;
    }
    std::vector<core::CoreTypePtr> types;
    types.reserve(bindings_.size());
    for (const FrameBinding& binding : bindings_) {
        types.push_back(TypeValues::require(binding.read(frame)).shared_from_this());
    }
    // Maps a parameter index to the type read at the same position. With parameterIndices_ {3, 5},
    // index 5 is found at i = 1 and gives types[1]; an index not listed is an internal failure.
    return TypeValues::of(template_->substitute([&](std::int32_t index) -> core::CoreTypePtr {
        for (std::size_t i = 0; i < parameterIndices_.size(); ++i) {
            if (parameterIndices_[i] == index) {
                return types[i];
            }
        }
        internalFailure("type parameter substitution");
    }));
}

Switch::Switch(NodePosition position, ExpressionPtr value, std::vector<PatternPtr> patterns,
               std::vector<StatementPtr> bodies)
    : ExpressionNode(std::move(position)),
      value_(adopt(base::requirePresent(std::move(value), "value"))),
      patterns_(adoptAll(std::move(patterns))),
      bodies_(adoptAll(std::move(bodies))) {
    if (patterns_.size() != bodies_.size()) {
        throw base::ArgumentError("switch cases and bodies differ in number");
    }
}

Value Switch::execute(Frame& frame) const {
    // Evaluated once, before the first pattern. Patterns are then tried in order, and those after
    // the first match are not run.
    const Value value = value_->execute(frame);
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        if (!patterns_[i]->matches(value, frame)) {
            continue;
        }
        const Completion completion = bodies_[i]->executeVoid(frame);
        switch (completion) {
            case Completion::Normal:
                return Value();
            case Completion::Yield:
                // The yielding statement left its value in the frame's pending slot; it is moved
                // out here.
                return std::move(frame.pending());
            case Completion::Break:
            case Completion::Return:
                // An expression can return only a Value, so these completions travel as a thrown
                // signal. The pending slot is not touched, which leaves its content for whoever
                // catches the signal.
                throw ControlFlowSignal{completion};
        }
    }
    internalFailure("verified switch has no matching case");
}

Closure::Closure(NodePosition position, CallTargetHandlePtr target, core::DefinitionOccurrenceId declaration,
                 std::shared_ptr<const execution::AnnotationRuntime> annotations, Children children)
    : ExpressionNode(std::move(position)),
      target_(base::requirePresent(std::move(target), "target")),
      declaration_(declaration),
      annotations_(base::requirePresent(std::move(annotations), "annotations")),
      receiver_(adopt(std::move(children.receiver))),
      captures_(adoptAll(std::move(children.captures))),
      reifiedArguments_(adoptAll(std::move(children.reifiedArguments))),
      receiverTypeArguments_(adoptAll(std::move(children.receiverTypeArguments))),
      functionType_(adopt(base::requirePresent(std::move(children.functionType), "functionType"))) {}

Value Closure::execute(Frame& frame) const {
    // Evaluated into locals to fix the order. Parts lists the receiver before the captures, and
    // braced initializers run in the order written, so evaluating inside it would run the receiver
    // first.
    std::vector<Value> captures = evaluateAll(captures_, frame, true);
    std::vector<Value> reified = evaluateAll(reifiedArguments_, frame, false);
    // An empty Value marks a closure without a receiver.
    Value receiver = receiver_ != nullptr ? receiver_->execute(frame) : Value();
    std::vector<Value> receiverTypes = evaluateAll(receiverTypeArguments_, frame, false);
    const core::CoreType& functionType = TypeValues::require(functionType_->execute(frame));
    return RuntimeValues::ClosureValue::make(RuntimeValues::ClosureValue::Parts{
        .target = target_->shared(),
        .sourceDeclaration = declaration_,
        .receiver = std::move(receiver),
        .captures = std::move(captures),
        .receiverTypeArguments = std::move(receiverTypes),
        .reifiedArguments = std::move(reified),
        .functionType = functionType.shared_from_this(),
        .annotations = annotations_,
        .unbound = false,
    });
}

CollectionLiteral::CollectionLiteral(NodePosition position, abi::IntrinsicId materializer,
                                     std::vector<CollectionElementPtr> elements, ExpressionPtr type)
    : ExpressionNode(std::move(position)),
      materializer_(materializer),
      elements_(adoptAll(std::move(elements))),
      type_(adopt(base::requirePresent(std::move(type), "type"))) {}

EnumConstruct::EnumConstruct(NodePosition position, core::DefinitionId definition, std::u16string enumName,
                             std::u16string variantKey, ExpressionPtr type, CallArgumentNodes fields)
    : ExpressionNode(std::move(position)),
      definition_(definition),
      enumName_(std::move(enumName)),
      variantKey_(std::move(variantKey)),
      type_(adopt(base::requirePresent(std::move(type), "type"))),
      fields_(std::move(fields).adopted([this](auto nodes) { return adoptAll(std::move(nodes)); })) {}

Value EnumConstruct::execute(Frame& frame) const {
    const core::CoreType& type = TypeValues::require(type_->execute(frame));
    // Created at full size, not just reserved, because evaluate writes through the raw pointer
    // into elements that must already exist.
    std::vector<Value> evaluated(fields_.size());
    fields_.evaluate(frame, evaluated.data());
    RuntimeValues::ValueArray payload(std::move(evaluated));
    return RuntimeValues::EnumValue::ofCopies(definition_, type.shared_from_this(), enumName_, variantKey_,
                                              std::move(payload), frame.state().annotationExecutionPointer());
}

Value CollectionLiteral::execute(Frame& frame) const {
    std::vector<Value> collected;
    // Only a first estimate: an element may add no value or several, and the vector grows as
    // needed.
    collected.reserve(elements_.size());
    for (const CollectionElementPtr& element : elements_) {
        element->collect(frame, collected);
    }
    // Evaluated after the elements, unlike in EnumConstruct, where the type comes first.
    const core::CoreType& type = TypeValues::require(type_->execute(frame));
    const RuntimeValues::RuntimeType runtimeType = RuntimeValues::RuntimeType::of(type.shared_from_this());
    // The materializer is examined only here, so an unsupported one fails when the literal runs,
    // after its elements have been evaluated, and not when the node is built.
    switch (materializer_) {
        case abi::IntrinsicId::ARRAY_CONSTRUCT:
            return RuntimeValues::ArrayValue::make(runtimeType, std::move(collected));
        case abi::IntrinsicId::LIST_CONSTRUCT:
            return RuntimeValues::ListValue::make(runtimeType, std::move(collected));
        default:
            internalFailure("unsupported collection literal materializer");
    }
}

}  // namespace ExpressionNodes
}  // namespace vesk::truffle
