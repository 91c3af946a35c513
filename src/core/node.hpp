#pragma once

#include <cstdint>
#include <memory>

#include "core/record.hpp"

// The closed families of a callable body's tree. Blocks hold statements,
// statements hold expressions and blocks, expressions hold switch cases and
// collection elements that hold expressions again; every member is declared
// in its own header (body.hpp, expression.hpp, statement.hpp, pattern.hpp).
// Dispatch with an exhaustive switch over the family's kind, then `as<T>()`.
namespace vesk::core {

class CoreNode;
class CoreCollectionElement;
class CoreExpression;
class CoreStatement;
class CorePattern;
class CoreIteration;
class CoreBlock;

using CoreNodePtr = std::shared_ptr<const CoreNode>;
using CoreCollectionElementPtr = std::shared_ptr<const CoreCollectionElement>;
using CoreExpressionPtr = std::shared_ptr<const CoreExpression>;
using CoreStatementPtr = std::shared_ptr<const CoreStatement>;
using CorePatternPtr = std::shared_ptr<const CorePattern>;
using CoreIterationPtr = std::shared_ptr<const CoreIteration>;
using CoreBlockPtr = std::shared_ptr<const CoreBlock>;

// Every body node that carries a node index: its number within the
// definition, the key of its source span. Node 0 is the definition itself.
class CoreNode : public detail::Record {
public:
    enum class Kind { Block, Statement, CollectionElement, FieldInitializer };

    VESK_CORE_FAMILY_KIND(Kind, nodeKind)
    [[nodiscard]] virtual std::int32_t nodeIndex() const noexcept = 0;

protected:
    CoreNode(Kind kind, std::int32_t hash) noexcept : Record(hash), kind_(kind) {}

private:
    Kind kind_;
};

// One element of a collection literal. Every expression is one; test for an
// expression first, then the conditional, then the repeated element.
class CoreCollectionElement : public CoreNode {
public:
    enum class Kind { Expression, Conditional, Repeated };
    class Conditional;
    class Repeated;

    VESK_CORE_FAMILY_KIND(Kind, elementKind)

protected:
    CoreCollectionElement(Kind kind, std::int32_t hash) noexcept
        : CoreNode(CoreNode::Kind::CollectionElement, hash), kind_(kind) {}

private:
    Kind kind_;
};

// The 22 expression kinds (expression.hpp).
class CoreExpression : public CoreCollectionElement {
public:
    enum class Kind {
        AddressField,
        AddressLocal,
        Binary,
        Call,
        Closure,
        CollectionLiteral,
        Construct,
        CopyObject,
        Dereference,
        EnumConstruct,
        FieldRead,
        Index,
        InterfaceCall,
        Intrinsic,
        Invoke,
        Let,
        Literal,
        LocalRead,
        NullLiteral,
        ParameterProvided,
        Switch,
        Unary,
    };
    class AddressField;
    class AddressLocal;
    class Binary;
    class Call;
    class Closure;
    class CollectionLiteral;
    class Construct;
    class CopyObject;
    class Dereference;
    class EnumConstruct;
    class FieldRead;
    class Index;
    class InterfaceCall;
    class Intrinsic;
    class Invoke;
    class Let;
    class Literal;
    class LocalRead;
    class NullLiteral;
    class ParameterProvided;
    class Switch;
    class Unary;

    VESK_FAMILY_MEMBER(CoreCollectionElement::Kind::Expression)
    static constexpr std::string_view simpleName = "CoreExpression";

    VESK_CORE_FAMILY_KIND(Kind, kind)

protected:
    CoreExpression(Kind kind, std::int32_t hash) noexcept
        : CoreCollectionElement(CoreCollectionElement::Kind::Expression, hash), kind_(kind) {}

private:
    Kind kind_;
};

// The 14 statement kinds (statement.hpp).
class CoreStatement : public CoreNode {
public:
    enum class Kind {
        LocalDeclaration,
        LocalAssignment,
        FieldAssignment,
        IntrinsicAssignment,
        ReferenceAssignment,
        ExpressionStatement,
        IfStatement,
        ConditionalForStatement,
        ForStatement,
        TryStatement,
        ThrowStatement,
        ReturnStatement,
        YieldStatement,
        BreakStatement,
    };
    class LocalDeclaration;
    class LocalAssignment;
    class FieldAssignment;
    class IntrinsicAssignment;
    class ReferenceAssignment;
    class ExpressionStatement;
    class IfStatement;
    class ConditionalForStatement;
    class ForStatement;
    class TryStatement;
    class ThrowStatement;
    class ReturnStatement;
    class YieldStatement;
    class BreakStatement;

    VESK_CORE_FAMILY_KIND(Kind, kind)

    // The index checks every statement makes: "node index must not be
    // negative", "local index must not be negative".
    static void requireNode(std::int32_t nodeIndex) { check::NodeIndex::apply(nodeIndex, "nodeIndex"); }
    static void requireLocal(std::int32_t localIndex) { check::LocalIndex::apply(localIndex, "localIndex"); }

protected:
    CoreStatement(Kind kind, std::int32_t hash) noexcept : CoreNode(CoreNode::Kind::Statement, hash), kind_(kind) {}

private:
    Kind kind_;
};

// What a switch case matches (pattern.hpp). Not a node.
class CorePattern : public detail::Record {
public:
    enum class Kind { Variant, Binding, Wildcard, Literal };
    class Variant;
    class Binding;
    class Wildcard;
    class Literal;

    VESK_CORE_FAMILY_KIND(Kind, kind)

protected:
    CorePattern(Kind kind, std::int32_t hash) noexcept : Record(hash), kind_(kind) {}

private:
    Kind kind_;
};

// How a loop or a repeated element obtains and advances an iterator
// (pattern.hpp). Not a node.
class CoreIteration : public detail::Record {
public:
    enum class Kind { Builtin, Interface };
    class Builtin;
    class Interface;

    VESK_CORE_FAMILY_KIND(Kind, kind)

protected:
    CoreIteration(Kind kind, std::int32_t hash) noexcept : Record(hash), kind_(kind) {}

private:
    Kind kind_;
};

}  // namespace vesk::core
