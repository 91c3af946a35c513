/*
 * Checks enum values from construction to destruction: which components are refused, how they
 * print, what equality and hash depend on, and that a payload cannot be changed from outside. Most
 * values come from variant(), whose defaults let a test vary one component at a time. Lists serve
 * as payloads wherever sharing would show, since they can be changed after being stored. The last
 * test nests values deeply enough to exhaust the stack of a recursive implementation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "core/content_hash.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/values/enum_value.hpp"
#include "value_builders.hpp"

namespace vesk::truffle::testing {
namespace {

using RuntimeValues::EnumValue;

// The seed decides the identity: equal seeds give equal definition ids, different seeds give
// different ones.
core::DefinitionId declaration(std::uint8_t seed) {
    core::ContentHash::Bytes bytes{};
    bytes[0] = seed;
    return core::DefinitionId(core::DefinitionGroupId(core::ContentHash::of(bytes)), 0);
}

// Can be called repeatedly for the same id, because equal types are interned to one object.
core::CoreTypePtr enumType(const char* id) {
    return RuntimeValues::RuntimeTypes::builtin(id, {}, core::CoreValueCategory::VALUE,
                                                core::CoreNullability::NON_NULL)
        .shared();
}

// The seed and type take part in equality, while the name is used just for printing. Payload
// values are copied in, so the caller's vector stays independent.
Value variant(const char* key, std::vector<Value> payload = {}, std::uint8_t seed = 1, const char* name = "Shape",
              const char* type = "test.Shape") {
    return EnumValue::make(declaration(seed), enumType(type), base::utf8ToUtf16(name), base::utf8ToUtf16(key),
                           payload, nullptr);
}

std::string textOf(const Value& value) { return base::utf16ToUtf8(RuntimeText::textOf(value)); }

TEST(EnumValueTest, ConstructionRefusesBadComponentsInOrder) {
    // Both the type and the key are bad here, and the error must name the type, which shows it is
    // checked first. The inner handler checks the message and rethrows, so the outer check still
    // fails if nothing was thrown.
    EXPECT_THROW(
        {
            try {
                static_cast<void>(EnumValue::make(declaration(1), nullptr, u"E", u" ", {}, nullptr));
            } catch (const base::MissingValueError& failure) {
                EXPECT_STREQ(failure.what(), "type");
                throw;
            }
        },
        base::MissingValueError);
    for (const char16_t* key : {u"", u" ", u"\t "}) {
        try {
            static_cast<void>(EnumValue::make(declaration(1), enumType("test.E"), u"E", key, {}, nullptr));
            ADD_FAILURE() << "a blank key was accepted";
        } catch (const base::ArgumentError& failure) {
            EXPECT_STREQ(failure.what(), "variant key must not be blank");
        }
    }
    // An empty value inside a payload is refused, whereas null is allowed, as the text test shows.
    const std::vector<Value> withEmpty{integer(1), Value()};
    EXPECT_THROW(static_cast<void>(EnumValue::make(declaration(1), enumType("test.E"), u"E", u"A", withEmpty, nullptr)),
                 base::MissingValueError);
}

// A variant without payload prints without parentheses, and nested variants print in full with
// their own enum name.
TEST(EnumValueTest, TextForms) {
    EXPECT_EQ(textOf(variant("Red", {}, 1, "Color")), "Color.Red");
    EXPECT_EQ(textOf(variant("Circle", {integer(1), text("a")})), "Shape.Circle(1, a)");
    EXPECT_EQ(textOf(variant("Pair", {variant("Red", {}, 1, "Color"), Value::null(), variant("Dot", {integer(2)})})),
              "Shape.Pair(Color.Red, null, Shape.Dot(2))");
}

TEST(EnumValueTest, EqualityAndHashFollowDefinitionTypeKeyAndPayload) {
    struct Case {
        const char* name;
        Value left;
        Value right;
        bool equal;
    };
    const std::vector<Case> cases{
        {"same variant and payload", variant("A", {integer(1)}), variant("A", {integer(1)}), true},
        {"enum name is ignored", variant("A", {}, 1, "One"), variant("A", {}, 1, "Two"), true},
        {"other definition", variant("A", {}, 1), variant("A", {}, 2), false},
        {"other type", variant("A", {}, 1, "E", "test.One"), variant("A", {}, 1, "E", "test.Two"), false},
        {"other key", variant("A"), variant("B"), false},
        {"other payload", variant("A", {integer(1)}), variant("A", {integer(2)}), false},
        {"longer payload", variant("A", {integer(1)}), variant("A", {integer(1), integer(1)}), false},
        {"nested lists compared by content", variant("A", {list({integer(1)})}), variant("A", {list({integer(1)})}),
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RuntimeValues::equal(c.left, c.right), c.equal) << c.name;
        // Hashes are compared for equal pairs only, since unequal values may collide legitimately.
        if (c.equal) {
            EXPECT_EQ(RuntimeValues::hash(c.left), RuntimeValues::hash(c.right)) << c.name;
        }
    }
}

TEST(EnumValueTest, HashIsThirtyOneHeadersPlusOrderedPayloadHash) {
    const Value value = variant("Circle", {integer(3), integer(4)});
    const auto& enumValue = value.as<EnumValue>();
    // Rebuilds the header hash from 1 by folding in definition, type and key in that order. The
    // enum name is left out, as it must be when equality ignores it.
    std::int32_t k = 1;
    k = base::hashCombine(k, declaration(1).hashCode());
    k = base::hashCombine(k, enumType("test.Shape")->hashCode());
    k = base::hashCombine(k, base::stringHash(std::u16string_view(u"Circle")));
    EXPECT_EQ(enumValue.headerHash(), k);
    // orderedHash(0, [3, 4]) = 31 * 3 + 4.
    EXPECT_EQ(RuntimeValues::hash(value), base::hashCombine(k, 31 * 3 + 4));
}

// The payload is protected in both directions: changing the list after construction and changing a
// list obtained from field() must both leave the stored one at size 1.
TEST(EnumValueTest, PayloadIsNeverShared) {
    const Value inner = list({integer(1)});
    const Value value = variant("Boxed", {inner});
    inner.as<RuntimeValues::ListValue>().list().add(integer(2));
    EXPECT_EQ(RuntimeValues::size(value.as<EnumValue>().payload()[0]), 1) << "construction copies the payload";

    const Value read = value.as<EnumValue>().field(0);
    read.as<RuntimeValues::ListValue>().list().add(integer(3));
    EXPECT_EQ(RuntimeValues::size(value.as<EnumValue>().field(0)), 1) << "field hands out copies";

    // Nothing can change an enum value, so a copy shares it (a deep copy per
    // store would make building a recursive enum quadratic).
    EXPECT_TRUE(RuntimeValues::copy(value).sameReference(value));

    // The payload has one entry, so index 0 is the sole valid one; a negative index is refused
    // too, not wrapped.
    EXPECT_THROW(static_cast<void>(value.as<EnumValue>().field(1)), base::IndexError);
    EXPECT_THROW(static_cast<void>(value.as<EnumValue>().field(-1)), base::IndexError);
}

TEST(EnumValueTest, RunTimeTypeIsTheEnumType) {
    const Value value = variant("A");
    // Comparing addresses is enough because the type built here is interned to the one the value
    // carries.
    EXPECT_EQ(&RuntimeValues::runtimeType(value).type(), enumType("test.Shape").get());
    EXPECT_THROW(static_cast<void>(RuntimeValues::size(value)), base::StateError);
}

// An enum-built linked list is as deep as it is long: building it stays
// linear, and text, equality, hash and destruction do not recurse on the C++
// stack.
TEST(EnumValueTest, DeeplyNestedPayloadsNeedNoRecursion) {
    constexpr int depth = 100'000;
    // Builds from the inside out, wrapping the previous tail on each round. The payload copy
    // shares the enum tail instead of duplicating it, so a round costs the same however long the
    // chain is.
    auto chain = [] {
        Value tail = variant("Nil");
        for (int i = 0; i < depth; ++i) {
            tail = variant("Cons", {integer(i % 10), tail});
        }
        return tail;
    };
    const Value left = chain();
    const Value right = chain();
    EXPECT_TRUE(RuntimeValues::equal(left, right));
    EXPECT_EQ(RuntimeValues::hash(left), RuntimeValues::hash(right));
    const std::string printed = textOf(left);
    // The last round has i = 99999, so the outermost head is 9 and the next is 8. Searching
    // backwards from position 0 makes this a prefix test.
    EXPECT_EQ(printed.rfind("Shape.Cons(9, Shape.Cons(8, ", 0), 0U);
    // Nil has no parentheses of its own, so exactly one closing parenthesis per Cons follows it,
    // 100000 in all.
    const std::string end = "Shape.Nil" + std::string(depth, ')');
    EXPECT_EQ(printed.substr(printed.size() - end.size()), end);
}

}  // namespace
}  // namespace vesk::truffle::testing
