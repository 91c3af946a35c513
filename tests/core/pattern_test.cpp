/*
 * Checks the nodes for patterns, iterations and collection elements: which inputs their factories
 * refuse, with which message, and how the finished nodes compare and print. The first test is a
 * table of construction attempts. The later ones look at copied arguments, the shared wildcard and
 * the text forms. The last part builds a list literal with a repeated element from one helper and
 * then alters its fields to check the literal as a whole.
 */
#include "core/pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/expression.hpp"
#include "core/fixtures.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using namespace testing;
using E = CoreExpression;
using Element = CoreCollectionElement;
using abi::IntrinsicId;

CoreRuntimeType stringRuntime() { return CoreRuntimeType(stringType(), {}); }
CoreIterationPtr listIteration() { return CoreIteration::Builtin::make({IntrinsicId::LIST_ITERATOR}); }

// Several cases have more than one fault, and the expected message shows which check comes first.
// A conditional with index -1 and no condition reports the index, and a literal lacking both value
// and type reports the value.
TEST(Patterns, ConstructionChecksInOrder) {
    const CorePatternPtr wildcard = CorePattern::Wildcard::instance();
    // This literal also stands in as the iterable in some repeated cases. It is a boolean, yet
    // construction goes on to the next missing field, so the iterable's type is not checked before
    // that.
    const CoreExpressionPtr yes = literal(2, true, booleanType());
    // An optional part may be left out but not be null: an else of std::nullopt is accepted, while
    // an optional that holds a null pointer is a missing value. Indices start at 0, so binding 0
    // passes and -1 fails. For a repeated element the node index and the locals share one message,
    // which does not tell which of them was negative.
    expectOutcomes({
        {"variant empty key", [&] { static_cast<void>(CorePattern::Variant::make({"", {}})); },
         "ArgumentError: variant key must not be blank"},
        {"variant spaces", [&] { static_cast<void>(CorePattern::Variant::make({"   ", {}})); },
         "ArgumentError: variant key must not be blank"},
        {"variant without arguments", [&] { static_cast<void>(CorePattern::Variant::make({"Connected", {}})); }, "ok"},
        {"variant absent argument", [&] { static_cast<void>(CorePattern::Variant::make({"Connected", {wildcard, nullptr}})); },
         "MissingValueError"},
        {"binding -1", [&] { static_cast<void>(CorePattern::Binding::make({-1, stringRuntime()})); },
         "ArgumentError: local index must not be negative"},
        {"binding 0", [&] { static_cast<void>(CorePattern::Binding::make({0, stringRuntime()})); }, "ok"},
        {"literal without value or type", [&] { static_cast<void>(CorePattern::Literal::make({})); },
         "MissingValueError: value"},
        {"literal without type", [&] { static_cast<void>(CorePattern::Literal::make({.value = "GET"})); },
         "MissingValueError: type"},
        {"literal GET", [&] { static_cast<void>(CorePattern::Literal::make({"GET", stringType()})); }, "ok"},
        {"literal false", [&] { static_cast<void>(CorePattern::Literal::make({false, booleanType()})); }, "ok"},
        {"interface iteration without next",
         [&] { static_cast<void>(CoreIteration::Interface::make({external(1), external(2), nullptr})); },
         "MissingValueError: nextRequirement"},
        {"conditional -1 without condition", [&] { static_cast<void>(Element::Conditional::make({.nodeIndex = -1})); },
         "ArgumentError: negative node index"},
        {"conditional without then", [&] { static_cast<void>(Element::Conditional::make({.nodeIndex = 1, .condition = yes})); },
         "MissingValueError: thenElement"},
        {"conditional without else", [&] { static_cast<void>(Element::Conditional::make({1, yes, literal(3, 1), std::nullopt})); },
         "ok"},
        {"conditional with null else", [&] { static_cast<void>(Element::Conditional::make({1, yes, literal(3, 1), CoreCollectionElementPtr()})); },
         "MissingValueError: elseElement"},
        {"repeated -1", [&] { static_cast<void>(Element::Repeated::make({.nodeIndex = -1})); },
         "ArgumentError: negative collection node or local index"},
        {"repeated variable -1", [&] { static_cast<void>(Element::Repeated::make({.nodeIndex = 1, .iteratorLocal = 4, .variableLocal = -1})); },
         "ArgumentError: negative collection node or local index"},
        {"repeated index -1", [&] { static_cast<void>(Element::Repeated::make({1, 4, 5, -1, nullptr, nullptr, nullptr})); },
         "ArgumentError: negative collection node or local index"},
        {"repeated index 3", [&] { static_cast<void>(Element::Repeated::make({1, 4, 5, 3, localRead(2, 1), listIteration(), literal(3, 1)})); },
         "ok"},
        {"repeated without iterable", [&] { static_cast<void>(Element::Repeated::make({1, 4, 5, std::nullopt, nullptr, nullptr, nullptr})); },
         "MissingValueError: iterable"},
        {"repeated without iteration", [&] { static_cast<void>(Element::Repeated::make({1, 4, 5, std::nullopt, yes, nullptr, nullptr})); },
         "MissingValueError: iteration"},
        {"repeated without element", [&] { static_cast<void>(Element::Repeated::make({1, 4, 5, std::nullopt, yes, listIteration(), nullptr})); },
         "MissingValueError: element"},
    });
}

TEST(Patterns, VariantKeepsItsArguments) {
    std::vector<CorePatternPtr> arguments = {CorePattern::Wildcard::instance()};
    const auto variant = CorePattern::Variant::make({"Named", arguments});
    // The list grows after the node was made. The node must still show one argument, or a caller
    // could alter a finished pattern through the vector it passed in.
    arguments.push_back(CorePattern::Binding::make({3, stringRuntime()}));
    EXPECT_EQ(variant->arguments().size(), 1u);
    // The wildcard prints as INSTANCE inside the variant, the same text it gives on its own.
    EXPECT_EQ(variant->toString(), "Variant[variantKey=Named, arguments=[INSTANCE]]");
}

TEST(Patterns, WildcardIsOneSharedValue) {
    const CorePatternPtr first = CorePattern::Wildcard::instance();
    // This compares the pointers, so it requires the same object; the next check compares the
    // values behind them.
    EXPECT_EQ(first, CorePattern::Wildcard::instance());
    EXPECT_EQ(*first, *CorePattern::Wildcard::instance());
    EXPECT_EQ(first->toString(), "INSTANCE");
    EXPECT_NE(*first, *CorePattern::Variant::make({"Named", {}}));
}

TEST(Patterns, Texts) {
    EXPECT_EQ(CorePattern::Literal::make({"GET", stringType()})->toString(), "Literal[value=GET, type=" + stringType()->toString() + "]");
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with this prefix. The nested runtime type after it is left unchecked.
    EXPECT_EQ(CorePattern::Binding::make({2, stringRuntime()})->toString().rfind("Binding[localIndex=2, runtimeType=CoreRuntimeType[", 0), 0u);
    EXPECT_EQ(CoreIteration::Interface::make({external(1), external(2), external(3)})->toString().rfind("Interface[iteratorRequirement=External[", 0), 0u);
    EXPECT_EQ(Element::Conditional::make({1, literal(2, true, booleanType()), literal(3, 1), std::nullopt})->toString().rfind("Conditional[nodeIndex=1, ", 0), 0u);
}

// A list literal holding one method call result per value of the list in
// local 1.
E::CollectionLiteral::Fields mappedList() {
    // The receiver reads local 5, the variable that the repeated element below fills with the
    // current value. Nodes are numbered from the outside in: the list is 16, the repeated element
    // 17, its iterable 18, the call 19 and its receiver 20.
    const CoreExpressionPtr call = E::Call::make({.nodeIndex = 19, .target = recursive(2), .receiver = localRead(20, 5),
                                                  .virtual_ = true, .type = stringType()});
    // Local 4 holds the iterator and local 5 the value. There is no local for the position, which
    // is why indexLocal() is empty in the test.
    const CoreCollectionElementPtr repeated = Element::Repeated::make({17, 4, 5, std::nullopt, localRead(18, 1),
                                                                       listIteration(), call});
    const CoreTypePtr list = builtinType("std.core.List", CoreNullability::NON_NULL, {stringType()});
    return {16, {repeated}, IntrinsicId::LIST_CONSTRUCT, CoreRuntimeType(list, {}), list};
}

TEST(Patterns, RepeatedElementFixture) {
    const auto literal = E::CollectionLiteral::make(mappedList());
    ASSERT_EQ(literal->elements().size(), 1u);
    const auto& element = *literal->elements()[0];
    // An element is either a plain expression or one of the collection forms, and the two kinds
    // can be told apart by type.
    EXPECT_FALSE(element.is<CoreExpression>());
    ASSERT_TRUE(element.is<Element::Repeated>());
    EXPECT_EQ(element.as<Element::Repeated>().indexLocal(), std::nullopt);
    EXPECT_EQ(element.nodeIndex(), 17);
    // The helper builds new nodes on each call, so the equality has to come from comparing
    // contents and not from shared pointers.
    EXPECT_EQ(*literal, *E::CollectionLiteral::make(mappedList()));

    auto plain = mappedList();
    // The qualified name is needed because the local variable `literal` hides the function of the
    // same name.
    plain.elements.insert(plain.elements.begin(), testing::literal(21, 1));
    EXPECT_TRUE(E::CollectionLiteral::make(plain)->elements()[0]->is<CoreExpression>());

    auto broken = mappedList();
    const auto& repeated = broken.elements[0]->as<Element::Repeated>();
    // This is a copy of the node's fields. Changing it leaves the node alone, and passing it back
    // to make() runs the same checks as a first construction.
    auto fields = repeated.components();
    fields.variableLocal = -1;
    EXPECT_EQ(outcome([&] { return Element::Repeated::make(fields); }), "ArgumentError: negative collection node or local index");
    // The list itself checks its elements: a valid one in front does not save a null one behind
    // it.
    broken.elements.push_back(nullptr);
    EXPECT_EQ(outcome([&] { return E::CollectionLiteral::make(broken); }), "MissingValueError");
}

}  // namespace
}  // namespace vesk::core
