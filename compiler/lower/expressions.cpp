/*
 * Lowers expression nodes to core expressions: expression picks a handler by node kind, and the
 * handler joins the checker's resolution and type with its lowered operands. A node's number is
 * taken before its operands are lowered, and a hidden or declared local exists before the parts
 * that read it. Long operator chains and builder blocks have no direct core form and become a
 * `let` around a one-case switch. A lambda is lowered by a nested BodyLowering into its own
 * definition, and just a closure over it stays in the tree.
 */
#include <charconv>
#include <cmath>

#include "base/text.hpp"
#include "compiler/lower/lowering.hpp"

namespace vesk::compiler::lower::detail {
namespace {

using core::CoreExpression;
using core::CoreType;

// COALESCE, AND and OR are plain binary operators here; no branch is built for them. A token
// without an entry gives an empty result, which chainLinks turns into a failure.
std::optional<core::CoreBinaryOperator> binaryOperator(TokenKind kind) {
    switch (kind) {
        case TokenKind::PipePipe: return core::CoreBinaryOperator::OR;
        case TokenKind::AmpAmp: return core::CoreBinaryOperator::AND;
        case TokenKind::EqualEqual: return core::CoreBinaryOperator::EQUAL;
        case TokenKind::BangEqual: return core::CoreBinaryOperator::NOT_EQUAL;
        case TokenKind::Less: return core::CoreBinaryOperator::LESS;
        case TokenKind::LessEqual: return core::CoreBinaryOperator::LESS_EQUAL;
        case TokenKind::Greater: return core::CoreBinaryOperator::GREATER;
        case TokenKind::GreaterEqual: return core::CoreBinaryOperator::GREATER_EQUAL;
        case TokenKind::PlusPlus: return core::CoreBinaryOperator::STRING_CONCAT;
        case TokenKind::QuestionQuestion: return core::CoreBinaryOperator::COALESCE;
        case TokenKind::Plus: return core::CoreBinaryOperator::ADD;
        case TokenKind::Minus: return core::CoreBinaryOperator::SUBTRACT;
        case TokenKind::Star: return core::CoreBinaryOperator::MULTIPLY;
        case TokenKind::Slash: return core::CoreBinaryOperator::DIVIDE;
        case TokenKind::Percent: return core::CoreBinaryOperator::REMAINDER;
        default: return std::nullopt;
    }
}

// The digits of a numeric literal without separators and suffix.
std::string digitsOf(std::string_view text) {
    // "1_000L" becomes "1000". Neither dropped character is a hexadecimal digit, so hexadecimal
    // literals pass through with their value intact.
    std::string digits;
    for (const char c : text) {
        if (c != '_' && c != 'L') {
            digits += c;
        }
    }
    return digits;
}

// An integer literal's magnitude; the parser has checked its range.
std::uint64_t magnitude(const std::string& digits) {
    // std::from_chars accepts no "0x" prefix, so the prefix both selects base 16 and is skipped:
    // "0xFF" is read from its third character and gives 255. The length test comes first so that a
    // one-digit literal is never indexed at position 1.
    const bool hex = digits.size() > 2 && (digits[1] == 'x' || digits[1] == 'X');
    std::uint64_t value = 0;
    const char* begin = digits.data() + (hex ? 2 : 0);
    std::from_chars(begin, digits.data() + digits.size(), value, hex ? 16 : 10);
    return value;
}

}  // namespace

// Gives the constant a literal stands for, with the sign folded in when the node is flagged as
// negated. The static type of each returned value matters, since CoreLiteralValue takes its
// alternative from it: the same number as int32, int64 or double is a different constant.
core::CoreLiteralValue BodyLowering::literalValue(NodeId node) const {
    const Node& current = tree_.node(node);
    const bool negated = current.has(Negated);
    switch (current.kind) {
        case NodeKind::IntegerLiteral: {
            const std::uint64_t raw = magnitude(digitsOf(tree_.tokenText(current.token)));
            // The negation is done on unsigned values, where wrapping is defined. For 5, `~raw +
            // 1` ends in the 32 bits FFFFFFFB, which is -5. For 2147483648 the low 32 bits are
            // 80000000, the smallest Integer, which a signed negation of a 32-bit value could not
            // reach.
            const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(negated ? (~raw + 1) : raw));
            // Typed from what was expected there: the same value as a Long or a Double.
            const std::string type = builtinIdOf(typeOf(node));
            if (type == "std.core.Long") {
                return static_cast<std::int64_t>(value);
            }
            if (type == "std.core.Double") {
                return static_cast<double>(value);
            }
            return value;
        }
        case NodeKind::LongLiteral: {
            const std::uint64_t raw = magnitude(digitsOf(tree_.tokenText(current.token)));
            // The same wrapping negation over the full 64 bits, so that the smallest Long, whose
            // magnitude does not fit a signed 64-bit integer, comes out right.
            return static_cast<std::int64_t>(negated ? (~raw + 1) : raw);
        }
        case NodeKind::DoubleLiteral: {
            const std::string digits = digitsOf(tree_.tokenText(current.token));
            double parsed = 0;
            std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
            // The sign is applied to the parsed double, so `-0.0` keeps its negative zero.
            return negated ? -parsed : parsed;
        }
        case NodeKind::StringLiteral: return tree_.literalText(current.token);
        case NodeKind::CodePointLiteral: {
            // Code points are Integer values of type CodePoint.
            const std::u16string units = base::utf8ToUtf16(tree_.literalText(current.token));
            // A single unit is the code point itself, and an empty text gives 0 instead of a read
            // past the end.
            char32_t scalar = units.empty() ? 0 : units[0];
            if (units.size() == 2) {
                // Two units form a surrogate pair. For D83D DE00 the high part gives 3D shifted
                // left by ten bits, F400, the low part gives 200, and with 10000 added the result
                // is 1F600.
                scalar = 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (static_cast<char32_t>(units[1]) - 0xDC00);
            }
            return static_cast<std::int32_t>(scalar);
        }
        case NodeKind::BooleanLiteral: return tree_.token(current.token).kind == TokenKind::KwTrue;
        // A null literal ends here too, because it has no constant value. That is why literal
        // looks for it before asking for one.
        default: fail(node, "a literal of kind " + std::string(name(current.kind)));
    }
}

// Null has a core node of its own that carries just the type. The other literals take the type the
// checker gave the node, so an integer literal used as a Long is typed Long and holds a 64-bit
// value.
CoreExpressionPtr BodyLowering::literal(NodeId node) {
    const std::int32_t index = number(node);
    if (tree_.node(node).kind == NodeKind::NullLiteral) {
        return CoreExpression::NullLiteral::make({.nodeIndex = index, .type = typeOf(node)});
    }
    return CoreExpression::Literal::make({.nodeIndex = index, .value = literalValue(node), .type = typeOf(node)});
}

CoreExpressionPtr BodyLowering::expression(NodeId node) {
    switch (tree_.node(node).kind) {
        case NodeKind::IntegerLiteral:
        case NodeKind::LongLiteral:
        case NodeKind::DoubleLiteral:
        case NodeKind::StringLiteral:
        case NodeKind::CodePointLiteral:
        case NodeKind::BooleanLiteral:
        case NodeKind::NullLiteral: return literal(node);
        case NodeKind::Identifier: return identifier(node);
        case NodeKind::This: return thisValue(node);
        case NodeKind::Member: return member(node);
        case NodeKind::Call: return call(node);
        case NodeKind::Index: return index(node);
        case NodeKind::Reference: return reference(node);
        case NodeKind::NonNull: {
            const std::int32_t index = number(node);
            return CoreExpression::Unary::make({.nodeIndex = index,
                                                .operator_ = core::CoreUnaryOperator::NON_NULL,
                                                .operand = expression(tree_.child(node, 0)),
                                                .type = typeOf(node)});
        }
        case NodeKind::Unary: return unary(node);
        case NodeKind::Binary: return binary(node);
        case NodeKind::Lambda: {
            // A builder block is written as a lambda, and just the checker's record tells the two
            // apart. The lookup has to come first, or the block would be lowered to a closure and
            // its elements would not reach the builder.
            const auto builder = results_.builderBlocks.find(node);
            return builder == results_.builderBlocks.end() ? lambda(node) : builderBlock(node, builder->second);
        }
        case NodeKind::Switch: return switchExpression(node);
        case NodeKind::ConditionalExpression: return conditional(node);
        case NodeKind::CollectionLiteral: return collection(node);
        default: fail(node, "an expression of kind " + std::string(name(tree_.node(node).kind)));
    }
}

// The type is passed in and not read from a node, because a null-safe access gives its inner read
// the non-null form of the node's type.
CoreExpressionPtr BodyLowering::fieldRead(std::int32_t index, CoreExpressionPtr receiver, const Resolution& field,
                                          bool nullSafe, const CoreTypePtr& type) {
    return CoreExpression::FieldRead::make({.nodeIndex = index,
                                            .receiver = std::move(receiver),
                                            .field = lowering_.fieldReference(field.declaration, field.index),
                                            .nullSafe = nullSafe,
                                            .type = type});
}

// A getter is called in one of two forms, matching how lowerCallable built it. On a type, the
// object is the call's receiver and the type's arguments travel as receiverTypeArguments. In an
// extension, the object is argument 0 and the extension's type arguments are passed reified. Both
// are direct calls, since accessors hold no dispatch slot.
CoreExpressionPtr BodyLowering::getterCall(std::int32_t index, CoreExpressionPtr receiver, const Resolution& property,
                                           bool nullSafe, const CoreTypePtr& type, const CoreTypePtr& receiverType) {
    // The callers pass no node down to this level, so the failure is reported without one.
    if (property.callable < 0) {
        fail(absentNode, "a property without its getter");
    }
    const CallableInfo& getter = lowering_.callable(property.callable);
    if (getter.owner >= 0) {
        return CoreExpression::Call::make({.nodeIndex = index,
                                           .target = refer(index, lowering_.callableLink(property.callable)),
                                           .receiver = std::move(receiver),
                                           .arguments = {},
                                           .reifiedArguments = {},
                                           .receiverTypeArguments = ownerArguments(receiverType, getter.owner),
                                           .virtual_ = false,
                                           .nullSafe = nullSafe,
                                           .type = type});
    }
    std::vector<core::CoreArgument> arguments;
    arguments.emplace_back(core::CoreArgument::Fields{.value = std::move(receiver), .parameterIndex = 0});
    return CoreExpression::Call::make({.nodeIndex = index,
                                       .target = refer(index, lowering_.callableLink(property.callable)),
                                       .receiver = std::nullopt,
                                       .arguments = std::move(arguments),
                                       .reifiedArguments = extensionArguments(receiverType, getter.extension, {}),
                                       .receiverTypeArguments = {},
                                       .virtual_ = false,
                                       .nullSafe = false,
                                       .type = type});
}

CoreExpressionPtr BodyLowering::identifier(NodeId node) {
    // A bare name can stand for a local, for a member of `this`, or for a constant. Member forms
    // behave as if `this.` had been written, so they need a `this` in scope.
    const Resolution& how = resolution(node);
    const CoreTypePtr type = typeOf(node);
    switch (how.kind) {
        case TargetKind::Local: {
            // The checker's local index is translated to this body's own, which differs inside a
            // lambda, where captured locals are registered anew. The type is read from that local,
            // so the read agrees with its declaration.
            const std::int32_t local = localOf(how.index);
            return CoreExpression::LocalRead::make(
                {.nodeIndex = number(node), .localIndex = local, .type = locals_[static_cast<std::size_t>(local)].type()});
        }
        case TargetKind::Field: {
            // The number is taken in a statement of its own. Inside the argument list below, its
            // order relative to thisValue would be unspecified, and the numbering could change
            // from one compiler to another.
            const std::int32_t index = number(node);
            return fieldRead(index, thisValue(node), how, false, type);
        }
        case TargetKind::Property: {
            const std::int32_t index = number(node);
            const CoreTypePtr receiverType = locals_[static_cast<std::size_t>(*thisLocal_)].type();
            return getterCall(index, thisValue(node), how, false, type, receiverType);
        }
        case TargetKind::BuiltinMember: {
            const std::int32_t index = number(node);
            if (!how.intrinsic) {
                // The checker marks such a member with the intrinsic that carries it out. Without
                // one there is nothing to emit, so lowering stops before the empty optional is
                // read.
                fail(node, "a built-in member without its operation");
            }
            return CoreExpression::Intrinsic::make({.nodeIndex = index,
                                                    .intrinsic = *how.intrinsic,
                                                    .receiver = thisValue(node),
                                                    .arguments = {},
                                                    .runtimeType = std::nullopt,
                                                    .runtimeDependencies = {},
                                                    .nullSafe = false,
                                                    .type = type});
        }
        case TargetKind::Function: {
            // A constant: its callable gives the value.
            const std::int32_t index = number(node);
            return CoreExpression::Call::make({.nodeIndex = index,
                                               .target = refer(index, lowering_.callableLink(how.callable)),
                                               .receiver = std::nullopt,
                                               .arguments = {},
                                               .reifiedArguments = {},
                                               .receiverTypeArguments = {},
                                               .virtual_ = false,
                                               .nullSafe = false,
                                               .type = type});
        }
        default: fail(node, "a name that stands for " + std::to_string(static_cast<int>(how.kind)));
    }
}

// Handles three cases: a null-safe access goes through a guard, a plain access lowers its receiver
// and passes it to memberOf, and an enum variant is constructed without lowering the receiver,
// which names a type and not a value.
CoreExpressionPtr BodyLowering::member(NodeId node) {
    const Resolution& how = resolution(node);
    const NodeId receiverNode = tree_.child(node, slot(NodeKind::Member, "receiver"));
    const bool nullSafe = tree_.node(node).has(NullSafe);
    const CoreTypePtr type = typeOf(node);
    // A variant is left out because its receiver has no value that could be null.
    if (nullSafe && how.kind != TargetKind::Variant) {
        // Field reads, getter calls and built-in members do not test their
        // receiver for null: the guard does, and the member reads the kept one.
        return nullGuarded(node, receiverNode, type, [&](std::int32_t bound) {
            // Within the guard the receiver is known to be non-null, so the member is typed by the
            // non-null form of the whole expression's type. For `a?.size` of type `Integer?`, the
            // inner read is an Integer, and the nullable type belongs to the guard around it.
            const std::int32_t index = number(node);
            const CoreTypePtr& receiverType = locals_[static_cast<std::size_t>(bound)].type();
            CoreExpressionPtr receiver =
                CoreExpression::LocalRead::make({.nodeIndex = number(node), .localIndex = bound, .type = receiverType});
            return memberOf(index, std::move(receiver), how, core::CoreTypeRelations::nonNullable(type), receiverType);
        });
    }
    const std::int32_t index = number(node);
    if (how.kind != TargetKind::Variant) {
        const CoreTypePtr receiverType = typeOf(receiverNode);
        return memberOf(index, expression(receiverNode), how, type, receiverType);
    }
    switch (how.kind) {
        case TargetKind::Variant: {
            const TypeDeclaration& declaration = lowering_.type(how.declaration);
            // A variant reached through a plain member access carries no payload, hence the empty
            // arguments. The runtime type comes from the checked type of the node, which also
            // holds the enum's type arguments.
            return CoreExpression::EnumConstruct::make(
                {.nodeIndex = index,
                 .target = lowering_.typeLink(how.declaration),
                 .variantKey = declaration.variants[static_cast<std::size_t>(how.index)].name,
                 .runtimeType = runtimeType(type),
                 .arguments = {},
                 .type = type});
        }
        default: fail(node, "a member that stands for " + std::to_string(static_cast<int>(how.kind)));
    }
}

// Shared by plain and null-safe access, which differ in how the receiver and its type are
// obtained. Null-safety is off in each form built here, because the guard has already done the
// test by this point.
CoreExpressionPtr BodyLowering::memberOf(std::int32_t index, CoreExpressionPtr receiver, const Resolution& how,
                                         const CoreTypePtr& type, const CoreTypePtr& receiverType) {
    switch (how.kind) {
        case TargetKind::Field: return fieldRead(index, std::move(receiver), how, false, type);
        case TargetKind::Property: return getterCall(index, std::move(receiver), how, false, type, receiverType);
        case TargetKind::BuiltinMember:
            if (!how.intrinsic) {
                fail(absentNode, "a built-in member without its operation");
            }
            return CoreExpression::Intrinsic::make({.nodeIndex = index,
                                                    .intrinsic = *how.intrinsic,
                                                    .receiver = std::move(receiver),
                                                    .arguments = {},
                                                    .runtimeType = std::nullopt,
                                                    .runtimeDependencies = {},
                                                    .nullSafe = false,
                                                    .type = type});
        default: fail(absentNode, "a member that stands for " + std::to_string(static_cast<int>(how.kind)));
    }
}

CoreExpressionPtr BodyLowering::unary(NodeId node) {
    const std::int32_t index = number(node);
    // Two operators share the node kind: a minus token negates, and any other is taken as logical
    // not. A minus folded into a number literal does not come this way, as literalValue handles it
    // through the node's flag.
    const bool negate = tree_.token(tree_.node(node).token).kind == TokenKind::Minus;
    return CoreExpression::Unary::make({.nodeIndex = index,
                                        .operator_ = negate ? core::CoreUnaryOperator::NEGATE : core::CoreUnaryOperator::NOT,
                                        .operand = expression(tree_.child(node, 0)),
                                        .type = typeOf(node)});
}

// A chain of one operator nests to the left as deep as it is long (`a + b + c ...`): it is lowered in a
// loop, and one longer than a segment (`chainSegment` links) as `let $chain = <first segment>` around a
// switch over it whose one case runs `$chain = $chain op ...` a segment at a time and yields the last.
// The core tree of a chain is then never deeper than a segment, so no later stage walks it deeper;
// evaluation order, grouping and short-circuiting are those of the chain.
CoreExpressionPtr BodyLowering::binary(NodeId node) {
    // The chain lists its links from the outermost in, so the first entry is this node and the
    // last is the link that holds the leftmost operand. Chains that fit one segment, a single
    // operator among them, become plain nested binaries.
    const std::vector<NodeId> chain = tree_.operatorChain(node);
    if (chain.size() <= chainSegment) {
        return chainLinks(chain, std::nullopt);
    }
    const std::span<const NodeId> links(chain);
    // Segments from the innermost link out; the first takes what does not fill a whole one.
    std::size_t end = chain.size();
    // The first segment takes between one link and a full segment, so that the rest divides
    // evenly. With segments of 4, ten links give 10 - 4 * (9 / 4) = 2 first and then two segments
    // of 4. Eight links give 8 - 4 * (7 / 4) = 4, which is why 1 is subtracted before dividing:
    // the first segment is never empty.
    const std::size_t firstLinks = end - chainSegment * ((end - 1) / chainSegment);
    // This is the outermost link of the first segment, so its type is the type of the value
    // `$chain` starts with.
    const NodeId firstEnd = chain[end - firstLinks];
    const CoreTypePtr type = typeOf(firstEnd);
    const std::int32_t local = hidden(type, core::CoreLocalKind::VARIABLE, "$chain");
    const std::int32_t index = number(node);
    // The first segment is the `let` initializer and starts from the real leftmost operand. Later
    // segments pass the local instead, and that is what cuts the nesting.
    CoreExpressionPtr first = chainLinks(links.subspan(end - firstLinks, firstLinks), std::nullopt);
    end -= firstLinks;
    const std::int32_t switchIndex = number(node);
    CoreExpressionPtr value =
        CoreExpression::LocalRead::make({.nodeIndex = number(node), .localIndex = local, .type = type});
    const std::int32_t blockIndex = number(node);
    std::vector<core::CoreStatementPtr> statements;
    // Walks from the inner segments outwards, which is evaluation order. With ten links and
    // segments of 4, end is 8 here: links 4 to 7 are assigned to `$chain`, end drops to 4, and the
    // loop stops with the last segment left for the yield.
    for (; end > chainSegment; end -= chainSegment) {
        const std::int32_t statementIndex = number(chain[end - chainSegment]);
        statements.push_back(core::CoreStatement::LocalAssignment::make(
            {.nodeIndex = statementIndex,
             .localIndex = local,
             .value = chainLinks(links.subspan(end - chainSegment, chainSegment), local)}));
    }
    const std::int32_t yieldIndex = number(node);
    // By now end equals one whole segment, the outermost links, and their value is that of the
    // whole chain. Short-circuiting survives the cuts because each segment begins by reading
    // `$chain`: once an `&&` chain is false, later segments find false on their left and skip
    // their right operands.
    statements.push_back(core::CoreStatement::YieldStatement::make(
        {.nodeIndex = yieldIndex, .value = chainLinks(links.first(end), local)}));
    std::vector<core::CoreSwitchCase> cases;
    // A wildcard matches whatever the value is, so the case always runs. The switch is there to
    // give an expression a place for statements.
    cases.emplace_back(core::CoreSwitchCase::Fields{
        .pattern = core::CorePattern::Wildcard::instance(),
        .body = core::CoreBlock::make({.nodeIndex = blockIndex, .statements = std::move(statements)})});
    CoreExpressionPtr run = CoreExpression::Switch::make(
        {.nodeIndex = switchIndex, .value = std::move(value), .cases = std::move(cases), .type = typeOf(node)});
    return CoreExpression::Let::make(
        {.nodeIndex = index, .localIndex = local, .initializer = std::move(first), .body = std::move(run)});
}

// Builds the nested binaries for a run of links given outermost first, and the run must not be
// empty. The left end is either the real operand or a read of the given local, which then holds
// the value of the links further in.
CoreExpressionPtr BodyLowering::chainLinks(std::span<const NodeId> links, std::optional<std::int32_t> start) {
    // Numbers are collected before any operand is lowered because the tree is built from the
    // inside out. Each link still gets its number ahead of its operands and of the links below it,
    // as it would under plain recursion.
    std::vector<std::int32_t> indexes;
    for (const NodeId link : links) {
        indexes.push_back(number(link));
    }
    const NodeId firstOperand = tree_.child(links.back(), slot(NodeKind::Binary, "left"));
    CoreExpressionPtr left = start ? CoreExpression::LocalRead::make(
                                         {.nodeIndex = number(firstOperand), .localIndex = *start, .type = typeOf(firstOperand)})
                                   : expression(firstOperand);
    // Counts down from the innermost link. For `a + b + c` the links are `(a + b) + c` and `a +
    // b`: the first pass makes `a + b`, the second puts it on the left of `+ c`. Testing before
    // the decrement keeps the unsigned index from wrapping below 0.
    for (std::size_t i = links.size(); i-- > 0;) {
        const NodeId link = links[i];
        const auto linkOperator = binaryOperator(tree_.token(tree_.node(link).token).kind);
        if (!linkOperator) {
            fail(link, "an operator without a core form");
        }
        CoreExpressionPtr right = expression(tree_.child(link, slot(NodeKind::Binary, "right")));
        const NodeId leftNode = tree_.child(link, slot(NodeKind::Binary, "left"));
        if (*linkOperator == core::CoreBinaryOperator::STRING_CONCAT && builtinIdOf(typeOf(leftNode)) != "std.core.String") {
            // `++` joins texts: a left operand that is no String joins by its text form.
            const CoreTypePtr text = lowering_.builtin("String");
            // In `1 ++ "a" ++ "b"` just the innermost link has a left operand that is no String,
            // so the conversion wraps `1` once. The next link's left is itself a `++` of type
            // String and stays as it is. Right operands are passed on unconverted.
            left = CoreExpression::Intrinsic::make({.nodeIndex = number(leftNode),
                                                    .intrinsic = abi::IntrinsicId::TO_STRING,
                                                    .receiver = std::move(left),
                                                    .arguments = {},
                                                    .runtimeType = std::nullopt,
                                                    .runtimeDependencies = {},
                                                    .nullSafe = false,
                                                    .type = text});
        }
        left = CoreExpression::Binary::make({.nodeIndex = indexes[i],
                                             .left = std::move(left),
                                             .operator_ = *linkOperator,
                                             .right = std::move(right),
                                             .type = typeOf(link)});
    }
    return left;
}

// Carries both the read and the write operation the checker chose for the receiver's type. The
// read is required, while the write is handed over as recorded. Receiver and position are lowered
// in source order, so their numbers follow it.
CoreExpressionPtr BodyLowering::index(NodeId node) {
    const Resolution& how = resolution(node);
    const std::int32_t index = number(node);
    CoreExpressionPtr receiver = expression(tree_.child(node, slot(NodeKind::Index, "receiver")));
    CoreExpressionPtr position = expression(tree_.child(node, slot(NodeKind::Index, "index")));
    if (!how.intrinsic) {
        fail(node, "an index without its read operation");
    }
    return CoreExpression::Index::make({.nodeIndex = index,
                                        .receiver = std::move(receiver),
                                        .index = std::move(position),
                                        .readIntrinsic = *how.intrinsic,
                                        .writeIntrinsic = how.writeIntrinsic,
                                        .type = typeOf(node)});
}

// Lowers the lambda's code to a separate callable and leaves a closure in its place. The nested
// definition is added before the enclosing one is finished. The checker keeps the lambda's locals
// in the enclosing callable's record, which is why the same checker index is passed on.
CoreExpressionPtr BodyLowering::lambda(NodeId node) {
    const auto found = results_.lambdas.find(node);
    if (found == results_.lambdas.end()) {
        fail(node, "a lambda the checker did not record");
    }
    const check::LambdaInfo& lambdaInfo = found->second;
    const std::int32_t index = number(node);
    // The lambda's own callable: captures (this first), parameters, and every
    // type parameter in scope as its own, so its types read as they are written.
    const std::string key = lowering_.lambdaKey(key_, file_, root_, node);
    const core::DefinitionId id = lowering_.freshId();
    BodyLowering body(lowering_, file_, checkerCallable_, key, node, id);
    body.scopeTypeParameters = scopeTypeParameters;
    std::vector<CoreExpressionPtr> captures;
    // Each capture is made twice, in step: once as a parameter of the new body and once as a value
    // read in this body. The two sequences must match position by position, `this` first, or the
    // lambda would find one captured value under another's name.
    if (lambdaInfo.capturesThis) {
        if (!thisLocal_) {
            fail(node, "a lambda capturing 'this' where there is none");
        }
        body.capture(locals_[static_cast<std::size_t>(*thisLocal_)].type(), std::nullopt, true);
        captures.push_back(thisValue(node));
    }
    for (const std::int32_t captured : lambdaInfo.captures) {
        const std::int32_t local = localOf(captured);
        const CoreTypePtr& type = locals_[static_cast<std::size_t>(local)].type();
        // Registers the checker's local under a new index in the nested body, so that identifiers
        // in the lambda resolve to the captured copy and not to the outer local's position.
        body.capture(type, captured, false);
        captures.push_back(CoreExpression::LocalRead::make({.nodeIndex = number(node), .localIndex = local, .type = type}));
    }
    for (const std::int32_t parameter : lambdaInfo.parameters) {
        const check::LocalInfo& local = info().locals[static_cast<std::size_t>(parameter)];
        // Parameters follow the captures. The checker's index is passed along with name and type
        // so that uses in the lambda's block can find the parameter.
        body.parameter(local.name, local.type, parameter);
    }
    body.reifiedTypes(static_cast<std::int32_t>(scopeTypeParameters.size()));
    const auto& function = lambdaInfo.type->as<CoreType::Function>();
    const NodeId block = tree_.child(node, slot(NodeKind::Lambda, "body"));
    const auto statements = tree_.children(block);
    core::CoreBlockPtr lowered;
    const bool isVoid = function.returnType()->is<CoreType::Special>() &&
                        function.returnType()->as<CoreType::Special>().specialKind() == CoreType::SpecialKind::VOID;
    // A lambda that returns something and consists of one expression gives that expression as its
    // result, as `{ x + 1 }` does. With a void return type the same text is lowered as a block and
    // the value is dropped. An empty block or several statements also take the block form.
    if (!isVoid && statements.size() == 1 && tree_.node(statements[0]).kind == NodeKind::ExpressionStatement) {
        lowered = body.valueBody(block, tree_.child(statements[0], 0));
    } else {
        lowered = body.block(block);
    }
    BodyLowering::Shape shape;
    shape.typeParameters = scopeTypeParameters;
    shape.returnType = function.returnType();
    std::vector<core::CoreCallableParameter> parameters = body.parameters();
    core::CoreDefinitionPtr definition = body.finish(shape, std::move(parameters), std::move(lowered));
    lowering_.add(body.lowered(std::move(definition), core::CoreDefinitionRole::LAMBDA, key, node));
    // The lambda declares each type parameter in scope again under the same index, so the closure
    // passes them through unchanged: parameter 0 here becomes parameter 0 there. The count agrees
    // with the one given to reifiedTypes above.
    std::vector<CoreTypePtr> inScope;
    for (const core::CoreTypeParameter& parameter : scopeTypeParameters) {
        inScope.push_back(CoreType::Parameter::make(parameter.index(), core::CoreNullability::NON_NULL));
    }
    return CoreExpression::Closure::make({.nodeIndex = index,
                                          .target = refer(index, Lowering::link(id)),
                                          .receiver = std::nullopt,
                                          .captures = std::move(captures),
                                          .reifiedArguments = runtimeTypes(inScope),
                                          .receiverTypeArguments = {},
                                          .virtual_ = false,
                                          .type = lambdaInfo.type});
}

// `{ e1 let x = ... e2 }` for a builder B: `let $builder = B()` around a switch over it whose one case runs
// the block with each expression statement `e` as `$builder.add(e)` and yields `$builder.finish()`.
CoreExpressionPtr BodyLowering::builderBlock(NodeId node, const check::BuilderBlock& builder) {
    // One number serves the construction, the switch and the `let`, since all three stand for the
    // same source node. Calls to the builder and reads of it take numbers of their own.
    const std::int32_t index = number(node);
    const std::int32_t local = hidden(builder.builder, core::CoreLocalKind::VARIABLE, "$builder");
    const auto read = [&](NodeId at) {
        return CoreExpression::LocalRead::make({.nodeIndex = number(at), .localIndex = local, .type = builder.builder});
    };
    // Calls to `add` and `finish` go through the interface's signature and not to the builder's
    // own method, so the requirement's index is enough. The call's number is taken before the read
    // of the builder that forms its receiver.
    const auto requirement = [&](NodeId at, std::int32_t callable, std::vector<core::CoreArgument> arguments,
                                 CoreTypePtr type) {
        const std::int32_t callIndex = number(at);
        return CoreExpression::InterfaceCall::make({.nodeIndex = callIndex,
                                                    .requirement = refer(callIndex, lowering_.signatureLink(callable)),
                                                    .receiver = read(at),
                                                    .arguments = std::move(arguments),
                                                    .reifiedArguments = {},
                                                    .nullSafe = false,
                                                    .type = std::move(type)});
    };
    CoreExpressionPtr made = CoreExpression::Construct::make(
        {.nodeIndex = index,
         .target = lowering_.typeLink(builder.declaration),
         .initializer = refer(index, lowering_.constructorLink(builder.declaration, builder.constructor)),
         .runtimeType = runtimeType(builder.builder),
         .arguments = {},
         .type = builder.builder});
    const NodeId block = tree_.child(node, slot(NodeKind::Lambda, "body"));
    std::vector<CoreStatementPtr> statements;
    for (const NodeId statement : tree_.children(block)) {
        // Just expression statements become elements. A declaration or any other statement runs as
        // it is between the `add` calls, and locals it declares are visible to later elements. The
        // method is reached through `this` because the loop variable hides its name.
        if (tree_.node(statement).kind != NodeKind::ExpressionStatement) {
            statements.push_back(this->statement(statement));
            continue;
        }
        const std::int32_t statementIndex = number(statement);
        std::vector<core::CoreArgument> element;
        element.emplace_back(core::CoreArgument::Fields{.value = expression(tree_.child(statement, 0)), .parameterIndex = 0});
        statements.push_back(core::CoreStatement::ExpressionStatement::make(
            {.nodeIndex = statementIndex,
             .expression = requirement(statement, builder.add, std::move(element),
                                       CoreType::Special::make(CoreType::SpecialKind::VOID))}));
    }
    const std::int32_t yieldIndex = number(block);
    // The result of `finish` is the value of the whole block. An empty block still gets this
    // yield, so it gives what a builder with no elements produces.
    statements.push_back(core::CoreStatement::YieldStatement::make(
        {.nodeIndex = yieldIndex, .value = requirement(block, builder.finish, {}, builder.result)}));
    std::vector<core::CoreSwitchCase> cases;
    cases.emplace_back(core::CoreSwitchCase::Fields{
        .pattern = core::CorePattern::Wildcard::instance(),
        .body = core::CoreBlock::make({.nodeIndex = number(block), .statements = std::move(statements)})});
    CoreExpressionPtr run =
        CoreExpression::Switch::make({.nodeIndex = index, .value = read(node), .cases = std::move(cases), .type = typeOf(node)});
    return CoreExpression::Let::make(
        {.nodeIndex = index, .localIndex = local, .initializer = std::move(made), .body = std::move(run)});
}

CoreExpressionPtr BodyLowering::collection(NodeId node) {
    const std::int32_t index = number(node);
    const CoreTypePtr type = typeOf(node);
    // The element type is taken from the first type argument, so a literal whose checked type has
    // none cannot be lowered. Testing here also keeps front from being called on an empty list.
    if (!type->is<CoreType::Declared>() || type->as<CoreType::Declared>().arguments().empty()) {
        fail(node, "a collection literal without its type");
    }
    const CoreTypePtr elementType = type->as<CoreType::Declared>().arguments().front();
    std::vector<core::CoreCollectionElementPtr> elements;
    for (const NodeId item : tree_.children(node)) {
        elements.push_back(element(item, elementType));
    }
    // Just List has a materializer of its own; a literal of another type is built as an array.
    const bool list = builtinIdOf(type) == "std.core.List";
    return CoreExpression::CollectionLiteral::make(
        {.nodeIndex = index,
         .elements = std::move(elements),
         .materializer = list ? abi::IntrinsicId::LIST_CONSTRUCT : abi::IntrinsicId::ARRAY_CONSTRUCT,
         .runtimeType = runtimeType(type),
         .type = type});
}

// Elements nest: the branches of a conditional element and the body of a repeated one are elements
// again, so an `if` inside a loop inside a literal is handled by recursion. A plain expression
// ends it.
core::CoreCollectionElementPtr BodyLowering::element(NodeId node, const CoreTypePtr& elementType) {
    switch (tree_.node(node).kind) {
        case NodeKind::ConditionalElement: {
            const std::int32_t index = number(node);
            CoreExpressionPtr condition = expression(tree_.child(node, slot(NodeKind::ConditionalElement, "condition")));
            core::CoreCollectionElementPtr then = element(tree_.child(node, slot(NodeKind::ConditionalElement, "then")), elementType);
            std::optional<core::CoreCollectionElementPtr> otherwise;
            // Without an else part the optional stays empty, and the element adds nothing when the
            // condition is false.
            if (const NodeId other = tree_.child(node, slot(NodeKind::ConditionalElement, "else")); other != absentNode) {
                otherwise = element(other, elementType);
            }
            return core::CoreCollectionElement::Conditional::make({.nodeIndex = index,
                                                                   .condition = std::move(condition),
                                                                   .thenElement = std::move(then),
                                                                   .elseElement = std::move(otherwise)});
        }
        case NodeKind::RepeatedElement: {
            const std::int32_t index = number(node);
            const core::CoreIterationPtr how = iteration(resolution(node));
            // The iterable is lowered before the loop's locals are declared, since it is evaluated
            // outside the loop. The element comes after them, because it reads them: localOf has
            // to find the variable and the index by then.
            CoreExpressionPtr iterable = expression(tree_.child(node, slot(NodeKind::RepeatedElement, "iterable")));
            const std::int32_t iterator = hidden(CoreType::Special::make(CoreType::SpecialKind::DYNAMIC),
                                                 core::CoreLocalKind::ITERATOR, "$iterator");
            const std::int32_t variable = declare(tree_.child(node, slot(NodeKind::RepeatedElement, "variable")));
            std::optional<std::int32_t> position;
            if (const NodeId indexNode = tree_.child(node, slot(NodeKind::RepeatedElement, "index")); indexNode != absentNode) {
                position = declare(indexNode);
            }
            core::CoreCollectionElementPtr each =
                element(tree_.child(node, slot(NodeKind::RepeatedElement, "element")), elementType);
            return core::CoreCollectionElement::Repeated::make({.nodeIndex = index,
                                                                .iteratorLocal = iterator,
                                                                .variableLocal = variable,
                                                                .indexLocal = position,
                                                                .iterable = std::move(iterable),
                                                                .iteration = how,
                                                                .element = std::move(each)});
        }
        default: return expression(node);
    }
}

CoreExpressionPtr BodyLowering::switchExpression(NodeId node) {
    const std::int32_t index = number(node);
    const NodeId valueNode = tree_.child(node, slot(NodeKind::Switch, "value"));
    CoreExpressionPtr value = expression(valueNode);
    const CoreTypePtr subject = typeOf(valueNode);
    std::vector<core::CoreSwitchCase> cases;
    // The first child is the switched value and the rest are the cases, hence the skip of one.
    for (const NodeId item : tree_.children(node).subspan(1)) {
        // The pattern goes before the body because it declares the locals it binds, and the body
        // reads them. It gets the type of the switched value so that the fields of a generic
        // variant can be typed.
        core::CorePatternPtr matched = pattern(tree_.child(item, slot(NodeKind::SwitchCase, "pattern")), subject);
        core::CoreBlockPtr body = block(tree_.child(item, slot(NodeKind::SwitchCase, "body")));
        cases.emplace_back(core::CoreSwitchCase::Fields{.pattern = std::move(matched), .body = std::move(body)});
    }
    CoreTypePtr type = typeOf(node);
    return CoreExpression::Switch::make(
        {.nodeIndex = index, .value = std::move(value), .cases = std::move(cases), .type = std::move(type)});
}

// `if c { a } else { b }` is a switch over the condition.
CoreExpressionPtr BodyLowering::conditional(NodeId node) {
    const std::int32_t index = number(node);
    CoreExpressionPtr condition = expression(tree_.child(node, slot(NodeKind::ConditionalExpression, "condition")));
    std::vector<core::CoreSwitchCase> cases;
    // `if c { 1 } else { 2 }` becomes a case for the literal true that yields 1 and a wildcard
    // that yields 2. The order matters, as a wildcard placed first would match true as well. With
    // the wildcard last, no value of the condition is left unmatched.
    for (const bool taken : {true, false}) {
        const NodeId value =
            tree_.child(node, taken ? slot(NodeKind::ConditionalExpression, "then") : slot(NodeKind::ConditionalExpression, "else"));
        // The case's block and its yield have no node of their own in the source, so both take
        // numbers placed at the branch's value, ahead of the value's own.
        const std::int32_t blockIndex = number(value);
        const std::int32_t yieldIndex = number(value);
        CoreExpressionPtr result = expression(value);
        core::CorePatternPtr matched = taken ? core::CorePatternPtr(core::CorePattern::Literal::make(
                                                   {.value = true, .type = lowering_.builtin("Boolean")}))
                                             : core::CorePatternPtr(core::CorePattern::Wildcard::instance());
        cases.emplace_back(core::CoreSwitchCase::Fields{
            .pattern = std::move(matched),
            .body = core::CoreBlock::make(
                {.nodeIndex = blockIndex,
                 .statements = {core::CoreStatement::YieldStatement::make({.nodeIndex = yieldIndex, .value = std::move(result)})}})});
    }
    return CoreExpression::Switch::make(
        {.nodeIndex = index, .value = std::move(condition), .cases = std::move(cases), .type = typeOf(node)});
}

// Turns a pattern into its core form and declares the locals it binds along the way, left to
// right. The subject is the type of the value at this point of the match and changes as the
// recursion enters the fields of a variant.
core::CorePatternPtr BodyLowering::pattern(NodeId node, const CoreTypePtr& subject) {
    switch (tree_.node(node).kind) {
        case NodeKind::WildcardPattern: return core::CorePattern::Wildcard::instance();
        case NodeKind::LiteralPattern: {
            // A pattern is no node: its literal takes no number.
            const NodeId value = tree_.child(node, slot(NodeKind::LiteralPattern, "literal"));
            return core::CorePattern::Literal::make({.value = literalValue(value), .type = typeOf(value)});
        }
        case NodeKind::BindingPattern: {
            // The binding's local must exist first, because its type supplies the runtime type
            // stored in the pattern.
            const std::int32_t local = declare(node);
            return core::CorePattern::Binding::make(
                {.localIndex = local, .runtimeType = runtimeType(locals_[static_cast<std::size_t>(local)].type())});
        }
        case NodeKind::VariantPattern: {
            const Resolution& how = resolution(node);
            const TypeDeclaration& declaration = lowering_.type(how.declaration);
            const check::VariantInfo& variant = declaration.variants[static_cast<std::size_t>(how.index)];
            std::vector<CoreTypePtr> arguments;
            // The subject is viewed as the enum that declares the variant to get that enum's type
            // arguments. If there is no such view, the list stays empty and type parameters in the
            // fields become dynamic below.
            if (const CoreTypePtr seen = lowering_.view(subject, how.declaration); seen && seen->is<CoreType::Declared>()) {
                arguments = seen->as<CoreType::Declared>().arguments();
            }
            std::vector<core::CorePatternPtr> parts;
            const auto children = tree_.children(node);
            for (std::size_t i = 0; i < children.size(); ++i) {
                CoreTypePtr fieldType = i < variant.fields.size() ? variant.fields[i].type
                                                                  : CoreType::Special::make(CoreType::SpecialKind::DYNAMIC);
                // Field types are written in the enum's parameters. Matching `Some(x)` against
                // `Option<String>`, the field of type parameter 0 becomes String, and the nested
                // pattern is lowered against String. A parameter without an argument becomes
                // dynamic, as does a sub-pattern beyond the variant's fields.
                fieldType = fieldType->substitute([&](std::int32_t parameter) -> CoreTypePtr {
                    if (parameter >= 0 && static_cast<std::size_t>(parameter) < arguments.size()) {
                        return arguments[static_cast<std::size_t>(parameter)];
                    }
                    return CoreType::Special::make(CoreType::SpecialKind::DYNAMIC);
                });
                parts.push_back(pattern(children[i], fieldType));
            }
            return core::CorePattern::Variant::make({.variantKey = variant.name, .arguments = std::move(parts)});
        }
        default: fail(node, "a pattern of kind " + std::string(name(tree_.node(node).kind)));
    }
}

// Builds the value that describes a field: an intrinsic that receives the field's name as a String
// and the owner's runtime type. The caller supplies the number of the intrinsic, and the name
// literal takes another at the same node.
CoreExpressionPtr BodyLowering::fieldLiteral(NodeId at, std::int32_t index, const Resolution& field,
                                             const CoreTypePtr& owner, const CoreTypePtr& fieldType) {
    const check::FieldInfo& info = lowering_.type(field.declaration).fields[static_cast<std::size_t>(field.index)];
    const std::int32_t nameIndex = number(at);
    std::vector<core::CoreArgument> nameArgument;
    nameArgument.emplace_back(core::CoreArgument::Fields{
        .value = CoreExpression::Literal::make({.nodeIndex = nameIndex, .value = info.name, .type = lowering_.builtin("String")}),
        .parameterIndex = 0});
    return CoreExpression::Intrinsic::make({.nodeIndex = index,
                                            .intrinsic = abi::IntrinsicId::FIELD_LITERAL,
                                            .receiver = std::nullopt,
                                            .arguments = std::move(nameArgument),
                                            .runtimeType = runtimeType(owner),
                                            .runtimeDependencies = {},
                                            .nullSafe = false,
                                            .type = fieldType});
}

// Lowers the `::` forms. Class and field literals name a type and leave the receiver unlowered,
// while the value class, the field handle and the method reference lower it as an expression.
CoreExpressionPtr BodyLowering::reference(NodeId node) {
    const Resolution& how = resolution(node);
    const std::int32_t index = number(node);
    const CoreTypePtr type = typeOf(node);
    const NodeId receiverNode = tree_.child(node, slot(NodeKind::Reference, "receiver"));
    switch (how.kind) {
        case TargetKind::ClassLiteral:
            if (how.typeArguments.empty()) {
                fail(node, "a class literal without its type");
            }
            return CoreExpression::Intrinsic::make({.nodeIndex = index,
                                                    .intrinsic = abi::IntrinsicId::CLASS_LITERAL,
                                                    .receiver = std::nullopt,
                                                    .arguments = {},
                                                    .runtimeType = runtimeType(how.typeArguments.front()),
                                                    .runtimeDependencies = {},
                                                    .nullSafe = false,
                                                    .type = type});
        case TargetKind::ValueClass:
            return CoreExpression::Intrinsic::make({.nodeIndex = index,
                                                    .intrinsic = abi::IntrinsicId::VALUE_CLASS,
                                                    .receiver = expression(receiverNode),
                                                    .arguments = {},
                                                    .runtimeType = std::nullopt,
                                                    .runtimeDependencies = {},
                                                    .nullSafe = false,
                                                    .type = type});
        case TargetKind::FieldLiteral:
            if (how.typeArguments.empty()) {
                fail(node, "a field literal without its owner type");
            }
            return fieldLiteral(node, index, how, how.typeArguments.front(), type);
        case TargetKind::FieldHandle: {
            // `this::field`: the field's literal bound to the object.
            const check::FieldInfo& field = lowering_.type(how.declaration).fields[static_cast<std::size_t>(how.index)];
            // The outer bind holds the number taken at the top, so the literal inside it takes a
            // second one. The call goes through `this` because the new variable hides the method
            // of the same name.
            CoreExpressionPtr fieldLiteral =
                this->fieldLiteral(node, number(node), how, typeOf(receiverNode),
                                   lowering_.builtin("Field", {lowering_.selfType(how.declaration), field.type}));
            std::vector<core::CoreArgument> bound;
            bound.emplace_back(core::CoreArgument::Fields{.value = expression(receiverNode), .parameterIndex = 0});
            return CoreExpression::Intrinsic::make({.nodeIndex = index,
                                                    .intrinsic = abi::IntrinsicId::FIELD_BIND,
                                                    .receiver = std::move(fieldLiteral),
                                                    .arguments = std::move(bound),
                                                    .runtimeType = std::nullopt,
                                                    .runtimeDependencies = {},
                                                    .nullSafe = false,
                                                    .type = type});
        }
        case TargetKind::FunctionReference:
            return CoreExpression::Closure::make({.nodeIndex = index,
                                                  .target = refer(index, lowering_.callableLink(how.callable)),
                                                  .receiver = std::nullopt,
                                                  .captures = {},
                                                  .reifiedArguments = {},
                                                  .receiverTypeArguments = {},
                                                  .virtual_ = false,
                                                  .type = type});
        case TargetKind::MethodReference: {
            // A bound method reference keeps its receiver in the closure. The target form has to
            // fit the receiver field, so extension methods, which take the object as an ordinary
            // argument, are refused.
            const CallableInfo& method = lowering_.callable(how.callable);
            if (method.owner < 0) {
                fail(node, "a reference to an extension method");
            }
            const CoreTypePtr receiverType = typeOf(receiverNode);
            CoreExpressionPtr receiver = expression(receiverNode);
            // Both interface and virtual references are resolved at run time and set the flag, but
            // their targets differ: an interface reference links to the signature, and a virtual
            // one to the callable that owns the slot, so that an override is found. The interface
            // test comes first when both marks are set. Any other reference links straight to the
            // method.
            const bool dispatched = how.virtualCall || how.interfaceCall;
            return CoreExpression::Closure::make(
                {.nodeIndex = index,
                 .target = refer(index, how.interfaceCall ? lowering_.signatureLink(how.callable)
                                      : how.virtualCall ? lowering_.callableLink(lowering_.slotOf(how.callable))
                                                        : lowering_.callableLink(how.callable)),
                 .receiver = std::move(receiver),
                 .captures = {},
                 .reifiedArguments = {},
                 .receiverTypeArguments = ownerArguments(receiverType, method.owner),
                 .virtual_ = dispatched,
                 .type = type});
        }
        default: fail(node, "a reference that stands for " + std::to_string(static_cast<int>(how.kind)));
    }
}

}  // namespace vesk::compiler::lower::detail
