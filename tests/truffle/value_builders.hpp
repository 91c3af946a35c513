/*
 * Builds guest values from plain C++ arguments, so that a test can write a whole collection as one
 * expression. The container builders ask containerType for the runtime type of an id such as
 * "std.core.List", make the value with it, and either hand over the elements or add them one by
 * one in the order given. Results come back as Value, so builders nest: list({pair(integer(1),
 * text("a"))}) is a list of one pair. No state is kept between calls.
 */
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/runtime_values.hpp"
#include "truffle/values/string_value.hpp"

// Short builders for guest values in tests.
namespace vesk::truffle::testing {

using RuntimeValues::Value;
using RuntimeValues::ValueKind;

inline RuntimeValues::RuntimeType containerType(const char* id) {
    return RuntimeValues::RuntimeTypes::builtin(id, {}, core::CoreValueCategory::VALUE,
                                                core::CoreNullability::NON_NULL);
}

inline Value integer(std::int32_t value) { return Value::ofInteger(value); }
inline Value longValue(std::int64_t value) { return Value::ofLong(value); }
inline Value text(const char* utf8) { return RuntimeValues::StringValue::fromUtf8(utf8); }

inline Value list(std::vector<Value> elements) {
    return RuntimeValues::ListValue::make(containerType("std.core.List"), std::move(elements));
}
inline Value array(std::vector<Value> elements) {
    return RuntimeValues::ArrayValue::make(containerType("std.core.Array"), std::move(elements));
}

// Entries go through mapPut one at a time in the order written, so what a repeated key does is
// decided there and not in this builder.
inline Value map(std::initializer_list<std::pair<Value, Value>> entries) {
    auto result = RuntimeValues::MapValue::make(containerType("std.core.Map"));
    for (const auto& [key, value] : entries) {
        RuntimeValues::mapPut(*result, key, value);
    }
    return result;
}

inline Value set(std::initializer_list<Value> elements) {
    auto result = RuntimeValues::SetValue::make(containerType("std.core.Set"));
    for (const auto& element : elements) {
        RuntimeValues::setAdd(*result, element);
    }
    return result;
}

// Pushed in the order given: the last one is the top.
inline Value stack(std::initializer_list<Value> pushed) {
    auto result = RuntimeValues::StackValue::make(containerType("std.core.Stack"));
    for (const auto& element : pushed) {
        result->deque().push(element);
    }
    return result;
}

// Elements join at the tail, so queue({a, b}) has a at its front.
inline Value queue(std::initializer_list<Value> added) {
    auto result = RuntimeValues::QueueValue::make(containerType("std.core.Queue"));
    for (const auto& element : added) {
        result->deque().addLast(element);
    }
    return result;
}

inline Value deque(std::initializer_list<Value> added) {
    auto result = RuntimeValues::DequeValue::make(containerType("std.core.Deque"));
    for (const auto& element : added) {
        result->deque().addLast(element);
    }
    return result;
}

inline Value pair(Value first, Value second) {
    return RuntimeValues::PairValue::make(containerType("std.core.Pair"), std::move(first), std::move(second));
}

inline Value builder(const char* utf8) {
    return RuntimeValues::BuilderValue::make(containerType("std.core.StringBuilder"), base::utf8ToUtf16(utf8));
}

// The list [[...[[]]...]] nested `depth` deep.
inline Value nestedList(std::size_t depth) {
    // Starts from the innermost empty list and wraps it once per level: depth 0 gives [], depth 2
    // gives [[[]]]. The loop builds it without recursion, whatever the depth.
    Value current = list({});
    for (std::size_t level = 0; level < depth; ++level) {
        current = list({std::move(current)});
    }
    return current;
}

}  // namespace vesk::truffle::testing
