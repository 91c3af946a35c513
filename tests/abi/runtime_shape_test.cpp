/*
 * Pins the RuntimeShape constants by count, printed names and ordinals, so inserting, renaming or
 * moving one fails; other tests rely on this order.
 */
#include "abi/runtime_shape.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/record_text.hpp"

namespace vesk::abi {
namespace {

TEST(RuntimeShapeTest, HasAllConstantsInOrdinalOrder) {
    const std::string expected =
        "[ANY, INTEGER, LONG, FLOAT, DOUBLE, NUMBER, CODE_POINT, BOOL, STRING, VOID, CLASS, FIELD, CONSTRUCTOR, "
        "FUNCTION, PARAMETER, FUNCTION_CONTEXT, PARAMETER_CONTEXT, FIELD_CONTEXT, FUNCTION_INVOCATION, "
        "FUNCTION_COMPLETION, ARRAY, LIST, MAP, SET, STACK, QUEUE, DEQUE, PAIR, RANGE, STRING_BUILDER, "
        "NATIVE_ITERATOR, OPAQUE_VALUE, OPAQUE_RESOURCE]";
    ASSERT_EQ(runtimeShapeCount, 33U);
    // Copied into a vector to print the whole list at once, which shows a misplaced name in
    // context.
    EXPECT_EQ(base::textOf(std::vector(allRuntimeShapes.begin(), allRuntimeShapes.end())), expected);
    for (std::size_t i = 0; i < allRuntimeShapes.size(); ++i) {
        EXPECT_EQ(vesk::base::ordinal(allRuntimeShapes[i]), static_cast<int>(i));
    }
    EXPECT_EQ(vesk::base::ordinal(RuntimeShape::CODE_POINT), 6);
    // The last of 33 constants, as ordinals start at 0.
    EXPECT_EQ(vesk::base::ordinal(RuntimeShape::OPAQUE_RESOURCE), 32);
}

}  // namespace
}  // namespace vesk::abi
