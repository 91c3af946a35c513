/*
 * Turns definitions, annotation values and callable bodies into a flat run of canonical items.
 * Each overload for a pointer checks that the pointer is set, picks a tag by kind and hands the
 * node to writeNode, whose component walk calls back into the write overloads until plain values
 * are reached. All of them append to one shared writer and use one link mapper, both held by
 * reference, so they must outlive this object. The order of the calls is the format itself: moving
 * a write or changing a tag's text changes the encoded bytes.
 */
#include "core/encoding/ir_writer.hpp"

#include <string>
#include <variant>

#include "base/failure.hpp"

namespace vesk::core::detail {
namespace {

// Yields a reference to the object behind the pointer, valid only as long as something keeps that
// object alive. The component text names the absent part in the failure.
template <typename P>
const auto& present(const P& pointer, const char* component) {
    return *base::requirePresent(pointer, component);
}

}  // namespace

// The tag keeps equal numbers of different types apart: a 32-bit 7 writes "integer" and 7, a
// 64-bit 7 writes "long" and 7, and a double 7 writes "double" and 7.
void IrWriter::write(const CoreLiteralValue& literal) {
    std::visit(
        [this](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                throw base::MissingValueError(std::string("value"));  // built literals always hold one
            } else if constexpr (std::is_same_v<T, bool>) {
                writer_.writeTag("boolean").writeBoolean(value);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                writer_.writeTag("integer").writeInt(value);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                writer_.writeTag("long").writeLong(value);
            } else if constexpr (std::is_same_v<T, double>) {
                writer_.writeTag("double").writeDouble(value);
            } else {
                // Stops the build when the literal variant gains a new alternative, which would
                // otherwise land in this branch and be treated as a string.
                static_assert(std::is_same_v<T, std::string>);
                writer_.writeTag("string").writeString(value);
            }
        },
        literal.value());
}

// No tag is written, so only their position tells the template and the captures apart.
void IrWriter::write(const CoreRuntimeType& runtimeType) {
    write(runtimeType.template_());
    write(runtimeType.captures());
}

// Two bare integers, told apart by order alone: type parameter 0 in local 3 writes 0, 3, and
// swapping the lines would give the bytes of parameter 3 in local 0.
void IrWriter::write(const CoreTypeCapture& capture) {
    writer_.writeInt(capture.typeParameterIndex());
    writer_.writeInt(capture.localIndex());
}

// Has the same layout per parameter as CoreCodec::writeTypeParameters. Parameter 0 with neither
// bound nor default writes 0, false, false, so an absent bound still takes its place and can't be
// confused with an absent default.
void IrWriter::write(const CoreTypeParameter& parameter) {
    writer_.writeInt(parameter.index());
    write(parameter.upperBound());
    write(parameter.defaultType());
}

// Spelled out by hand because the component walk would follow declaration order and put the type
// ahead of the kind.
void IrWriter::write(const CoreLocal& local) {
    writer_.writeInt(local.index());
    write(local.kind());
    write(local.type());
}

// The interface type leads, so each conformance starts with the same type bytes that serve as its
// sort key in the aggregate's set.
void IrWriter::write(const CoreConformance& conformance) {
    write(conformance.interfaceType());
    write(conformance.witnesses());
}

void IrWriter::write(const CoreAnnotationValue& value) {
    write(value.type());
    write(value.value());
}

// An absent content pointer fails, whereas an annotation value of null is a real Content object of
// kind Null and writes its tag alone.
void IrWriter::write(const CoreAnnotationValue::ContentPtr& content) {
    using Kind = CoreAnnotationValue::Content::Kind;
    const CoreAnnotationValue::Content& value = present(content, "value");
    switch (value.kind()) {
        case Kind::Literal: return writeNode("literal-value", value.as<CoreAnnotationValue::Literal>());
        case Kind::ListValue: return writeNode("list-value", value.as<CoreAnnotationValue::ListValue>());
        case Kind::Null: writer_.writeTag("null-value"); return;
        case Kind::ClassReference:
            return writeNode("class-reference", value.as<CoreAnnotationReference::ClassReference>());
        case Kind::CallableReference:
            return writeNode("callable-reference", value.as<CoreAnnotationReference::CallableReference>());
        case Kind::FieldReference:
            return writeNode("field-reference", value.as<CoreAnnotationReference::FieldReference>());
        case Kind::EnumReference:
            return writeNode("enum-reference", value.as<CoreAnnotationReference::EnumReference>());
    }
}

// Unlike the other pointer overloads, this one writes no tag: an initializer is its components
// alone.
void IrWriter::write(const CoreFieldInitializerPtr& initializer) {
    writeComponents(present(initializer, "initializer").components());
}

// The "-witness" suffix keeps these tags distinct from "callable" for a definition and "intrinsic"
// for an expression.
void IrWriter::write(const CoreWitnessTargetPtr& target) {
    using Kind = CoreWitnessTarget::Kind;
    const CoreWitnessTarget& value = present(target, "implementation");
    switch (value.kind()) {
        case Kind::Callable: return writeNode("callable-witness", value.as<CoreWitnessTarget::Callable>());
        case Kind::Intrinsic: return writeNode("intrinsic-witness", value.as<CoreWitnessTarget::Intrinsic>());
    }
}

// Aggregates and interfaces are written by hand because they hold sets that need sorting; the
// other kinds go through writeNode in declaration order. A component added to either of these two
// must also be added here, or it won't reach the encoding. A kind with no case would leave the
// switch with nothing written, so every new kind needs a case and a tag, as in the other switches
// below.
void IrWriter::write(const CoreDefinitionPtr& definition) {
    using Kind = CoreDefinition::Kind;
    const CoreDefinition& value = present(definition, "definition");
    switch (value.kind()) {
        case Kind::Aggregate: {
            const auto& aggregate = value.as<CoreDefinition::Aggregate>();
            writer_.writeTag("aggregate");
            write(aggregate.nominalType());
            write(aggregate.kind());
            write(aggregate.valueCategory());
            write(aggregate.typeParameters());
            write(aggregate.parentType());
            write(aggregate.fieldCount());
            write(aggregate.fields());
            write(aggregate.dispatch());
            write(aggregate.constructors());
            // A set, sorted by the canonical bytes of each interface type.
            writeSortedSet(
                writer_, aggregate.conformances(),
                [this](const CoreConformance& conformance) {
                    // Keys are made with the same mapper as the written entries, so the order
                    // follows the mapped links and not the order of declaration. The entry
                    // callback ignores its writer argument and appends to writer_, so the two must
                    // be the same writer.
                    return CoreCodec::typeKey(conformance.interfaceType(), linkMapper_);
                },
                [this](CanonicalWriter&, const CoreConformance& conformance) { write(conformance); });
            return;
        }
        case Kind::Interface: {
            const auto& interface = value.as<CoreDefinition::Interface>();
            writer_.writeTag("interface");
            write(interface.nominalType());
            write(interface.typeParameters());
            // Passing these two lists to the plain vector overload would keep their declaration
            // order, and the same interface with its parents or methods listed differently would
            // then get other bytes.
            CoreCodec::writeTypeSet(writer_, interface.directParents(), linkMapper_);
            CoreCodec::writeReferenceSet(writer_, interface.declaredMethods(), linkMapper_);
            return;
        }
        case Kind::Enum: return writeNode("enum", value.as<CoreDefinition::Enum>());
        case Kind::MethodSignature: return writeNode("method-signature", value.as<CoreDefinition::MethodSignature>());
        case Kind::Callable: return writeNode("callable", value.as<CoreDefinition::Callable>());
        case Kind::BuiltinConformance:
            return writeNode("builtin-conformance", value.as<CoreDefinition::BuiltinConformance>());
    }
}

void IrWriter::write(const CoreBlockPtr& block) { writeNode("block", present(block, "block")); }

// Nested blocks and expressions are reached through the components, so the recursion follows the
// tree. Node indexes are dropped at every level: two return statements that differ only in having
// index 4 and index 9 give the same bytes.
void IrWriter::write(const CoreStatementPtr& statement) {
    using Kind = CoreStatement::Kind;
    const CoreStatement& node = present(statement, "statement");
    switch (node.kind()) {
        case Kind::LocalDeclaration: return writeNode("local-declaration", node.as<CoreStatement::LocalDeclaration>());
        case Kind::LocalAssignment: return writeNode("local-assignment", node.as<CoreStatement::LocalAssignment>());
        case Kind::FieldAssignment: return writeNode("field-assignment", node.as<CoreStatement::FieldAssignment>());
        case Kind::IntrinsicAssignment:
            return writeNode("intrinsic-assignment", node.as<CoreStatement::IntrinsicAssignment>());
        case Kind::ReferenceAssignment:
            return writeNode("reference-assignment", node.as<CoreStatement::ReferenceAssignment>());
        case Kind::ExpressionStatement:
            return writeNode("expression-statement", node.as<CoreStatement::ExpressionStatement>());
        // Tags are fixed text, not derived from the enumerator, so renaming IfStatement leaves the
        // bytes alone while editing "if" does not.
        case Kind::IfStatement: return writeNode("if", node.as<CoreStatement::IfStatement>());
        case Kind::ConditionalForStatement:
            return writeNode("conditional-for", node.as<CoreStatement::ConditionalForStatement>());
        case Kind::ForStatement: return writeNode("for", node.as<CoreStatement::ForStatement>());
        case Kind::TryStatement: return writeNode("try", node.as<CoreStatement::TryStatement>());
        case Kind::ThrowStatement: return writeNode("throw", node.as<CoreStatement::ThrowStatement>());
        case Kind::ReturnStatement: return writeNode("return", node.as<CoreStatement::ReturnStatement>());
        case Kind::YieldStatement: return writeNode("yield", node.as<CoreStatement::YieldStatement>());
        case Kind::BreakStatement: return writeNode("break", node.as<CoreStatement::BreakStatement>());
    }
}

// Checks the pointer once, then shares writeExpression with collection elements, which arrive
// already dereferenced.
void IrWriter::write(const CoreExpressionPtr& expression) { writeExpression(present(expression, "expression")); }

void IrWriter::writeExpression(const CoreExpression& node) {
    using Kind = CoreExpression::Kind;
    switch (node.kind()) {
        case Kind::AddressField: return writeNode("address-field", node.as<CoreExpression::AddressField>());
        case Kind::AddressLocal: return writeNode("address-local", node.as<CoreExpression::AddressLocal>());
        case Kind::Binary: {
            // The operator comes before its operands.
            const auto& binary = node.as<CoreExpression::Binary>();
            // For 5 - 2 the items are "binary", SUBTRACT, the literal 5, the literal 2 and the
            // result type. writeNode would place the operator second. Its skipping of the node
            // index doesn't apply here either, so the index is simply not written.
            writer_.writeTag("binary");
            write(binary.operator_());
            write(binary.left());
            write(binary.right());
            write(binary.type());
            return;
        }
        case Kind::Call: return writeNode("call", node.as<CoreExpression::Call>());
        case Kind::Closure: return writeNode("closure", node.as<CoreExpression::Closure>());
        case Kind::CollectionLiteral:
            return writeNode("collection-literal", node.as<CoreExpression::CollectionLiteral>());
        case Kind::Construct: return writeNode("construct", node.as<CoreExpression::Construct>());
        case Kind::CopyObject: return writeNode("copy-object", node.as<CoreExpression::CopyObject>());
        case Kind::Dereference: return writeNode("dereference", node.as<CoreExpression::Dereference>());
        case Kind::EnumConstruct: return writeNode("enum-construct", node.as<CoreExpression::EnumConstruct>());
        case Kind::FieldRead: return writeNode("field-read", node.as<CoreExpression::FieldRead>());
        case Kind::Index: return writeNode("index", node.as<CoreExpression::Index>());
        case Kind::InterfaceCall: return writeNode("interface-call", node.as<CoreExpression::InterfaceCall>());
        case Kind::Intrinsic: return writeNode("intrinsic", node.as<CoreExpression::Intrinsic>());
        case Kind::Invoke: return writeNode("invoke", node.as<CoreExpression::Invoke>());
        case Kind::Let: return writeNode("let", node.as<CoreExpression::Let>());
        case Kind::Literal: return writeNode("literal", node.as<CoreExpression::Literal>());
        case Kind::LocalRead: return writeNode("local-read", node.as<CoreExpression::LocalRead>());
        // This tag is "null", while the null of an annotation value is "null-value".
        case Kind::NullLiteral: return writeNode("null", node.as<CoreExpression::NullLiteral>());
        case Kind::ParameterProvided:
            return writeNode("parameter-provided", node.as<CoreExpression::ParameterProvided>());
        case Kind::Switch: return writeNode("switch", node.as<CoreExpression::Switch>());
        case Kind::Unary: return writeNode("unary", node.as<CoreExpression::Unary>());
    }
}

// An ordinary expression gets two tags, "element" and then its own kind, so a literal in a list
// starts with "element", "literal". The kind is read through elementKind because an expression
// node also has a kind of its own.
void IrWriter::write(const CoreCollectionElementPtr& element) {
    using Kind = CoreCollectionElement::Kind;
    const CoreCollectionElement& node = present(element, "element");
    switch (node.elementKind()) {
        case Kind::Expression: writer_.writeTag("element"); return writeExpression(node.as<CoreExpression>());
        case Kind::Conditional: return writeNode("conditional-element", node.as<CoreCollectionElement::Conditional>());
        case Kind::Repeated: return writeNode("repeated-element", node.as<CoreCollectionElement::Repeated>());
    }
}

// The wildcard writes its tag and nothing else, so all wildcards encode alike, wherever they stand
// in the tree.
void IrWriter::write(const CorePatternPtr& pattern) {
    using Kind = CorePattern::Kind;
    const CorePattern& node = present(pattern, "pattern");
    switch (node.kind()) {
        case Kind::Variant: return writeNode("variant-pattern", node.as<CorePattern::Variant>());
        case Kind::Binding: return writeNode("binding-pattern", node.as<CorePattern::Binding>());
        case Kind::Wildcard: writer_.writeTag("wildcard-pattern"); return;
        case Kind::Literal: return writeNode("literal-pattern", node.as<CorePattern::Literal>());
    }
}

// The "interface" tag has the same text as the one for interface definitions; the two are told
// apart by where they occur, since an iteration is written only in an iteration's place.
void IrWriter::write(const CoreIterationPtr& iteration) {
    using Kind = CoreIteration::Kind;
    const CoreIteration& node = present(iteration, "iteration");
    switch (node.kind()) {
        case Kind::Builtin: return writeNode("builtin", node.as<CoreIteration::Builtin>());
        case Kind::Interface: return writeNode("interface", node.as<CoreIteration::Interface>());
    }
}

}  // namespace vesk::core::detail
