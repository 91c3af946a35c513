/*
 * Checks how core expression nodes are built, compared, printed and cast. Nodes come from static
 * make functions that validate their fields, so the first test is a table of inputs with the error
 * text each must give. The later tests take valid nodes from the fixture builders and look at
 * equality and hashing, at the exact texts of literals and calls, and at kind-checked casts from
 * the collection element base down to a concrete node. Errors are compared as text, which makes
 * their wording part of what is tested.
 */
#include "core/expression.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/fixtures.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using namespace testing;
using E = CoreExpression;
using abi::IntrinsicId;

// Used wherever a row needs a runtime type that is present, even for enum constructs, so that the
// error must come from some other field.
CoreRuntimeType listRuntimeType() { return CoreRuntimeType(builtinType("std.core.List"), {}); }

// Validation happens while the argument is constructed, so a bad one fails before any call node
// exists. The value is checked before the index: a null value with index -1 reports the value.
CoreArgument argument(CoreExpressionPtr value, std::int32_t parameterIndex) {
    return CoreArgument({.value = std::move(value), .parameterIndex = parameterIndex});
}

// When several fields are wrong, the first check in a fixed order decides the error. For a let,
// {-1, -1} reports the node index, {1, -1} the local index, {1, 5} the initializer, and {1, 5,
// one, nullptr} the body. Reordering the checks in a make function changes these results even
// though the same inputs are still refused.
TEST(Expressions, ConstructionChecksInOrder) {
    // A valid operand shared by the rows, so that a row lacks just the fields its name points to
    // or a later check covers.
    const CoreExpressionPtr one = literal(2, 1);
    const CoreTypePtr type = integerType();
    // The smallest valid case: a wildcard pattern with an empty block. It satisfies the rule that
    // a switch must declare at least one case.
    const CoreSwitchCase anyCase({.pattern = CorePattern::Wildcard::instance(), .body = block(3)});
    // Each row is a label, an action and the expected outcome, with "ok" when nothing is thrown. A
    // missing field is reported by name, while a null list element gives a bare MissingValueError.
    // An optional receiver may be left out, but one that is present and null is refused. A variant
    // key of spaces, tabs or line breaks counts as blank; "A B" passes that check, so its row goes
    // on to report the missing type.
    expectOutcomes({
        // The node index comes first, whatever else is wrong.
        {"binary -1 without left", [&] { static_cast<void>(E::Binary::make({.nodeIndex = -1})); },
         "ArgumentError: node index must not be negative"},
        {"binary 0", [&] { static_cast<void>(E::Binary::make({0, one, CoreBinaryOperator::ADD, one, type})); }, "ok"},
        {"binary without left", [&] { static_cast<void>(E::Binary::make({.nodeIndex = 1, .right = one, .type = type})); },
         "MissingValueError: left"},
        {"binary without right", [&] { static_cast<void>(E::Binary::make({.nodeIndex = 1, .left = one, .type = type})); },
         "MissingValueError: right"},
        {"binary without type", [&] { static_cast<void>(E::Binary::make({.nodeIndex = 1, .left = one, .right = one})); },
         "MissingValueError: type"},
        {"unary without operand", [&] { static_cast<void>(E::Unary::make({.nodeIndex = 1, .type = type})); },
         "MissingValueError: operand"},
        {"let -1, -1", [&] { static_cast<void>(E::Let::make({.nodeIndex = -1, .localIndex = -1})); },
         "ArgumentError: node index must not be negative"},
        {"let local -1", [&] { static_cast<void>(E::Let::make({.nodeIndex = 1, .localIndex = -1})); },
         "ArgumentError: local index must not be negative"},
        {"let without initializer", [&] { static_cast<void>(E::Let::make({.nodeIndex = 1, .localIndex = 5})); },
         "MissingValueError: initializer"},
        {"let without body", [&] { static_cast<void>(E::Let::make({1, 5, one, nullptr})); }, "MissingValueError: body"},
        {"local read -1, -1", [&] { static_cast<void>(E::LocalRead::make({-1, -1, type})); },
         "ArgumentError: node index must not be negative"},
        {"local read local -1", [&] { static_cast<void>(E::LocalRead::make({1, -1, type})); },
         "ArgumentError: local index must not be negative"},
        {"address local -1", [&] { static_cast<void>(E::AddressLocal::make({1, -1, type})); },
         "ArgumentError: local index must not be negative"},
        {"argument without value, -1", [&] { argument(nullptr, -1); }, "MissingValueError: value"},
        {"argument -1", [&] { argument(one, -1); }, "ArgumentError: parameter index must not be negative"},
        {"argument 0", [&] { argument(one, 0); }, "ok"},
        {"literal without value or type", [&] { static_cast<void>(E::Literal::make({.nodeIndex = 1})); },
         "MissingValueError: value"},
        {"literal without type", [&] { static_cast<void>(E::Literal::make({.nodeIndex = 1, .value = 1.5})); },
         "MissingValueError: type"},
        {"literal empty string", [&] { static_cast<void>(literal(1, "", stringType())); }, "ok"},
        {"switch without value", [&] { static_cast<void>(E::Switch::make({.nodeIndex = 1, .type = type})); },
         "MissingValueError: value"},
        {"switch without cases", [&] { static_cast<void>(E::Switch::make({.nodeIndex = 1, .value = one})); },
         "ArgumentError: switch must declare a case"},
        {"switch with one case", [&] { static_cast<void>(E::Switch::make({1, one, {anyCase}, type})); }, "ok"},
        {"enum construct without target", [&] { static_cast<void>(E::EnumConstruct::make({1, nullptr, "Named", listRuntimeType(), {}, type})); },
         "MissingValueError: target"},
        {"enum construct empty key", [&] { static_cast<void>(E::EnumConstruct::make({1, recursive(0), "", listRuntimeType(), {}, type})); },
         "ArgumentError: variant key must not be blank"},
        {"enum construct spaces", [&] { static_cast<void>(E::EnumConstruct::make({1, recursive(0), "   ", listRuntimeType(), {}, type})); },
         "ArgumentError: variant key must not be blank"},
        {"enum construct tabs and breaks", [&] { static_cast<void>(E::EnumConstruct::make({1, recursive(0), "\t\n\r", listRuntimeType(), {}, type})); },
         "ArgumentError: variant key must not be blank"},
        {"enum construct inner space", [&] { static_cast<void>(E::EnumConstruct::make({1, recursive(0), "A B", listRuntimeType(), {}, nullptr})); },
         "MissingValueError: type"},
        // An absent list element is reported before an absent type.
        {"closure with absent capture", [&] { static_cast<void>(E::Closure::make({.nodeIndex = 1, .target = recursive(1), .captures = {nullptr}})); },
         "MissingValueError"},
        {"collection with absent element",
         [&] { static_cast<void>(E::CollectionLiteral::make({1, {one, nullptr}, IntrinsicId::LIST_CONSTRUCT, listRuntimeType(), nullptr})); },
         "MissingValueError"},
        {"intrinsic with absent dependency",
         [&] { static_cast<void>(E::Intrinsic::make({.nodeIndex = 1, .intrinsic = IntrinsicId::SIZE, .runtimeDependencies = {nullptr}})); },
         "MissingValueError"},
        {"call -1 with absent receiver", [&] { static_cast<void>(E::Call::make({.nodeIndex = -1, .target = recursive(1), .receiver = CoreExpressionPtr()})); },
         "ArgumentError: node index must not be negative"},
        {"call with present but null receiver", [&] { static_cast<void>(E::Call::make({.nodeIndex = 1, .target = recursive(1), .receiver = CoreExpressionPtr()})); },
         "MissingValueError: receiver"},
        {"call with an absent argument and no type",
         [&] { static_cast<void>(E::Call::make({.nodeIndex = 1, .target = recursive(1), .arguments = {CoreArgument()}})); },
         "MissingValueError"},
        {"field read without field", [&] { static_cast<void>(E::FieldRead::make({.nodeIndex = 1, .receiver = one, .type = type})); },
         "MissingValueError: field"},
        {"collection without runtime type",
         [&] { static_cast<void>(E::CollectionLiteral::make({.nodeIndex = 1, .materializer = IntrinsicId::LIST_CONSTRUCT, .type = type})); },
         "MissingValueError: runtimeType"},
        {"call without anything", [&] { static_cast<void>(E::Call::make({.nodeIndex = 1, .target = recursive(1), .type = type})); }, "ok"},
        {"index without index", [&] { static_cast<void>(E::Index::make({.nodeIndex = 1, .receiver = one})); }, "MissingValueError: index"},
        {"invoke without callee", [&] { static_cast<void>(E::Invoke::make({.nodeIndex = 1})); }, "MissingValueError: callee"},
        {"dereference without reference", [&] { static_cast<void>(E::Dereference::make({.nodeIndex = 1})); },
         "MissingValueError: reference"},
        {"field read without receiver", [&] { static_cast<void>(E::FieldRead::make({.nodeIndex = 1, .field = CoreFieldReference({recursive(0), 0})})); },
         "MissingValueError: receiver"},
        {"interface call without receiver", [&] { static_cast<void>(E::InterfaceCall::make({.nodeIndex = 1, .requirement = external(2)})); },
         "MissingValueError: receiver"},
        {"parameter provided -1", [&] { static_cast<void>(E::ParameterProvided::make({-1, 0})); },
         "ArgumentError: node index must not be negative"},
        {"parameter provided parameter -1", [&] { static_cast<void>(E::ParameterProvided::make({1, -1})); },
         "ArgumentError: parameter index must not be negative"},
        {"null literal without type", [&] { static_cast<void>(E::NullLiteral::make({.nodeIndex = 0})); },
         "MissingValueError: type"},
    });
}

// Every literal here is given the same core type, so a difference must come from the value or the
// node index.
TEST(Expressions, LiteralEqualityIsByKindAndBits) {
    const CoreTypePtr type = integerType();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The same number held as 32 and as 64 bits is two different values.
    EXPECT_NE(*literal(1, 1, type), *literal(1, std::int64_t{1}, type));
    EXPECT_EQ(*literal(1, 1, type), *literal(1, 1, type));
    // NaN is the exception to comparing bits: its sign is ignored, and unlike the built-in ==, NaN
    // equals itself.
    EXPECT_EQ(*literal(1, nan, type), *literal(1, -nan, type));
    // Equal values must hash alike, so the hash has to treat both NaN forms as one too.
    EXPECT_EQ(literal(1, nan, type)->hashCode(), literal(1, -nan, type)->hashCode());
    // The built-in == calls these two zeros equal; here the sign bit keeps them apart.
    EXPECT_NE(*literal(1, 0.0, type), *literal(1, -0.0, type));
    EXPECT_NE(*literal(1, true, type), *literal(1, 1, type));
    EXPECT_NE(*literal(1, "1", type), *literal(1, 1, type));
    // The position in the tree is part of a node's identity, so equal values at nodes 1 and 2
    // differ.
    EXPECT_NE(*literal(1, 1, type), *literal(2, 1, type));
}

// Doubles print in plain decimal from 0.001 up to just below 1e7 and with an exponent outside that
// range: 9999999.0 stays as it is, while 1e7 becomes "1.0E7". At least one digit follows the
// point, as in "1.0".
TEST(Expressions, LiteralTexts) {
    struct Case {
        CoreLiteralValue value;
        std::string text;
    };
    // The 1 is widened to 64 bits before the shift, because shifting a 32-bit int by 40 is
    // undefined. The "GET" row also shows that a character pointer is kept as a string and does
    // not turn into a boolean.
    const std::vector<Case> cases = {
        {true, "true"}, {std::int32_t{-7}, "-7"}, {std::int64_t{1} << 40, "1099511627776"},
        {1.0, "1.0"}, {100.0, "100.0"}, {0.001, "0.001"}, {1e-4, "1.0E-4"}, {9999999.0, "9999999.0"},
        {1e7, "1.0E7"}, {123456.789, "123456.789"}, {1.5e300, "1.5E300"}, {-2.5e-10, "-2.5E-10"},
        {-0.0, "-0.0"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"}, {"GET", "GET"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toString(), c.text);
    }
    // A code point literal prints its number, not the character. The type's text is taken from
    // toString, so this check does not depend on how types are printed.
    EXPECT_EQ(literal(5, 34, builtinType("std.core.CodePoint"))->toString(),
              "Literal[nodeIndex=5, value=34, type=" + builtinType("std.core.CodePoint")->toString() + "]");
}

TEST(Expressions, CallsCompareEveryComponentInOrder) {
    const CoreTypePtr type = special(CoreType::SpecialKind::VOID);
    // The parameter indexes run 3, 0, 1, 2 on purpose, so that sorting the arguments by parameter
    // would show.
    std::vector<CoreArgument> arguments = {argument(localRead(3, 1), 3), argument(localRead(4, 2), 0),
                                           argument(localRead(5, 3), 1), argument(localRead(6, 4), 2)};
    // The vector is copied into the fields, and they are const so that every variant below starts
    // from the same values.
    const E::Call::Fields fields{.nodeIndex = 1, .target = recursive(2), .receiver = localRead(2, 0),
                                 .arguments = arguments, .virtual_ = true, .type = type};
    const auto call = E::Call::make(fields);
    // Emptying the source vector must not reach the call, which keeps its own list.
    arguments.clear();
    // An assertion rather than an expectation, since the next line reads element 0.
    ASSERT_EQ(call->arguments().size(), 4u);
    EXPECT_EQ(call->arguments()[0].parameterIndex(), 3);  // the order given is kept

    EXPECT_EQ(*call, *E::Call::make(fields));
    // Each variant is a fresh copy with one change, so an inequality can be traced to that
    // component.
    auto nullSafe = fields;
    nullSafe.nullSafe = true;
    EXPECT_NE(*call, *E::Call::make(nullSafe));
    auto reordered = fields;
    // The same four arguments in another order make a different call.
    std::swap(reordered.arguments[0], reordered.arguments[1]);
    EXPECT_NE(*call, *E::Call::make(reordered));

    // Sets just the fields a call needs, to show how the rest print: an absent receiver as
    // Optional.empty, lists as [] and flags as false. The flag virtual_ prints as "virtual", which
    // is a keyword and cannot be a C++ field name.
    const auto small = E::Call::make({.nodeIndex = 7, .target = recursive(1), .type = type});
    EXPECT_EQ(small->toString(),
              "Call[nodeIndex=7, target=RecursiveMember[memberIndex=1], receiver=Optional.empty, arguments=[], "
              "reifiedArguments=[], receiverTypeArguments=[], virtual=false, nullSafe=false, type=Special[kind=VOID]]");
    EXPECT_EQ(argument(localRead(3, 1), 3).toString(),
              "CoreArgument[value=LocalRead[nodeIndex=3, localIndex=1, type=" + integerType()->toString() +
                  "], parameterIndex=3]");
}

TEST(Expressions, DispatchByKind) {
    // Expressions are also collection elements, so the pointer converts to the base and the casts
    // below have to find the way back down.
    const CoreCollectionElementPtr element = literal(1, 1);
    // Must hold before the cast on the next line, which would otherwise throw.
    ASSERT_TRUE(element->is<CoreExpression>());
    // This reference is valid as long as element keeps the node alive.
    const auto& expression = element->as<CoreExpression>();
    EXPECT_EQ(expression.kind(), CoreExpression::Kind::Literal);
    EXPECT_EQ(expression.as<E::Literal>().value(), CoreLiteralValue(1));
    // A cast to the wrong kind throws instead of giving a null, and the message names the
    // requested kind, not the actual one.
    EXPECT_EQ(outcome([&] { return expression.as<E::Binary>().nodeIndex(); }), "StateError: core record is not Binary");
    // The same check guards casts that start from the collection element base.
    EXPECT_EQ(outcome([&] { return element->as<CoreCollectionElement::Repeated>().nodeIndex(); }),
              "StateError: core record is not Repeated");
    // The Index node's texts print intrinsic ids by name.
    const auto index = E::Index::make({1, localRead(2, 0), literal(3, 0), IntrinsicId::ARRAY_INDEX_READ,
                                       IntrinsicId::ARRAY_INDEX_WRITE, integerType()});
    // The read intrinsic is required and prints bare, while the optional write intrinsic is
    // wrapped in Optional[...]. Searching for this part leaves the rest of the text open.
    EXPECT_NE(index->toString().find("readIntrinsic=ARRAY_INDEX_READ, writeIntrinsic=Optional[ARRAY_INDEX_WRITE]"),
              std::string::npos);
}

}  // namespace
}  // namespace vesk::core
