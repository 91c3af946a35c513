#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/fixtures.hpp"
#include "test_support.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/dispatch_target.hpp"

// Guest objects with a layout, and call targets that keep what they were
// given, for the tests of method dispatch.
namespace vesk::truffle::testing {

using RuntimeValues::AggregateInfo;
using RuntimeValues::AggregateInfoPtr;
using RuntimeValues::DispatchTable;
using RuntimeValues::DispatchTarget;

// A user type of `member` with the given type arguments.
inline RuntimeValues::RuntimeType userType(std::int32_t member, std::vector<core::CoreTypePtr> arguments = {}) {
    return RuntimeValues::RuntimeType::of(
        core::CoreType::Declared::make(core::CoreTypeConstructor::User::make(core::testing::external(member)),
                                       std::move(arguments), core::CoreValueCategory::IDENTITY,
                                       core::CoreNullability::NON_NULL));
}

// The layout of a type `definition` with no fields and the given method table.
inline AggregateInfoPtr layout(const core::DefinitionId& definition, DispatchTable dispatch) {
    return AggregateInfo::make(AggregateInfo::Parts{.definition = definition,
                                                    .name = "Thing",
                                                    .fieldCount = 0,
                                                    .fields = {},
                                                    .dispatch = std::move(dispatch),
                                                    .ancestors = {definition},
                                                    .annotations = nullptr});
}

inline Value objectOf(AggregateInfoPtr info, RuntimeValues::RuntimeType type,
                      RuntimeValues::HostObjectPtr host = nullptr, bool hostDispatch = false) {
    auto object = RuntimeValues::ObjectValue::make(std::move(info), type.shared());
    if (host != nullptr) {
        object->attachHost(std::move(host));
    }
    object->setHostDispatch(hostDispatch);
    return object;
}

// A call target that keeps the positions 1... of its last argument array and
// answers `result`.
class RecordingTarget final : public CallTarget {
public:
    explicit RecordingTarget(Value result = Value::ofInteger(0)) : result_(std::move(result)) {}
    [[nodiscard]] Value call(const CallArguments& arguments) const override {
        received.assign(arguments.values.begin(), arguments.values.end());
        return result_;
    }
    [[nodiscard]] std::string toString() const override { return "recording"; }

    mutable std::vector<Value> received;

private:
    Value result_;
};

// A bound handle over `target`; the caller keeps the target alive.
inline CallTargetHandlePtr handleOf(const std::shared_ptr<const CallTarget>& target) {
    auto handle = std::make_shared<CallTargetHandle>(target->toString());
    handle->bind(target);
    return handle;
}

inline RuntimeValues::DispatchTargetPtr callableOf(const std::shared_ptr<const CallTarget>& target,
                                                   std::vector<core::CoreTypePtr> templates = {},
                                                   bool specialized = true) {
    return DispatchTarget::Callable::make(handleOf(target), std::move(templates), specialized);
}

inline RuntimeValues::BuiltinDispatchPtr noBuiltins() { return std::make_shared<const RuntimeValues::BuiltinDispatch>(); }

}  // namespace vesk::truffle::testing
