/*
 * Checks how runtime values compare, hash and copy. A table of value pairs runs through equal in
 * both directions, and the pairs that are equal also run through hash, because equal values must
 * share a hash. A second table pins exact hash numbers, so a changed formula shows up even where
 * equality still holds. The last tests build values 100,000 levels deep and send them through
 * equal, hash and copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/failure.hpp"
#include "truffle/values/code_point_value.hpp"
#include "truffle/values/range_value.hpp"
#include "value_builders.hpp"

namespace vesk::truffle::testing {
namespace {

using RuntimeValues::equal;
using RuntimeValues::hash;

struct EqualityCase {
    const char* name;
    Value left;
    Value right;
    bool equal;
};

Value range(std::int32_t start, std::int32_t end, std::int32_t step) {
    return RuntimeValues::RangeValue::make(containerType("std.core.Range"), start, end, step);
}

// Some rows keep kinds apart although their contents agree: Integer 1 and Long 1, code point 65
// and Integer 65, a list and an array of the same elements. Maps and sets ignore insertion order,
// while lists and stacks do not. Value::null() and the default Value() are distinct and must not
// equal each other.
std::vector<EqualityCase> equalityMatrix() {
    // Both NaN operands come from this one double but are wrapped by two ofDouble calls, and their
    // row expects them to differ. Having the same bits is therefore not enough to make two NaN
    // values equal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {"integer equals integer", integer(1), integer(1), true},
        {"integer never equals long", integer(1), longValue(1), false},
        {"float never equals double", Value::ofFloat(1.0f), Value::ofDouble(1.0), false},
        {"zero equals negative zero", Value::ofDouble(0.0), Value::ofDouble(-0.0), true},
        {"float zero equals negative zero", Value::ofFloat(0.0f), Value::ofFloat(-0.0f), true},
        {"separately computed NaNs differ", Value::ofDouble(nan), Value::ofDouble(nan), false},
        {"booleans by content", Value::ofBoolean(true), Value::ofBoolean(true), true},
        {"strings by content", text("héllo"), text("héllo"), true},
        {"strings differ", text("a"), text("b"), false},
        {"code points by value", RuntimeValues::CodePointValue::of(0x1F600), RuntimeValues::CodePointValue::of(0x1F600),
         true},
        {"code point never equals integer", RuntimeValues::CodePointValue::of(65), integer(65), false},
        {"null equals null", Value::null(), Value::null(), true},
        {"null never equals empty", Value::null(), Value(), false},
        {"empty equals empty", Value(), Value(), true},
        {"lists by elements", list({integer(1), integer(2)}), list({integer(1), integer(2)}), true},
        {"list order matters", list({integer(1), integer(2)}), list({integer(2), integer(1)}), false},
        {"list never equals array", list({integer(1), integer(2)}), array({integer(1), integer(2)}), false},
        {"list sizes differ", list({integer(1)}), list({integer(1), integer(1)}), false},
        {"lists of lists", list({list({text("x")}), list({})}), list({list({text("x")}), list({})}), true},
        {"maps ignore insertion order", map({{text("a"), integer(1)}, {text("b"), integer(2)}}),
         map({{text("b"), integer(2)}, {text("a"), integer(1)}}), true},
        {"maps differ in a value", map({{text("a"), integer(1)}}), map({{text("a"), integer(2)}}), false},
        {"maps differ in a key", map({{text("a"), integer(1)}}), map({{text("b"), integer(1)}}), false},
        {"maps of different sizes", map({{text("a"), integer(1)}}),
         map({{text("a"), integer(1)}, {text("b"), integer(2)}}), false},
        {"maps keyed by lists", map({{list({integer(1)}), integer(1)}}), map({{list({integer(1)}), integer(1)}}), true},
        {"sets ignore insertion order", set({integer(1), integer(2)}), set({integer(2), integer(1)}), true},
        {"sets differ", set({integer(1)}), set({integer(2)}), false},
        {"stacks pushed alike", stack({integer(1), integer(2)}), stack({integer(1), integer(2)}), true},
        {"stack never equals queue", stack({integer(1)}), queue({integer(1)}), false},
        {"stack order matters", stack({integer(1), integer(2)}), stack({integer(2), integer(1)}), false},
        {"queues by elements", queue({integer(1), integer(2)}), queue({integer(1), integer(2)}), true},
        {"deques by elements", deque({text("a")}), deque({text("a")}), true},
        {"pairs by both slots", pair(integer(1), text("x")), pair(integer(1), text("x")), true},
        {"pairs differ in second", pair(integer(1), text("x")), pair(integer(1), text("y")), false},
        {"builders by text", builder("ab"), builder("ab"), true},
        {"builders differ", builder("ab"), builder("abc"), false},
        {"ranges by bounds and step", range(0, 10, 1), range(0, 10, 1), true},
        {"ranges differ in step", range(0, 10, 1), range(0, 10, 2), false},
    };
}

TEST(EqualityTest, MatrixOfKinds) {
    for (const EqualityCase& c : equalityMatrix()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(equal(c.left, c.right), c.equal);
        EXPECT_EQ(equal(c.right, c.left), c.equal);
        // Nothing is asked of the hashes of unequal pairs, since those may collide: FixedHashes
        // expects 0 for both the empty value and the empty string.
        if (c.equal) {
            EXPECT_EQ(hash(c.left), hash(c.right));
        }
    }
}

TEST(EqualityTest, NanEqualsItsOwnSlotAndItsCopies) {
    const Value nan = Value::ofDouble(std::nan(""));
    const Value copied = RuntimeValues::copy(nan);
    EXPECT_TRUE(equal(nan, nan));
    EXPECT_TRUE(equal(nan, copied));
    // The two lists come from separate calls, but their elements both go back to the same nan, so
    // its equality has to survive being stored in a list as well as being copied.
    EXPECT_TRUE(equal(list({nan}), RuntimeValues::copy(list({nan}))));
    // The sign of a NaN must not reach the hash.
    EXPECT_EQ(hash(nan), hash(Value::ofDouble(-std::nan(""))));
}

struct HashCase {
    const char* name;
    Value value;
    std::int32_t hash;
};

TEST(EqualityTest, FixedHashes) {
    // Several numbers can be traced by hand. The Long has 256 in its upper half and 5 in its lower
    // one, which fold to 261. The double 1.5 folds to its upper half, as the lower half is zero.
    // The pair gives 1 * 31 + 2 = 33, while the range starts from 1: ((1 * 31 + 0) * 31 + 10) * 31
    // + 1 = 30102. Negative zero must give 0 because it equals zero.
    const HashCase cases[] = {
        {"empty", Value(), 0},
        {"integer", integer(-7), -7},
        {"long folds halves", longValue((std::int64_t{1} << 40) + 5), 261},
        {"true", Value::ofBoolean(true), 1231},
        {"false", Value::ofBoolean(false), 1237},
        {"negative zero", Value::ofDouble(-0.0), 0},
        {"float negative zero", Value::ofFloat(-0.0f), 0},
        {"float NaN", Value::ofFloat(std::nanf("")), 0x7FC00000},
        {"double", Value::ofDouble(1.5), 1073217536},
        {"string", text("ab"), 97 * 31 + 98},
        {"empty string", text(""), 0},
        {"code point", RuntimeValues::CodePointValue::of(0x10FFFF), 0x10FFFF},
        {"list [1, 2]", list({integer(1), integer(2)}), 1598148213},
        {"map {1: 2}", map({{integer(1), integer(2)}}), 1296257025},
        {"array [1, 2]", array({integer(1), integer(2)}), 906436666},
        {"set {1, 2}", set({integer(1), integer(2)}), 1397052419},
        {"stack pushed 1, 2", stack({integer(1), integer(2)}), -817300286},
        {"queue [1, 2]", queue({integer(1), integer(2)}), 1360610358},
        {"deque [1, 2]", deque({integer(1), integer(2)}), 1211519030},
        {"pair (1, 2)", pair(integer(1), integer(2)), 33},
        {"builder", builder("ab"), 97 * 31 + 98},
        {"range 0 to 10", range(0, 10, 1), 30102},
    };
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hash(c.value), c.hash);
    }
}

TEST(EqualityTest, OrderChangesOrderedHashes) {
    // Different values may collide in general, so these checks pin the formula for these inputs
    // only and promise nothing about other values.
    EXPECT_NE(hash(list({integer(1), integer(2)})), hash(list({integer(2), integer(1)})));
    EXPECT_NE(hash(list({integer(1), integer(2)})), hash(array({integer(1), integer(2)})));
}

// 100,000 levels: the walks keep their own stacks, so none of these may
// overflow the C++ stack.
TEST(EqualityTest, DeepNestingNeverOverflows) {
    constexpr std::size_t depth = 100000;
    const Value left = nestedList(depth);
    const Value right = nestedList(depth);
    EXPECT_TRUE(equal(left, right));
    EXPECT_FALSE(equal(left, nestedList(depth - 1)));
    EXPECT_EQ(hash(left), hash(right));
    const Value copied = RuntimeValues::copy(left);
    EXPECT_TRUE(equal(copied, left));
    // Equality would also hold if copy handed back the same object; this shows that the outer list
    // is a new one.
    EXPECT_FALSE(copied.sameReference(left));
}

TEST(EqualityTest, DeepMapsAndPairsNeverOverflow) {
    constexpr int depth = 100000;
    Value nested = integer(0);
    for (int level = 0; level < depth; ++level) {
        // Even levels wrap the chain as a map value, odd levels as the first slot of a pair: level
        // 0 gives {0: 0}, level 1 the pair of {0: 0} and the set {1}. A walk therefore changes
        // container kind at each step down.
        if (level % 2 == 0) {
            // Stored as given (no copy), so building stays linear.
            auto outer = RuntimeValues::MapValue::make(containerType("std.core.Map"));
            outer->map().put(integer(level), std::move(nested));
            nested = std::move(outer);
        } else {
            nested = pair(std::move(nested), set({integer(level)}));
        }
    }
    const Value copied = RuntimeValues::copy(nested);
    EXPECT_TRUE(equal(nested, copied));
    EXPECT_EQ(hash(nested), hash(copied));
}

}  // namespace
}  // namespace vesk::truffle::testing
