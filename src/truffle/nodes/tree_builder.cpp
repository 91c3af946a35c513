/*
 * Turns the core tree of one callable into the tree of runtime nodes that executes it.
 * TreeBuilder::root is the way in: it sets up a TreeBuild, whose expression, statement, pattern
 * and collection element methods recurse over the core nodes, switch on their kind and pass the
 * children they build to node constructors. Static types and operand shapes decide between
 * specialised nodes (Integer and Double arithmetic, element access, taken locals) and generic
 * ones. The methods share the callable's local table, the analysis of its local uses and a counter
 * of hidden slots; the counter grows while the body is built, so the frame size is read last.
 */
#include "truffle/nodes/tree_builder.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "core/expression.hpp"
#include "core/pattern.hpp"
#include "core/statement.hpp"
#include "truffle/nodes/call_nodes.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/element_store.hpp"
#include "truffle/nodes/field_update.hpp"
#include "truffle/nodes/indexed_read.hpp"
#include "truffle/nodes/integer_nodes.hpp"
#include "truffle/nodes/iteration.hpp"
#include "truffle/nodes/local_uses.hpp"
#include "truffle/nodes/method_dispatch.hpp"
#include "truffle/nodes/operator_nodes.hpp"
#include "truffle/nodes/statement_nodes.hpp"
#include "truffle/nodes/value_nodes.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/values/code_point_value.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {

using core::CoreExpression;
using core::CoreStatement;
using ExpressionNodes::BinaryOperator;
using RuntimeValues::Value;

namespace {

// Maps each core operator to the node operator of the same meaning. The switch has no default,
// which lets a compiler warn about an enumerator that is not handled; a value outside the
// enumeration reaches the internal failure below it.
BinaryOperator binaryOf(core::CoreBinaryOperator op) {
    switch (op) {
        case core::CoreBinaryOperator::ADD:
            return BinaryOperator::Add;
        case core::CoreBinaryOperator::STRING_CONCAT:
            return BinaryOperator::StringConcat;
        case core::CoreBinaryOperator::SUBTRACT:
            return BinaryOperator::Subtract;
        case core::CoreBinaryOperator::MULTIPLY:
            return BinaryOperator::Multiply;
        case core::CoreBinaryOperator::DIVIDE:
            return BinaryOperator::Divide;
        case core::CoreBinaryOperator::REMAINDER:
            return BinaryOperator::Remainder;
        case core::CoreBinaryOperator::LESS:
            return BinaryOperator::Less;
        case core::CoreBinaryOperator::LESS_EQUAL:
            return BinaryOperator::LessEqual;
        case core::CoreBinaryOperator::GREATER:
            return BinaryOperator::Greater;
        case core::CoreBinaryOperator::GREATER_EQUAL:
            return BinaryOperator::GreaterEqual;
        case core::CoreBinaryOperator::EQUAL:
            return BinaryOperator::Equal;
        case core::CoreBinaryOperator::NOT_EQUAL:
            return BinaryOperator::NotEqual;
        case core::CoreBinaryOperator::AND:
            return BinaryOperator::And;
        case core::CoreBinaryOperator::OR:
            return BinaryOperator::Or;
        case core::CoreBinaryOperator::COALESCE:
            return BinaryOperator::Coalesce;
    }
    internalFailure("unknown binary operator");
}

// Visits the variant with one generic lambda. The decay is needed because the lambda sees a const
// reference, and is_same_v against a plain type would then fail for each alternative.
Value literalValue(const core::CoreLiteralValue& literal) {
    return std::visit(
        [](const auto& value) -> Value {
            using T = std::decay_t<decltype(value)>;
            // The tests match exact types, so no numeric conversion can blur them: an int32 5
            // becomes an Integer and an int64 5 a Long, though both hold the same number.
            if constexpr (std::is_same_v<T, bool>) {
                return Value::ofBoolean(value);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                return Value::ofInteger(value);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return Value::ofLong(value);
            } else if constexpr (std::is_same_v<T, double>) {
                return Value::ofDouble(value);
            } else if constexpr (std::is_same_v<T, std::string>) {
                // Core strings are UTF-8 and are converted here, while the tree is built, so
                // running the literal repeats no conversion.
                return RuntimeValues::StringValue::fromUtf8(value);
            } else {
                // An alternative not named above lands here when it is visited, not when the code
                // is compiled, because the condition chain ends in a plain else.
                internalFailure("literal without a value");
            }
        },
        literal.value());
}

// A literal of type CodePoint is stored as its Integer scalar value.
Value literalOf(const core::CoreLiteralValue& literal, const core::CoreType& type) {
    // get_if gives null for any alternative but int32, so strings, booleans and the other numbers
    // go straight to literalValue. The is test comes before the as below, which needs a Declared
    // type. For example, an int32 65 typed std.core.CodePoint becomes a CodePointValue of 65,
    // while the same 65 typed as an Integer stays an Integer.
    if (const auto* scalar = std::get_if<std::int32_t>(&literal.value());
        scalar != nullptr && type.is<core::CoreType::Declared>()) {
        const auto& constructor = *type.as<core::CoreType::Declared>().constructor();
        // The kind has to be tested first: static_cast checks nothing, and id() may be read only
        // from a Builtin constructor.
        if (constructor.kind() == core::CoreTypeConstructor::Kind::Builtin &&
            static_cast<const core::CoreTypeConstructor::Builtin&>(constructor).id().value() == "std.core.CodePoint") {
            return RuntimeValues::CodePointValue::of(*scalar);
        }
    }
    return literalValue(literal);
}

// -1 of the numeric kind of `type`: negation is multiplication by it, which
// wraps for integers and flips the sign of zeros and infinities for floats.
Value minusOne(const core::CoreType& type) {
    // The constant must have the kind of the operand, so that the multiplication built in unary()
    // is one of two like numbers. A type without a numeric slot kind breaks out of the switch and
    // fails with its name in the message.
    switch (TreeBuilder::slotKind(type)) {
        case SlotKind::Int:
            return Value::ofInteger(-1);
        case SlotKind::Long:
            return Value::ofLong(-1);
        case SlotKind::Float:
            return Value::ofFloat(-1.0F);
        case SlotKind::Double:
            return Value::ofDouble(-1.0);
        case SlotKind::Boolean:
        case SlotKind::Object:
            break;
    }
    internalFailure("negation of a value that is not a number: " + type.toString());
}

// The sequence kind whose element store `id` is, for StoreElement.
std::optional<RuntimeValues::ValueKind> storedSequence(abi::IntrinsicId id) {
    // An empty result is no error: statement() then builds the generic IntrinsicWrite for the
    // assignment.
    if (id == abi::IntrinsicId::ARRAY_INDEX_WRITE) {
        return RuntimeValues::ValueKind::Array;
    }
    if (id == abi::IntrinsicId::LIST_INDEX_WRITE) {
        return RuntimeValues::ValueKind::List;
    }
    return std::nullopt;
}

// For node kinds that are known but have no runtime form, and so a different error from
// internalFailure, which this code uses when the core tree breaks a rule it relies on.
[[noreturn]] void unsupported(std::string_view kind) {
    throw base::UnsupportedOperationError("runtime node kind is not supported yet: " + std::string(kind));
}

// The build of one tree. Lowered forms take hidden frame slots after the
// locals, so the frame's size is known once the body is built.
class TreeBuild {
public:
    // `constructs`: the callable is a constructor, entered with its
    // construction record (ConstructionArguments).
    TreeBuild(const TreeBuilderServices& services, core::DefinitionOccurrenceId occurrence,
              const core::CoreDefinition::Callable& callable, bool constructs)
        : services_(services),
          occurrence_(occurrence),
          callable_(callable),
          constructs_(constructs),
          uses_(callable),
          handedOver_(handedOverParameters()) {}

    // This and block() are what TreeBuilder::root calls while it assembles the function;
    // frameSize() has to come after block().
    [[nodiscard]] FrameBinding local(std::int32_t index) const;
    [[nodiscard]] StatementPtr block(const core::CoreBlock& node);
    // One slot per local, then the hidden slots taken so far.
    [[nodiscard]] std::int32_t frameSize() const {
        // With 5 locals and 2 hidden slots taken the size is 7: slots 0 to 4 belong to the locals,
        // 5 and 6 to lowered forms. Asked before the body is built, it would count the locals
        // alone and leave the hidden slots outside the frame.
        return static_cast<std::int32_t>(callable_.locals().size()) + hiddenSlots_;
    }

private:
    [[nodiscard]] NodePosition at(std::int32_t nodeIndex) const;

    [[nodiscard]] ExpressionPtr expression(const CoreExpression& node);
    [[nodiscard]] ExpressionPtr binary(const CoreExpression::Binary& binary);
    // The write of `value` to a local: straight into the slot for Integer or Double arithmetic.
    [[nodiscard]] StatementPtr localWrite(std::int32_t nodeIndex, FrameBinding binding, const CoreExpression& value);
    [[nodiscard]] StatementPtr fieldWrite(std::int32_t nodeIndex, const CoreExpression& receiver,
                                          const core::CoreFieldReference& field, const CoreExpression& value);
    [[nodiscard]] ExpressionPtr call(const CoreExpression::Call& call);
    [[nodiscard]] ExpressionPtr closure(const CoreExpression::Closure& closure);
    [[nodiscard]] ExpressionPtr collectionLiteral(const CoreExpression::CollectionLiteral& literal);
    [[nodiscard]] ExpressionPtr construct(const CoreExpression::Construct& construct);
    [[nodiscard]] ExpressionPtr copyObject(const CoreExpression::CopyObject& copied);
    [[nodiscard]] ExpressionPtr dereference(const CoreExpression::Dereference& node);
    [[nodiscard]] ExpressionPtr enumConstruct(const CoreExpression::EnumConstruct& construct);
    [[nodiscard]] ExpressionPtr fieldRead(const CoreExpression::FieldRead& read);
    [[nodiscard]] ExpressionPtr indexedRead(const CoreExpression::Index& index);
    [[nodiscard]] ExpressionPtr interfaceCall(const CoreExpression::InterfaceCall& call);
    [[nodiscard]] ExpressionPtr intrinsic(const CoreExpression::Intrinsic& intrinsic);
    [[nodiscard]] ExpressionPtr invoke(const CoreExpression::Invoke& invoke);
    [[nodiscard]] ExpressionPtr let(const CoreExpression::Let& let);
    [[nodiscard]] ExpressionPtr literal(const CoreExpression::Literal& literal) const;
    [[nodiscard]] ExpressionPtr localRead(const CoreExpression::LocalRead& read) const;
    // A value a store or a construction takes: a parameter's one read, or a
    // local's read its assignment stores over (`LocalUses::replaced`), hands
    // the local's value over (TakeLocal), anything else is `expression`.
    [[nodiscard]] ExpressionPtr handedOver(const CoreExpression& value);
    // The parameters whose one read may take their value (LocalUses::readOnce).
    [[nodiscard]] std::vector<bool> handedOverParameters() const;
    [[nodiscard]] ExpressionPtr nullLiteral(const CoreExpression::NullLiteral& literal) const;
    [[nodiscard]] ExpressionPtr parameterProvided(const CoreExpression::ParameterProvided& provided) const;
    [[nodiscard]] ExpressionPtr switchOf(const CoreExpression::Switch& choice);
    [[nodiscard]] ExpressionPtr unary(const CoreExpression::Unary& unary);
    [[nodiscard]] ExpressionPtr throwing(const CoreExpression::Unary& unary);

    [[nodiscard]] StatementPtr statement(const CoreStatement& node);
    [[nodiscard]] StatementPtr referenceAssignment(const CoreStatement::ReferenceAssignment& node);
    // `nodeIndex` is the switch's: a pattern is no node of its own.
    [[nodiscard]] PatternPtr pattern(const core::CorePattern& node, std::int32_t nodeIndex) const;
    [[nodiscard]] CollectionElementPtr element(const core::CoreCollectionElement& node);
    [[nodiscard]] ExpressionPtr typeDescriptor(const core::CoreRuntimeType& type, std::int32_t nodeIndex) const;
    [[nodiscard]] std::vector<ExpressionPtr> typeDescriptors(const std::vector<core::CoreRuntimeType>& types,
                                                             std::int32_t nodeIndex) const;
    [[nodiscard]] NodePtr<MethodDispatchNode> dispatch(const core::CoreDefinitionLink& slot) const;
    [[nodiscard]] ExpressionPtr dispatchedCall(std::int32_t nodeIndex, bool nullSafe, const core::CoreDefinitionLink& slot,
                                               const CoreExpression& receiver,
                                               const std::vector<core::CoreArgument>& callArguments,
                                               const std::vector<core::CoreRuntimeType>& typeArguments);
    [[nodiscard]] ExpressionNodes::CallArgumentNodes arguments(const std::vector<core::CoreArgument>& arguments);
    // A new frame slot after the locals, for a lowered form.
    [[nodiscard]] std::int32_t hiddenSlot();
    // The layout `link` names; "runtime aggregate is absent: " and the link
    // when the program has none.
    [[nodiscard]] RuntimeValues::AggregateInfoPtr aggregate(const core::CoreDefinitionLink& link) const;
    // The key of the field `field` names and its index in the declaring
    // type's layout.
    [[nodiscard]] std::pair<RuntimeValues::FieldKey, std::size_t> fieldOf(const core::CoreFieldReference& field) const;
    [[nodiscard]] NodePtr<IterationLoopNode> loop(std::int32_t iteratorLocal, std::int32_t variableLocal,
                                                  const std::optional<std::int32_t>& indexLocal,
                                                  const CoreExpression& iterable, const core::CoreIteration& iteration,
                                                  NodePtr<IterationBody> body);

    // Held by reference, as callable_ is: a TreeBuild lives within one call of TreeBuilder::root,
    // and both must outlive it.
    const TreeBuilderServices& services_;
    const core::DefinitionOccurrenceId occurrence_;
    const core::CoreDefinition::Callable& callable_;
    // Read by fieldWrite alone, to recognise a constructor parameter that is stored straight into
    // a field.
    const bool constructs_;
    // Must stay declared after callable_ and before handedOver_: members are initialised in
    // declaration order, and handedOverParameters(), called for handedOver_, reads both of them.
    const LocalUses uses_;
    // Per local: whether its read is a TakeLocal.
    const std::vector<bool> handedOver_;
    // The one member that changes during a build. Slots are counted up and never given back, so
    // two lowered forms cannot share one, whichever of them is built first.
    std::int32_t hiddenSlots_ = 0;
};

// Ties a runtime node to the core node it came from, by the callable's occurrence and the node's
// index. Lowered forms pass one index several times, so the nodes made for a single core node
// share its position.
NodePosition TreeBuild::at(std::int32_t nodeIndex) const { return NodePosition(std::nullopt, occurrence_, nodeIndex); }

// Pairs the index with the slot kind of the local's declared type, so that reads and writes of one
// local agree on how its slot holds the value. With 3 locals the indices 0 to 2 pass, and -1 or 3
// fails. A hidden slot is out of range here too, which is why copyObject makes its binding itself.
FrameBinding TreeBuild::local(std::int32_t index) const {
    const auto& locals = callable_.locals();
    if (index < 0 || static_cast<std::size_t>(index) >= locals.size()) {
        internalFailure("local " + std::to_string(index) + " is outside the local table");
    }
    return FrameBinding(index, TreeBuilder::slotKind(*locals[static_cast<std::size_t>(index)].type()));
}

// Builds the node that yields a run-time type from a template and the locals that hold the types
// of its parameters. The two vectors run in parallel: entry i of parameterIndices names the type
// parameter that the local in entry i of bindings supplies. A type without captures leaves both
// empty.
ExpressionPtr TreeBuild::typeDescriptor(const core::CoreRuntimeType& type, std::int32_t nodeIndex) const {
    std::vector<std::int32_t> parameterIndices;
    std::vector<FrameBinding> bindings;
    for (const core::CoreTypeCapture& capture : type.captures()) {
        parameterIndices.push_back(capture.typeParameterIndex());
        bindings.push_back(local(capture.localIndex()));
    }
    return std::make_unique<const ExpressionNodes::TypeDescriptor>(at(nodeIndex), type.template_(),
                                                                   std::move(parameterIndices), std::move(bindings));
}

// The nodes keep the order of the types and share the position of the node that needs them, as a
// runtime type has no node index of its own.
std::vector<ExpressionPtr> TreeBuild::typeDescriptors(const std::vector<core::CoreRuntimeType>& types,
                                                        std::int32_t nodeIndex) const {
    std::vector<ExpressionPtr> nodes;
    nodes.reserve(types.size());
    for (const auto& type : types) {
        nodes.push_back(typeDescriptor(type, nodeIndex));
    }
    return nodes;
}

// Gives each caller a dispatch node of its own, for a method slot that is resolved on the receiver
// when the call runs, instead of a call target fixed now.
NodePtr<MethodDispatchNode> TreeBuild::dispatch(const core::CoreDefinitionLink& slot) const {
    return std::make_unique<const MethodDispatchNode>(services_.definition(slot), services_.builtinDispatch());
}

// Common ground of virtual calls and interface calls, which differ just in where the slot comes
// from. C++ leaves open the order in which the constructor arguments here are built; that can
// change which hidden slot a nested form gets, but not that the slots are distinct.
ExpressionPtr TreeBuild::dispatchedCall(std::int32_t nodeIndex, bool nullSafe, const core::CoreDefinitionLink& slot,
                                          const CoreExpression& receiver,
                                          const std::vector<core::CoreArgument>& callArguments,
                                          const std::vector<core::CoreRuntimeType>& typeArguments) {
    return std::make_unique<const ExpressionNodes::DispatchedCall>(at(nodeIndex), nullSafe, dispatch(slot),
                                                                   expression(receiver), arguments(callArguments),
                                                                   typeDescriptors(typeArguments, nodeIndex));
}

// Keeps the arguments in the order they are listed and records beside each the parameter it is
// for. A call listing a value for parameter 1 and then one for parameter 0 gives two nodes in that
// order with the indices {1, 0}, so reordering by parameter must go by the indices, not by
// position.
ExpressionNodes::CallArgumentNodes TreeBuild::arguments(const std::vector<core::CoreArgument>& arguments) {
    std::vector<ExpressionPtr> nodes;
    std::vector<std::int32_t> indices;
    for (const core::CoreArgument& argument : arguments) {
        nodes.push_back(expression(*argument.value()));
        indices.push_back(argument.parameterIndex());
    }
    return ExpressionNodes::CallArgumentNodes(std::move(nodes), std::move(indices));
}

// The null check lets callers dereference the result at once: fieldOf reads its fields, and
// construct passes it on to the node. A missing layout thus fails while the tree is built, not
// when the node first runs.
RuntimeValues::AggregateInfoPtr TreeBuild::aggregate(const core::CoreDefinitionLink& link) const {
    RuntimeValues::AggregateInfoPtr layout = services_.aggregate(link);
    if (layout == nullptr) {
        internalFailure("runtime aggregate is absent: " + link.toString());
    }
    return layout;
}

// The counter is raised after its old value is used: with 5 locals the first call returns 5 and
// the next returns 6. The slots lie directly behind the locals, where frameSize() counts them.
std::int32_t TreeBuild::hiddenSlot() {
    return static_cast<std::int32_t>(callable_.locals().size()) + hiddenSlots_++;
}

// A reference has no run-time value: reading or assigning through the address
// of a local or a field is the local's or the field's own read or write.
ExpressionPtr TreeBuild::dereference(const CoreExpression::Dereference& node) {
    const CoreExpression& reference = *node.reference();
    if (reference.is<CoreExpression::AddressLocal>()) {
        // The same node that localRead builds, but under the position of the dereference, so a
        // failure is placed at the dereference and not at the address expression.
        return std::make_unique<const ExpressionNodes::ReadLocal>(
            at(node.nodeIndex()), local(reference.as<CoreExpression::AddressLocal>().localIndex()));
    }
    if (reference.is<CoreExpression::AddressField>()) {
        const auto& address = reference.as<CoreExpression::AddressField>();
        auto [key, index] = fieldOf(address.field());
        // The false says that this read is not null-safe; an address carries no such flag, unlike
        // the FieldRead that fieldRead handles.
        return std::make_unique<const ExpressionNodes::ReadField>(at(node.nodeIndex()), false,
                                                                  expression(*address.receiver()), std::move(key),
                                                                  index);
    }
    // Other references cannot be followed, since no runtime value stands for a reference; only the
    // two address forms above can be rewritten as direct access.
    unsupported("Dereference");
}

StatementPtr TreeBuild::referenceAssignment(const CoreStatement::ReferenceAssignment& node) {
    // Goes through localWrite and fieldWrite, so an assignment through an address gets the same
    // specialised arithmetic forms as a direct assignment. The position is that of this statement.
    const CoreExpression& reference = *node.reference();
    if (reference.is<CoreExpression::AddressLocal>()) {
        return localWrite(node.nodeIndex(), local(reference.as<CoreExpression::AddressLocal>().localIndex()),
                          *node.value());
    }
    if (reference.is<CoreExpression::AddressField>()) {
        const auto& address = reference.as<CoreExpression::AddressField>();
        return fieldWrite(node.nodeIndex(), *address.receiver(), address.field(), *node.value());
    }
    unsupported("ReferenceAssignment");
}

std::pair<RuntimeValues::FieldKey, std::size_t> TreeBuild::fieldOf(const core::CoreFieldReference& field) const {
    const RuntimeValues::AggregateInfoPtr layout = aggregate(*field.owner());
    // The cast folds two checks into one: a negative ordinal such as -1 becomes the largest size_t
    // and fails the same comparison as one past the end. The message prints the ordinal as it was
    // given.
    const auto ordinal = static_cast<std::size_t>(field.ordinal());
    if (ordinal >= layout->fields().size()) {
        internalFailure("runtime field ordinal is outside its layout: " + std::to_string(field.ordinal()) + " of " +
                        layout->name());
    }
    // The ordinal is returned along with the key because the field nodes take both: the key names
    // the field, and the index is its place in the declaring type's layout.
    return {layout->fields()[ordinal].key(), ordinal};
}

// Serves for statements and repeated collection elements alike, which differ only in the body they
// pass. A loop is put together from three parts: a factory that gets the iterator from the
// iterable, a cursor that steps it, and the body. The iteration kind chooses the first two, which
// always come as a matching pair.
NodePtr<IterationLoopNode> TreeBuild::loop(std::int32_t iteratorLocal, std::int32_t variableLocal,
                                             const std::optional<std::int32_t>& indexLocal,
                                             const CoreExpression& iterable, const core::CoreIteration& iteration,
                                             NodePtr<IterationBody> body) {
    NodePtr<IteratorFactoryNode> factory;
    NodePtr<IteratorCursorNode> cursor;
    switch (iteration.kind()) {
        case core::CoreIteration::Kind::Builtin: {
            const IntrinsicRegistry& intrinsics = services_.intrinsics();
            factory = std::make_unique<const StatementNodes::BuiltinIteratorFactory>(
                intrinsics.find(iteration.as<core::CoreIteration::Builtin>().intrinsic()));
            // Builtin iterators are stepped by the same two intrinsics whatever they run over;
            // just the intrinsic that makes the iterator depends on the iteration.
            cursor = std::make_unique<const StatementNodes::BuiltinIteratorCursor>(
                intrinsics.find(abi::IntrinsicId::ITERATOR_HAS_NEXT), intrinsics.find(abi::IntrinsicId::ITERATOR_NEXT));
            break;
        }
        case core::CoreIteration::Kind::Interface: {
            const auto& protocol = iteration.as<core::CoreIteration::Interface>();
            // The three protocol methods are slots dispatched at run time: the first is looked up
            // on the iterable, the other two on the iterator it returned.
            factory = std::make_unique<const StatementNodes::InterfaceIteratorFactory>(
                dispatch(*protocol.iteratorRequirement()));
            cursor = std::make_unique<const StatementNodes::InterfaceIteratorCursor>(
                dispatch(*protocol.hasNextRequirement()), dispatch(*protocol.nextRequirement()));
            break;
        }
    }
    // The index local is optional and stays an empty optional when the loop has none. The locals
    // are checked against the local table here, by local(), so the loop node gets bindings that
    // are in range.
    return std::make_unique<const IterationLoopNode>(
        IterationLoopNode::Bindings{local(iteratorLocal), local(variableLocal),
                                    indexLocal.has_value() ? std::optional<FrameBinding>(local(*indexLocal)) : std::nullopt},
        expression(iterable), std::move(factory), std::move(cursor), std::move(body));
}

ExpressionPtr TreeBuild::expression(const CoreExpression& node) {
    using Kind = CoreExpression::Kind;
    // The kind selects the method that lowers the node, and each as is reached only under its own
    // kind, which makes the cast valid. A new expression kind needs a case here as well as its
    // method; without one it ends in the failure after the switch.
    switch (node.kind()) {
        case Kind::AddressField:
            unsupported("AddressField");  // only read or assigned through at once (dereference, referenceAssignment)
        case Kind::AddressLocal:
            unsupported("AddressLocal");
        case Kind::Binary:
            return binary(node.as<CoreExpression::Binary>());
        case Kind::Call:
            return call(node.as<CoreExpression::Call>());
        case Kind::Closure:
            return closure(node.as<CoreExpression::Closure>());
        case Kind::CollectionLiteral:
            return collectionLiteral(node.as<CoreExpression::CollectionLiteral>());
        case Kind::Construct:
            return construct(node.as<CoreExpression::Construct>());
        case Kind::CopyObject:
            return copyObject(node.as<CoreExpression::CopyObject>());
        case Kind::Dereference:
            return dereference(node.as<CoreExpression::Dereference>());
        case Kind::EnumConstruct:
            return enumConstruct(node.as<CoreExpression::EnumConstruct>());
        case Kind::FieldRead:
            return fieldRead(node.as<CoreExpression::FieldRead>());
        case Kind::Index:
            return indexedRead(node.as<CoreExpression::Index>());
        case Kind::InterfaceCall:
            return interfaceCall(node.as<CoreExpression::InterfaceCall>());
        case Kind::Intrinsic:
            return intrinsic(node.as<CoreExpression::Intrinsic>());
        case Kind::Invoke:
            return invoke(node.as<CoreExpression::Invoke>());
        case Kind::Let:
            return let(node.as<CoreExpression::Let>());
        case Kind::Literal:
            return literal(node.as<CoreExpression::Literal>());
        case Kind::LocalRead:
            return localRead(node.as<CoreExpression::LocalRead>());
        case Kind::NullLiteral:
            return nullLiteral(node.as<CoreExpression::NullLiteral>());
        case Kind::ParameterProvided:
            return parameterProvided(node.as<CoreExpression::ParameterProvided>());
        case Kind::Switch:
            return switchOf(node.as<CoreExpression::Switch>());
        case Kind::Unary:
            return unary(node.as<CoreExpression::Unary>());
    }
    internalFailure("unknown expression kind");
}

// The numbers whose form the operator takes (Integer, Double), if any:
// arithmetic typed with their kind, or a comparison (for Integers also an
// equality) with a local or literal of their kind on either side; the form
// gives the generic operator any other pair of values.
enum class NumericForm : std::uint8_t { None, Integer, Double };

// Looks at the built operand nodes, so the caller must build both operands first and may move them
// only after this returns. Arithmetic is judged by its result type alone; a comparison yields a
// Boolean, which says nothing of its operands, so there the operands themselves are asked.
NumericForm numericForm(const CoreExpression::Binary& binary, const ExpressionNode& left, const ExpressionNode& right) {
    using ExpressionNodes::IntegerOperand;
    const BinaryOperator op = binaryOf(binary.operator_());
    if (ExpressionNodes::isArithmetic(op)) {
        // Slot kinds are listed one by one in place of a default, so a new one draws a compiler
        // warning here. Long and Float arithmetic has no form of its own and goes to the generic
        // operator.
        switch (TreeBuilder::slotKind(*binary.type())) {
            case SlotKind::Int:
                return NumericForm::Integer;
            case SlotKind::Double:
                return NumericForm::Double;
            case SlotKind::Object:
            case SlotKind::Long:
            case SlotKind::Float:
            case SlotKind::Boolean:
                return NumericForm::None;
        }
    }
    // One side is enough: comparing an Integer local with the result of a call takes the Integer
    // form, and the form itself deals with a call that returned something else.
    const auto either = [&](SlotKind slotKind, RuntimeValues::ValueKind valueKind) {
        return IntegerOperand::isOfKind(left, slotKind, valueKind) || IntegerOperand::isOfKind(right, slotKind, valueKind);
    };
    // Integer is tried before Double, which settles mixed operands: an Integer local compared by
    // Less with a Double literal takes the Integer form and reaches the generic operator from
    // there. An equality of two Doubles has no Double form, so it ends at None.
    if (ExpressionNodes::hasNumericForm<ExpressionNodes::IntegerNumbers>(op) &&
        either(SlotKind::Int, RuntimeValues::ValueKind::Integer)) {
        return NumericForm::Integer;
    }
    if (ExpressionNodes::hasNumericForm<ExpressionNodes::DoubleNumbers>(op) &&
        either(SlotKind::Double, RuntimeValues::ValueKind::Double)) {
        return NumericForm::Double;
    }
    return NumericForm::None;
}

ExpressionPtr TreeBuild::binary(const CoreExpression::Binary& binary) {
    // The operands are built in two statements, as numericForm needs to inspect both nodes before
    // either is moved into the operator. Its references are no longer used when the moves happen.
    ExpressionPtr left = expression(*binary.left());
    ExpressionPtr right = expression(*binary.right());
    const BinaryOperator op = binaryOf(binary.operator_());
    switch (numericForm(binary, *left, *right)) {
        case NumericForm::Integer:
            return ExpressionNodes::makeIntegerBinary(op, at(binary.nodeIndex()), std::move(left), std::move(right));
        case NumericForm::Double:
            return ExpressionNodes::makeDoubleBinary(op, at(binary.nodeIndex()), std::move(left), std::move(right));
        case NumericForm::None:
            break;
    }
    return ExpressionNodes::makeBinary(op, at(binary.nodeIndex()), std::move(left), std::move(right));
}

// Tries three forms in turn, from narrow to general: arithmetic of the local's own kind written
// straight to the slot, an element read written to a numeric local, and the plain WriteLocal that
// takes any value. Declarations, assignments and writes through a local's address all come here.
StatementPtr TreeBuild::localWrite(std::int32_t nodeIndex, FrameBinding binding, const CoreExpression& value) {
    const bool numericLocal = binding.kind() == SlotKind::Int || binding.kind() == SlotKind::Double;
    if (numericLocal && value.is<CoreExpression::Binary>()) {
        const auto& operation = value.as<CoreExpression::Binary>();
        const BinaryOperator op = binaryOf(operation.operator_());
        // The arithmetic and the local must be of the same kind. An Integer sum for an Integer
        // local passes; a sum typed Integer but assigned to an Object local is built as an
        // ordinary expression and stored by WriteLocal.
        if (ExpressionNodes::isArithmetic(op) && TreeBuilder::slotKind(*operation.type()) == binding.kind()) {
            const auto make = binding.kind() == SlotKind::Int ? StatementNodes::makeWriteIntegerLocal
                                                              : StatementNodes::makeWriteDoubleLocal;
            // No separate node is built for the operator, so its position is passed beside that of
            // the write; otherwise the place of the operator itself would be lost.
            return make(op, at(nodeIndex), binding, at(operation.nodeIndex()), expression(*operation.left()),
                        expression(*operation.right()));
        }
    }
    // Built before the next test, because serves examines the finished node and not the core
    // expression. Either way the node is then moved into exactly one write.
    ExpressionPtr written = expression(value);
    if (numericLocal && ExpressionNodes::ElementIntegerOperand::serves(*written, true)) {
        return StatementNodes::makeWriteElementLocal(at(nodeIndex), binding, std::move(written));
    }
    return std::make_unique<const StatementNodes::WriteLocal>(at(nodeIndex), binding, std::move(written));
}

// Whether `node` runs no guest code and writes nothing: a local, a literal,
// or Integer or Double arithmetic over those (which at most fails).
bool plainArithmetic(const CoreExpression& node) {
    // The leaves of the recursion. With Integer locals a and b, a * 2 + b is plain: the sum and
    // the product are Integer arithmetic and the rest are locals and a literal. Were b a call, the
    // answer would be no, since a call is neither a leaf nor a Binary.
    if (node.is<CoreExpression::LocalRead>() || node.is<CoreExpression::Literal>()) {
        return true;
    }
    if (!node.is<CoreExpression::Binary>()) {
        return false;
    }
    const auto& operation = node.as<CoreExpression::Binary>();
    // The kind is checked at each level, so a nested Long or Float operation makes the whole
    // expression count as not plain, even where its own operands are locals.
    const SlotKind kind = TreeBuilder::slotKind(*operation.type());
    return ExpressionNodes::isArithmetic(binaryOf(operation.operator_())) &&
           (kind == SlotKind::Int || kind == SlotKind::Double) && plainArithmetic(*operation.left()) &&
           plainArithmetic(*operation.right());
}

// Integer or Double arithmetic assigned to a field may update it in place
// (makeNumericFieldWrite); the operator is built as binary() builds it.
StatementPtr TreeBuild::fieldWrite(std::int32_t nodeIndex, const CoreExpression& receiver,
                                   const core::CoreFieldReference& field, const CoreExpression& value) {
    // The field is resolved before anything is built, so a bad reference fails first. Both writes
    // below use the key and the index, and the key is moved into whichever one is made.
    auto [key, index] = fieldOf(field);
    ExpressionPtr object = expression(receiver);
    if (value.is<CoreExpression::Binary>()) {
        const auto& operation = value.as<CoreExpression::Binary>();
        const BinaryOperator op = binaryOf(operation.operator_());
        const SlotKind kind = TreeBuilder::slotKind(*operation.type());
        // The kind of the operation's result decides, not the declared type of the field, which is
        // not looked at here. Arithmetic of any other kind goes on to the generic WriteField.
        if (ExpressionNodes::isArithmetic(op) && (kind == SlotKind::Int || kind == SlotKind::Double)) {
            ExpressionPtr left = expression(*operation.left());
            ExpressionPtr right = expression(*operation.right());
            // plainArithmetic is asked of the core expression and not of the node in right, so it
            // does not matter that right is moved in the same call. Its answer tells the factory
            // whether evaluating the right operand can run other code or write anything, which
            // bears on updating the field in place.
            return StatementNodes::makeNumericFieldWrite(
                kind == SlotKind::Int ? StatementNodes::FieldNumbers::Integer : StatementNodes::FieldNumbers::Double,
                op, at(nodeIndex), std::move(object), at(operation.nodeIndex()), std::move(left), std::move(right),
                plainArithmetic(*operation.right()), std::move(key), index);
        }
    }
    // A constructor parameter's one read: the construction's copy (see WriteField).
    const bool constructionCopy =
        constructs_ && value.is<CoreExpression::LocalRead>() &&
        handedOver_[static_cast<std::size_t>(value.as<CoreExpression::LocalRead>().localIndex())];
    // When constructionCopy is true, handedOver(value) yields a TakeLocal, as both consult
    // handedOver_ for the same local. The reverse does not hold: a read that its assignment stores
    // over is taken too, but is no construction copy.
    return std::make_unique<const StatementNodes::WriteField>(at(nodeIndex), std::move(object), handedOver(value),
                                                              std::move(key), index, constructionCopy);
}

ExpressionPtr TreeBuild::call(const CoreExpression::Call& call) {
    // Four kinds of call are told apart, and the order of the tests matters: virtual first, then a
    // constructor on a receiver, then a call without a receiver, and last a method with a fixed
    // target. The later cases rely on the earlier ones having returned.
    if (call.virtual_()) {
        // The owner's type arguments come from the receiver at run time.
        if (!call.receiver().has_value()) {
            internalFailure("virtual call without a receiver");
        }
        return dispatchedCall(call.nodeIndex(), call.nullSafe(), *call.target(), **call.receiver(), call.arguments(),
                              call.reifiedArguments());
    }
    // The receiver is tested before the constructor lookup. Here the object comes from an
    // expression, whereas construct() passes a layout from which the object is made.
    if (call.receiver().has_value() && services_.isConstructor(*call.target())) {
        // Collected by hand, not through arguments(), because ConstructorCall takes the values and
        // their parameter indices as two separate vectors, along with the total number of
        // parameters.
        std::vector<ExpressionPtr> values;
        std::vector<std::int32_t> indices;
        for (const core::CoreArgument& argument : call.arguments()) {
            values.push_back(expression(*argument.value()));
            indices.push_back(argument.parameterIndex());
        }
        return std::make_unique<const ExpressionNodes::ConstructorCall>(
            at(call.nodeIndex()), services_.parameterCount(*call.target()), services_.callTarget(*call.target()),
            expression(**call.receiver()), std::move(values),
            typeDescriptors(call.receiverTypeArguments(), call.nodeIndex()), std::move(indices));
    }
    if (!call.receiver().has_value()) {
        return std::make_unique<const ExpressionNodes::FunctionCall>(
            at(call.nodeIndex()), services_.callTarget(*call.target()), arguments(call.arguments()),
            typeDescriptors(call.reifiedArguments(), call.nodeIndex()));
    }
    // The receiver can be dereferenced here since the case without one has just returned. A method
    // takes two sets of type arguments: its own reified ones and those of the receiver's type.
    return std::make_unique<const ExpressionNodes::MethodCall>(
        at(call.nodeIndex()), call.nullSafe(), services_.callTarget(*call.target()), expression(**call.receiver()),
        arguments(call.arguments()), typeDescriptors(call.reifiedArguments(), call.nodeIndex()),
        typeDescriptors(call.receiverTypeArguments(), call.nodeIndex()));
}

// Gathers the closure's children first, the same for both kinds, and then wraps them. A direct
// closure gets the target's call target; a virtual one gets a small root of its own that
// dispatches on the receiver, and a MethodReference node around the closure.
ExpressionPtr TreeBuild::closure(const CoreExpression::Closure& closure) {
    ExpressionNodes::Closure::Children children;
    if (closure.receiver().has_value()) {
        children.receiver = expression(**closure.receiver());
    }
    for (const auto& capture : closure.captures()) {
        children.captures.push_back(expression(*capture));
    }
    children.reifiedArguments = typeDescriptors(closure.reifiedArguments(), closure.nodeIndex());
    children.receiverTypeArguments = typeDescriptors(closure.receiverTypeArguments(), closure.nodeIndex());
    // The function type names the type parameters in scope where the closure
    // is made (`Function<T()>` in a generic function); the reified arguments
    // bind each of them to its run-time type local, so the closure's type is
    // the instantiated one that a field or parameter of that type accepts.
    std::vector<core::CoreTypeCapture> typeCaptures;
    // Walks both lists of type arguments and keeps the first capture for each type parameter
    // index. Captures of parameter 0 from local 3, parameter 1 from local 4 and parameter 0 again
    // give two entries, 0 from 3 and 1 from 4, so the descriptor binds no parameter twice.
    for (const auto* types : {&closure.reifiedArguments(), &closure.receiverTypeArguments()}) {
        for (const core::CoreRuntimeType& argument : *types) {
            for (const core::CoreTypeCapture& capture : argument.captures()) {
                if (std::none_of(typeCaptures.begin(), typeCaptures.end(), [&](const core::CoreTypeCapture& known) {
                        return known.typeParameterIndex() == capture.typeParameterIndex();
                    })) {
                    typeCaptures.push_back(capture);
                }
            }
        }
    }
    // The captures are moved away here; nothing after this may read typeCaptures.
    children.functionType =
        typeDescriptor(core::CoreRuntimeType(closure.type(), std::move(typeCaptures)), closure.nodeIndex());
    const core::DefinitionOccurrenceId declaration = services_.declaration(*closure.target());
    if (!closure.virtual_()) {
        // The children are moved on just one of the two paths, as this one returns. The
        // declaration is passed apart from the call target, since for a method reference the
        // target is a root made here and not the declared function.
        return std::make_unique<const ExpressionNodes::Closure>(at(closure.nodeIndex()),
                                                                services_.callTarget(*closure.target()), declaration,
                                                                services_.annotations(), std::move(children));
    }
    // A method reference: the target dispatches the method's slot on the closure's receiver.
    auto root = std::make_shared<const MethodReferenceRootNode>(
        services_.definition(*closure.target()), declaration,
        static_cast<std::int32_t>(closure.receiverTypeArguments().size()),
        static_cast<std::int32_t>(closure.reifiedArguments().size()));
    // The handle takes its name from the root and must be bound before the return statement moves
    // root away, which leaves this pointer empty.
    auto handle = std::make_shared<CallTargetHandle>(root->toString());
    handle->bind(root);
    return std::make_unique<const ExpressionNodes::MethodReference>(
        at(closure.nodeIndex()), std::move(root),
        std::make_unique<const ExpressionNodes::Closure>(at(closure.nodeIndex()), std::move(handle), declaration,
                                                         services_.annotations(), std::move(children)));
}

// Elements are kept in source order. Each may stand for one value, a choice or a repetition, so
// the number of nodes here says nothing about the size of the finished collection.
ExpressionPtr TreeBuild::collectionLiteral(const CoreExpression::CollectionLiteral& literal) {
    std::vector<CollectionElementPtr> elements;
    for (const auto& item : literal.elements()) {
        elements.push_back(element(*item));
    }
    return std::make_unique<const ExpressionNodes::CollectionLiteral>(
        at(literal.nodeIndex()), literal.materializer(), std::move(elements),
        typeDescriptor(literal.runtimeType(), literal.nodeIndex()));
}

// The arguments go through handedOver, so a parameter whose one read is here gives its value to
// the new object instead of being copied. As in other calls, indices pairs each value with its
// parameter; the full parameter count is passed separately because the list of arguments does not
// give it.
ExpressionPtr TreeBuild::construct(const CoreExpression::Construct& construct) {
    std::vector<ExpressionPtr> fields;
    std::vector<std::int32_t> indices;
    for (const core::CoreArgument& argument : construct.arguments()) {
        fields.push_back(handedOver(*argument.value()));
        indices.push_back(argument.parameterIndex());
    }
    return std::make_unique<const ExpressionNodes::Construct>(
        at(construct.nodeIndex()), services_.parameterCount(*construct.initializer()), aggregate(*construct.target()),
        services_.callTarget(*construct.initializer()), typeDescriptor(construct.runtimeType(), construct.nodeIndex()),
        std::move(fields), std::move(indices));
}

// let hidden = receiver (a copy: value objects deep, identity objects shared, null as it is) in hidden
ExpressionPtr TreeBuild::copyObject(const CoreExpression::CopyObject& copied) {
    // Taken before the receiver is built, so a copy nested in the receiver gets the next slot and
    // cannot overwrite this one: with 5 locals the outer copy uses 5 and the inner one 6. The kind
    // is Object because the slot must take any value.
    const FrameBinding hidden(hiddenSlot(), SlotKind::Object);
    return std::make_unique<const ExpressionNodes::Let>(
        at(copied.nodeIndex()), hidden, expression(*copied.receiver()),
        std::make_unique<const ExpressionNodes::ReadLocal>(at(copied.nodeIndex()), hidden));
}

ExpressionPtr TreeBuild::enumConstruct(const CoreExpression::EnumConstruct& construct) {
    // The type name and variant key become UTF-16 once, at build time. pattern() converts the key
    // of a variant pattern in the same way, so the two can be compared directly.
    return std::make_unique<const ExpressionNodes::EnumConstruct>(
        at(construct.nodeIndex()), services_.definition(*construct.target()),
        base::utf8ToUtf16(services_.typeName(*construct.target())), base::utf8ToUtf16(construct.variantKey()),
        typeDescriptor(construct.runtimeType(), construct.nodeIndex()), arguments(construct.arguments()));
}

// Like fieldWrite, resolves the field while building, so the node that runs does no lookup of the
// layout by name and a missing one is reported early.
ExpressionPtr TreeBuild::fieldRead(const CoreExpression::FieldRead& read) {
    auto [key, index] = fieldOf(read.field());
    return std::make_unique<const ExpressionNodes::ReadField>(at(read.nodeIndex()), read.nullSafe(),
                                                              expression(*read.receiver()), std::move(key), index);
}

// An indexed read is the container's read intrinsic with the index as its argument.
ExpressionPtr TreeBuild::indexedRead(const CoreExpression::Index& index) {
    // Arrays and lists read their elements in the node; the intrinsic stays
    // bound for what the node does not serve (and its failures).
    const abi::IntrinsicId read = index.readIntrinsic();
    // The container kind is a template argument, fixed by the read intrinsic, so arrays and lists
    // need a branch each although the arguments are the same.
    if (read == abi::IntrinsicId::ARRAY_INDEX_READ) {
        return ExpressionNodes::readIndexed<RuntimeValues::ValueKind::Array>(
            at(index.nodeIndex()), services_.intrinsics().find(read), expression(*index.receiver()),
            expression(*index.index()));
    }
    if (read == abi::IntrinsicId::LIST_INDEX_READ) {
        return ExpressionNodes::readIndexed<RuntimeValues::ValueKind::List>(
            at(index.nodeIndex()), services_.intrinsics().find(read), expression(*index.receiver()),
            expression(*index.index()));
    }
    std::vector<ExpressionPtr> nodes;
    nodes.push_back(expression(*index.index()));
    // The {0} makes the index the argument for parameter 0. The read is not null-safe and carries
    // no runtime type, hence the false and the last nullptr.
    return std::make_unique<const ExpressionNodes::Intrinsic>(
        at(index.nodeIndex()), false, services_.intrinsics().find(index.readIntrinsic()), expression(*index.receiver()),
        ExpressionNodes::CallArgumentNodes(std::move(nodes), {0}), nullptr);
}

ExpressionPtr TreeBuild::interfaceCall(const CoreExpression::InterfaceCall& call) {
    // An interface call always has a receiver, so unlike call() there is no optional to test; the
    // interface's requirement takes the place of the target as the slot to dispatch.
    return dispatchedCall(call.nodeIndex(), call.nullSafe(), *call.requirement(), *call.receiver(), call.arguments(),
                          call.reifiedArguments());
}

ExpressionPtr TreeBuild::intrinsic(const CoreExpression::Intrinsic& intrinsic) {
    // Null children mark what the call lacks: the receiver and the runtime type are each a nullptr
    // when the core node has none, and the node must test for that before using them.
    return std::make_unique<const ExpressionNodes::Intrinsic>(
        at(intrinsic.nodeIndex()), intrinsic.nullSafe(), services_.intrinsics().forSite(intrinsic.intrinsic()),
        intrinsic.receiver().has_value() ? expression(**intrinsic.receiver()) : nullptr,
        arguments(intrinsic.arguments()),
        intrinsic.runtimeType().has_value() ? typeDescriptor(*intrinsic.runtimeType(), intrinsic.nodeIndex()) : nullptr);
}

ExpressionPtr TreeBuild::invoke(const CoreExpression::Invoke& invoke) {
    // The callee is a value computed at run time, so no call target is looked up here, in contrast
    // to call().
    return std::make_unique<const ExpressionNodes::Invoke>(at(invoke.nodeIndex()), expression(*invoke.callee()),
                                                           arguments(invoke.arguments()));
}

ExpressionPtr TreeBuild::let(const CoreExpression::Let& let) {
    // The local comes from the callable's own table and is checked by local(), while copyObject
    // builds the same node over a hidden slot.
    return std::make_unique<const ExpressionNodes::Let>(at(let.nodeIndex()), local(let.localIndex()),
                                                        expression(*let.initializer()), expression(*let.body()));
}

ExpressionPtr TreeBuild::literal(const CoreExpression::Literal& literal) const {
    // The value is made once, when the tree is built, and belongs to the node from then on.
    return std::make_unique<const ExpressionNodes::Literal>(at(literal.nodeIndex()),
                                                            literalOf(literal.value(), *literal.type()));
}

ExpressionPtr TreeBuild::localRead(const CoreExpression::LocalRead& read) const {
    // Leaves the value in the slot, so the local can be read again. handedOver builds TakeLocal
    // instead where no later read needs it.
    return std::make_unique<const ExpressionNodes::ReadLocal>(at(read.nodeIndex()), local(read.localIndex()));
}

ExpressionPtr TreeBuild::handedOver(const CoreExpression& value) {
    if (value.is<CoreExpression::LocalRead>()) {
        const auto& read = value.as<CoreExpression::LocalRead>();
        // Comes before the lookup in handedOver_ because local() checks the index and vector
        // subscripting does not.
        const FrameBinding binding = local(read.localIndex());
        // Two separate grounds for taking: the local is a parameter with a single read, or this
        // very read is followed by an assignment that replaces the local's value. Taking under any
        // other condition would leave a later read without its value, so a new caller must keep to
        // these tests.
        if (handedOver_[static_cast<std::size_t>(read.localIndex())] || uses_.replaced(value)) {
            return std::make_unique<const ExpressionNodes::TakeLocal>(at(read.nodeIndex()), binding);
        }
    }
    // Anything else, such as a call or a local that is still needed, is built as usual; callers
    // can pass any value without checking its form.
    return expression(value);
}

// Only parameters: the binding gave each its own reference (a receiver is
// lent, captures stay held by their closure), and a heap value is all that
// handing over saves a copy of.
std::vector<bool> TreeBuild::handedOverParameters() const {
    // Starts with false for each local, so receivers, captures and ordinary locals are never taken
    // on this ground. It runs while the members are being initialised and may use only callable_
    // and uses_.
    std::vector<bool> handedOver(callable_.locals().size(), false);
    for (const core::CoreCallableParameter& parameter : callable_.parameters()) {
        const std::int32_t index = parameter.localIndex();
        // Both conditions are needed: a second read would find the value gone, and a number in a
        // primitive slot has no reference to hand over, so an Integer parameter read once stays
        // false.
        handedOver[static_cast<std::size_t>(index)] = uses_.readOnce(index) && local(index).kind() == SlotKind::Object;
    }
    return handedOver;
}

ExpressionPtr TreeBuild::nullLiteral(const CoreExpression::NullLiteral& literal) const {
    return std::make_unique<const ExpressionNodes::NullLiteral>(at(literal.nodeIndex()));
}

ExpressionPtr TreeBuild::parameterProvided(const CoreExpression::ParameterProvided& provided) const {
    // Takes the parameter's index and not its local's; the two can differ, for instance where
    // local 0 holds the receiver.
    return std::make_unique<const ExpressionNodes::ParameterProvided>(at(provided.nodeIndex()),
                                                                      provided.parameterIndex());
}

// The two vectors run in parallel, so patterns[i] guards bodies[i], and they keep the order of the
// cases. Patterns have no node index and borrow that of the switch for their type descriptors.
ExpressionPtr TreeBuild::switchOf(const CoreExpression::Switch& choice) {
    std::vector<PatternPtr> patterns;
    std::vector<StatementPtr> bodies;
    for (const auto& item : choice.cases()) {
        patterns.push_back(pattern(*item.pattern(), choice.nodeIndex()));
        bodies.push_back(block(*item.body()));
    }
    return std::make_unique<const ExpressionNodes::Switch>(at(choice.nodeIndex()), expression(*choice.value()),
                                                           std::move(patterns), std::move(bodies));
}

ExpressionPtr TreeBuild::unary(const CoreExpression::Unary& unary) {
    switch (unary.operator_()) {
        case core::CoreUnaryOperator::NOT:
            return ExpressionNodes::makeUnary(ExpressionNodes::UnaryOperator::Not, at(unary.nodeIndex()),
                                              expression(*unary.operand()));
        case core::CoreUnaryOperator::NON_NULL:
            // Kept as an operator of its own, separate from Not, since it passes on its operand's
            // value instead of computing a Boolean.
            return ExpressionNodes::makeUnary(ExpressionNodes::UnaryOperator::NonNull, at(unary.nodeIndex()),
                                              expression(*unary.operand()));
        case core::CoreUnaryOperator::NEGATE:
            // Multiplying by -1 keeps the sign of zero right: 0.0 * -1.0 is -0.0, where
            // subtracting from zero would give 0.0 - 0.0 = 0.0. For integers the smallest Int,
            // -2147483648, wraps to itself. The literal shares the position of the negation.
            return ExpressionNodes::makeBinary(
                BinaryOperator::Multiply, at(unary.nodeIndex()), expression(*unary.operand()),
                std::make_unique<const ExpressionNodes::Literal>(at(unary.nodeIndex()), minusOne(*unary.type())));
        case core::CoreUnaryOperator::THROW:
            return throwing(unary);
    }
    internalFailure("unknown unary operator");
}

// A throw in expression position: a switch whose only case throws.
ExpressionPtr TreeBuild::throwing(const CoreExpression::Unary& unary) {
    // Throw is a statement and an expression is wanted, so the Throw is put in a block and the
    // block in a switch. The value switched on is a null that nobody reads: the wildcard accepts
    // it, and the body ends by throwing, so the switch never has to produce a value.
    std::vector<PatternPtr> patterns;
    patterns.push_back(std::make_unique<const PatternNodes::Wildcard>());
    std::vector<StatementPtr> throws;
    throws.push_back(std::make_unique<const StatementNodes::Throw>(at(unary.nodeIndex()), expression(*unary.operand())));
    std::vector<StatementPtr> bodies;
    bodies.push_back(std::make_unique<const StatementNodes::Block>(at(unary.nodeIndex()), std::move(throws)));
    return std::make_unique<const ExpressionNodes::Switch>(
        at(unary.nodeIndex()), std::make_unique<const ExpressionNodes::NullLiteral>(at(unary.nodeIndex())),
        std::move(patterns), std::move(bodies));
}

// An empty core block still gives a Block node, without statements, and not a null pointer, so
// parents can run the result without a test. Function bodies, branches, loop bodies and switch
// cases are all built here.
StatementPtr TreeBuild::block(const core::CoreBlock& node) {
    std::vector<StatementPtr> statements;
    statements.reserve(node.statements().size());
    for (const auto& item : node.statements()) {
        statements.push_back(statement(*item));
    }
    return std::make_unique<const StatementNodes::Block>(at(node.nodeIndex()), std::move(statements));
}

StatementPtr TreeBuild::statement(const CoreStatement& node) {
    using Kind = CoreStatement::Kind;
    switch (node.kind()) {
        case Kind::LocalDeclaration: {
            const auto& declaration = node.as<CoreStatement::LocalDeclaration>();
            // A declaration is built as a write to its local, just like an assignment: the slot
            // exists for the whole call, so declaring it needs no step of its own.
            return localWrite(declaration.nodeIndex(), local(declaration.localIndex()), *declaration.initializer());
        }
        case Kind::LocalAssignment: {
            const auto& assignment = node.as<CoreStatement::LocalAssignment>();
            return localWrite(assignment.nodeIndex(), local(assignment.localIndex()), *assignment.value());
        }
        case Kind::IntrinsicAssignment: {
            const auto& assignment = node.as<CoreStatement::IntrinsicAssignment>();
            // Both conditions count: the element store needs an array or list intrinsic and also
            // an index. If either is missing the generic write below serves the assignment.
            if (const auto sequence = storedSequence(assignment.intrinsic());
                sequence.has_value() && assignment.index().has_value()) {
                // The container kind is a template argument but is known here only as a value, so
                // the choice picks one of two instantiations with the same signature.
                const auto store = *sequence == RuntimeValues::ValueKind::Array
                                       ? StatementNodes::storeElement<RuntimeValues::ValueKind::Array>
                                       : StatementNodes::storeElement<RuntimeValues::ValueKind::List>;
                return store(at(assignment.nodeIndex()), services_.intrinsics().find(assignment.intrinsic()),
                             expression(*assignment.receiver()), expression(**assignment.index()),
                             expression(*assignment.value()));
            }
            // The order in this vector is the order in which the operation receives its arguments:
            // index first if there is one, then the value. It thus holds one or two nodes, within
            // the limit of two that StoreArguments sets.
            std::vector<ExpressionPtr> nodes;
            if (assignment.index().has_value()) {
                nodes.push_back(expression(**assignment.index()));
            }
            nodes.push_back(expression(*assignment.value()));
            return std::make_unique<const StatementNodes::IntrinsicWrite>(
                at(assignment.nodeIndex()), services_.intrinsics().find(assignment.intrinsic()),
                expression(*assignment.receiver()), std::move(nodes));
        }
        case Kind::ExpressionStatement: {
            const auto& statement = node.as<CoreStatement::ExpressionStatement>();
            return std::make_unique<const StatementNodes::ExpressionStatement>(at(statement.nodeIndex()),
                                                                               expression(*statement.expression()));
        }
        case Kind::IfStatement: {
            const auto& choice = node.as<CoreStatement::IfStatement>();
            // Both branches are required here; a missing else has to arrive as an empty block and
            // not as null.
            return std::make_unique<const StatementNodes::If>(at(choice.nodeIndex()), expression(*choice.condition()),
                                                              block(*choice.thenBlock()), block(*choice.elseBlock()));
        }
        case Kind::ConditionalForStatement: {
            const auto& loop = node.as<CoreStatement::ConditionalForStatement>();
            // The condition and the body go into one repeating node, since they are run again
            // together on each pass. The loop has no iterator and takes no locals of its own.
            return std::make_unique<const StatementNodes::ConditionalFor>(
                at(loop.nodeIndex()), std::make_unique<const StatementNodes::ConditionalRepeating>(
                                          expression(*loop.condition()), block(*loop.body())));
        }
        case Kind::TryStatement: {
            const auto& attempt = node.as<CoreStatement::TryStatement>();
            std::vector<NodePtr<StatementNodes::CatchHandler>> catches;
            // Clauses are added in source order, which must be kept where more than one could
            // catch the same exception. Each gets the type it catches and the local that receives
            // the exception.
            for (const auto& clause : attempt.catches()) {
                catches.push_back(std::make_unique<const StatementNodes::CatchHandler>(
                    services_.caughtType(*clause.type()), local(clause.localIndex()), block(*clause.body())));
            }
            // A null last child means that there is no finally block, which is different from an
            // empty one, for which block() gives a node.
            return std::make_unique<const StatementNodes::Try>(
                at(attempt.nodeIndex()), block(*attempt.body()), std::move(catches),
                attempt.finallyBlock().has_value() ? block(**attempt.finallyBlock()) : nullptr);
        }
        case Kind::ThrowStatement: {
            const auto& thrown = node.as<CoreStatement::ThrowStatement>();
            return std::make_unique<const StatementNodes::Throw>(at(thrown.nodeIndex()), expression(*thrown.exception()));
        }
        case Kind::ReturnStatement: {
            const auto& returned = node.as<CoreStatement::ReturnStatement>();
            // A return without a value has a null child, which tells it apart from one that
            // returns a null literal, as that has a node.
            return std::make_unique<const StatementNodes::Return>(
                at(returned.nodeIndex()), returned.value().has_value() ? expression(**returned.value()) : nullptr);
        }
        case Kind::YieldStatement: {
            const auto& yielded = node.as<CoreStatement::YieldStatement>();
            return std::make_unique<const StatementNodes::Yield>(at(yielded.nodeIndex()), expression(*yielded.value()));
        }
        case Kind::BreakStatement:
            return std::make_unique<const StatementNodes::Break>(at(node.as<CoreStatement::BreakStatement>().nodeIndex()));
        case Kind::FieldAssignment: {
            const auto& assignment = node.as<CoreStatement::FieldAssignment>();
            return fieldWrite(assignment.nodeIndex(), *assignment.receiver(), assignment.field(), *assignment.value());
        }
        case Kind::ReferenceAssignment:
            return referenceAssignment(node.as<CoreStatement::ReferenceAssignment>());
        case Kind::ForStatement: {
            const auto& loopStatement = node.as<CoreStatement::ForStatement>();
            // The block is wrapped in a StatementBody to fit the body interface of the loop node;
            // element() wraps a collection element for the same purpose.
            return std::make_unique<const StatementNodes::For>(
                at(loopStatement.nodeIndex()),
                loop(loopStatement.iteratorLocal(), loopStatement.variableLocal(), loopStatement.indexLocal(),
                     *loopStatement.iterable(), *loopStatement.iteration(),
                     std::make_unique<const StatementNodes::StatementBody>(block(*loopStatement.body()))));
        }
    }
    internalFailure("unknown statement kind");
}

PatternPtr TreeBuild::pattern(const core::CorePattern& node, std::int32_t nodeIndex) const {
    using Kind = core::CorePattern::Kind;
    switch (node.kind()) {
        case Kind::Wildcard:
            return std::make_unique<const PatternNodes::Wildcard>();
        case Kind::Literal:
            // Goes through literalOf like literal expressions do, so a code point pattern holds a
            // CodePointValue and not the Integer it is stored as, and matches the kind of value
            // that the program's own literals produce.
            return std::make_unique<const PatternNodes::Literal>(
                literalOf(node.as<core::CorePattern::Literal>().value(), *node.as<core::CorePattern::Literal>().type()));
        case Kind::Binding: {
            const auto& binding = node.as<core::CorePattern::Binding>();
            // A binding needs both the local that receives the value and a type to test it
            // against; that type may capture type parameters, so it is a descriptor evaluated at
            // run time and not a fixed type.
            return std::make_unique<const PatternNodes::Binding>(
                local(binding.localIndex()), typeDescriptor(binding.runtimeType(), nodeIndex), services_.typeRelations());
        }
        case Kind::Variant: {
            const auto& variant = node.as<core::CorePattern::Variant>();
            std::vector<PatternPtr> arguments;
            arguments.reserve(variant.arguments().size());
            for (const auto& argument : variant.arguments()) {
                // Nested patterns are built by recursion and keep their positions, so pattern i
                // goes with argument i of the variant. They all pass on the index of the enclosing
                // switch.
                arguments.push_back(pattern(*argument, nodeIndex));
            }
            return std::make_unique<const PatternNodes::Variant>(base::utf8ToUtf16(variant.variantKey()),
                                                                 std::move(arguments));
        }
    }
    internalFailure("unknown pattern kind");
}

CollectionElementPtr TreeBuild::element(const core::CoreCollectionElement& node) {
    using Kind = core::CoreCollectionElement::Kind;
    switch (node.elementKind()) {
        case Kind::Expression:
            // The static_cast rests on the element kind just tested: an expression is itself a
            // collection element, and only the Expression kind promises that the object is one.
            return std::make_unique<const CollectionElementNodes::Value>(
                expression(static_cast<const CoreExpression&>(node)));
        case Kind::Conditional: {
            const auto& conditional = node.as<core::CoreCollectionElement::Conditional>();
            // Both branches are elements and not expressions, so a branch may itself be a choice
            // or a repetition. Without an else the child is null.
            return std::make_unique<const CollectionElementNodes::Conditional>(
                expression(*conditional.condition()), element(*conditional.thenElement()),
                conditional.elseElement().has_value() ? element(**conditional.elseElement()) : nullptr);
        }
        case Kind::Repeated: {
            const auto& repeated = node.as<core::CoreCollectionElement::Repeated>();
            // Uses the same loop() as a for statement, so iteration follows the same protocol;
            // here the body contributes an element on each pass instead of running statements.
            return std::make_unique<const CollectionElementNodes::Repeated>(
                loop(repeated.iteratorLocal(), repeated.variableLocal(), repeated.indexLocal(), *repeated.iterable(),
                     *repeated.iteration(),
                     std::make_unique<const CollectionElementNodes::Body>(element(*repeated.element()))));
        }
    }
    internalFailure("unknown collection element kind");
}

}  // namespace

TreeBuilder::TreeBuilder(const TreeBuilderServices& services, core::DefinitionOccurrenceId occurrence,
                         const core::CoreDefinition::Callable& callable)
    : services_(services), occurrence_(occurrence), callable_(callable) {}

SlotKind TreeBuilder::slotKind(const core::CoreType& type) {
    using RuntimeValues::RuntimeType;
    namespace Types = RuntimeValues::RuntimeTypes;
    // shared_from_this requires the type to be owned by a shared_ptr already; called on one that
    // is not, it throws std::bad_weak_ptr. A type on the stack must therefore not be passed here.
    const RuntimeType runtime = RuntimeType::of(type.shared_from_this());
    // Types are compared for equality with the five primitives, and whatever equals none of them
    // gets an Object slot. Strings, collections and type parameters thus share that one kind, and
    // numericForm and localWrite leave them to the generic nodes.
    if (runtime == Types::integerType()) {
        return SlotKind::Int;
    }
    if (runtime == Types::longType()) {
        return SlotKind::Long;
    }
    if (runtime == Types::doubleType()) {
        return SlotKind::Double;
    }
    if (runtime == Types::floatType()) {
        return SlotKind::Float;
    }
    if (runtime == Types::booleanType()) {
        return SlotKind::Boolean;
    }
    return SlotKind::Object;
}

std::shared_ptr<const FunctionRootNode> TreeBuilder::root(std::string name, std::string packageName,
                                                          std::optional<source::SourceSpan> sourceSection,
                                                          std::optional<core::CoreConstructorParameters> constructor) const {
    // A new TreeBuild for each call, so hidden slots are counted from zero again and building
    // twice gives independent trees. Whether constructor parameters were given decides if the
    // callable is treated as a constructor.
    TreeBuild build(services_, occurrence_, callable_, constructor.has_value());
    // The order is a contract with whoever enters the function: receiver, captures, declared
    // parameters, reified type locals. For a method with its receiver in local 0, parameters in 1
    // and 2 and one type local in 3, the bindings are 0, 1, 2, 3. Changing the order here without
    // changing the callers' would put arguments in the wrong slots.
    std::vector<FrameBinding> parameters;
    if (callable_.receiverType().has_value()) {
        // The receiver has no index of its own in the core tree; when there is one, it is taken to
        // be local 0.
        parameters.push_back(build.local(0));
    }
    for (const std::int32_t capture : callable_.captureLocals()) {
        parameters.push_back(build.local(capture));
    }
    for (const auto& parameter : callable_.parameters()) {
        parameters.push_back(build.local(parameter.localIndex()));
    }
    for (const std::int32_t reified : callable_.reifiedTypeLocals()) {
        parameters.push_back(build.local(reified));
    }
    // A callable without a body cannot be built and fails at this check, before it is
    // dereferenced.
    StatementPtr body = build.block(*base::requirePresent(callable_.body(), "body"));
    // A statement of its own, after the body and before the call below. Written as an argument
    // beside the building of the body it could be evaluated first, as C++ does not fix the order,
    // and would then miss the hidden slots.
    const std::int32_t frameSize = build.frameSize();
    return std::make_shared<const FunctionRootNode>(std::move(name), std::move(packageName), std::move(parameters),
                                                    std::move(sourceSection), occurrence_, std::move(constructor),
                                                    std::move(body), frameSize);
}

}  // namespace vesk::truffle
