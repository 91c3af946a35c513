#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/fixtures.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/string_value.hpp"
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

// A declared user type of `member`, an identity type unless `category` says otherwise.
inline core::CoreTypePtr declaredType(std::int32_t member, std::vector<core::CoreTypePtr> arguments = {},
                                      core::CoreValueCategory category = core::CoreValueCategory::IDENTITY) {
    return core::CoreType::Declared::make(core::CoreTypeConstructor::User::make(core::testing::external(member)),
                                          std::move(arguments), category, core::CoreNullability::NON_NULL);
}

// The plan of field `index` named `name`, declared by `owner`.
inline RuntimeValues::FieldPlan fieldPlan(const core::DefinitionId& owner, std::string name, std::int32_t index,
                                          core::CoreTypePtr type) {
    return RuntimeValues::FieldPlan(RuntimeValues::FieldPlan::Parts{.owner = core::DefinitionOccurrenceId(owner, 0),
                                                                     .name = std::move(name),
                                                                     .index = index,
                                                                     .publicField = true,
                                                                     .interceptors = {},
                                                                     .type = std::move(type),
                                                                     .initializer = nullptr});
}

// The layout of `definition` named `name` with the given fields and
// ancestors (the definition itself is added) and no methods.
inline RuntimeValues::AggregateInfoPtr objectLayout(const core::DefinitionId& definition, std::string name,
                                                    std::vector<RuntimeValues::FieldPlan> fields,
                                                    std::vector<core::DefinitionId> ancestors = {}) {
    std::set<core::DefinitionId> all(ancestors.begin(), ancestors.end());
    all.insert(definition);
    const auto count = static_cast<std::int32_t>(fields.size());
    return RuntimeValues::AggregateInfo::make(RuntimeValues::AggregateInfo::Parts{.definition = definition,
                                                                                  .name = std::move(name),
                                                                                  .fieldCount = count,
                                                                                  .fields = std::move(fields),
                                                                                  .dispatch = {},
                                                                                  .ancestors = std::move(all),
                                                                                  .annotations = nullptr});
}

// A thrown-exception object: type "TestObject" of the first ancestor, with
// all the given ancestors and its first field `message` set.
inline Value guestObject(std::vector<core::DefinitionId> ancestors, std::string message) {
    const core::DefinitionId own = ancestors.front();
    auto object = RuntimeValues::ObjectValue::make(
        objectLayout(own, "TestObject", {fieldPlan(own, "message", 0, core::testing::stringType())},
                     std::move(ancestors)),
        declaredType(9));
    object->writeRawField(RuntimeValues::FieldKey(own, "message"), RuntimeValues::string(base::utf8ToUtf16(message)));
    return object;
}

inline std::string textOf(const Value& value) {
    return base::utf16ToUtf8(value.as<RuntimeValues::StringValue>().text());
}

}  // namespace vesk::truffle::testing
