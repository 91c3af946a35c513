/*
 * Lets tests run standard operations without building a syntax tree, and turns results and
 * failures into plain values that can be compared. Intrinsics owns a filled registry, looks up the
 * id and executes the operation with whatever type, context and state the test supplies. The free
 * functions read strings, catch guest failures and build types for those calls.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/value_builders.hpp"

// Calls the standard operations by id, as the call nodes do.
namespace vesk::truffle::testing {

using abi::IntrinsicId;
using execution::RuntimeErrorCode;

class Intrinsics {
public:
    Intrinsics() { registerStandardIntrinsics(registry_); }

    [[nodiscard]] const IntrinsicRegistry& registry() const noexcept { return registry_; }

    Value operator()(IntrinsicId id, const Value& receiver, std::vector<Value> arguments = {},
                     const core::CoreType* type = nullptr, const execution::ExecutionContext* context = nullptr,
                     execution::ExecutionState* state = nullptr) const {
        // Type, context and state stay null unless the caller gives them, so an operation that
        // uses one of these must be given it. The id must be registered, as the lookup result is
        // dereferenced unchecked.
        const IntrinsicCall call{receiver, arguments, type, context, nullptr, nullptr, state};
        return registry_.find(id)->execute(call);
    }
    // A call without receiver.
    Value construct(IntrinsicId id, RuntimeValues::RuntimeType type, std::vector<Value> arguments = {}) const {
        return (*this)(id, Value(), std::move(arguments), &type.type());
    }

private:
    IntrinsicRegistry registry_;
};

// The runtime failure an action raised: its code and message.
struct RuntimeFailure {
    RuntimeErrorCode code;
    std::string message;
    bool operator==(const RuntimeFailure&) const = default;
};

// Lets the test framework print the code and message when a comparison fails.
inline std::ostream& operator<<(std::ostream& out, const RuntimeFailure& failure) {
    return out << execution::codeText(failure.code) << " " << failure.message;
}

// Gives nullopt when the action raises nothing, which is unequal to any expected RuntimeFailure.
// Exceptions of other types pass through to the test.
inline std::optional<RuntimeFailure> runtimeFailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const VeskGuestException& failure) {
        return RuntimeFailure{failure.code(), base::messageOf(failure)};
    }
    return std::nullopt;
}

// The value must hold a string. The conversion replaces unpaired surrogates, so tests that depend
// on them should compare the UTF-16 text instead.
inline std::string utf8(const Value& value) {
    return base::utf16ToUtf8Lossy(value.as<RuntimeValues::StringValue>().text());
}

// A builtin type over the given arguments, a value type.
inline RuntimeValues::RuntimeType builtinType(const char* id, std::vector<RuntimeValues::RuntimeType> arguments = {}) {
    std::vector<core::CoreTypePtr> shared;
    for (const auto& argument : arguments) {
        shared.push_back(argument.shared());
    }
    return RuntimeValues::RuntimeTypes::builtin(id, std::move(shared), core::CoreValueCategory::VALUE,
                                                core::CoreNullability::NON_NULL);
}

}  // namespace vesk::truffle::testing
