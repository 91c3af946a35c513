#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "truffle/nodes/guest_object.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_type.hpp"
#include "tree_kit.hpp"

namespace vesk::truffle::testing {

// An intrinsic that notes each integer argument it sees and answers it.
class Recorder final : public IntrinsicOperation {
public:
    [[nodiscard]] Value execute(const IntrinsicCall& call) const override {
        seen.push_back(call.arguments[0].asInteger());
        return call.arguments[0];
    }
    mutable std::vector<std::int32_t> seen;
};

// A guest object of a type with the given ancestors (itself first).
class TestObject final : public GuestObject {
public:
    TestObject(std::vector<core::DefinitionId> ancestors, std::string message)
        : ancestors_(std::move(ancestors)), message_(std::move(message)) {}

    [[nodiscard]] bool hasAncestor(const core::DefinitionId& type) const override {
        for (const auto& ancestor : ancestors_) {
            if (ancestor == type) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] std::string thrownMessage() const override { return message_; }

private:
    std::vector<core::DefinitionId> ancestors_;
    std::string message_;
};

inline Value guestObject(std::vector<core::DefinitionId> ancestors, std::string message) {
    return RuntimeValues::OpaqueValue::make(RuntimeValues::RuntimeTypes::stringType(),
                                            std::make_shared<TestObject>(std::move(ancestors), std::move(message)),
                                            u"TestObject");
}

inline std::string textOf(const Value& value) {
    return base::utf16ToUtf8(value.as<RuntimeValues::StringValue>().text());
}

}  // namespace vesk::truffle::testing
