#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/hash.hpp"
#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {

// What a field identity value holds: the reflected owner type, the declaring
// aggregate, the field's name and a copy of the field's value when it was
// taken. Equal when all four are, the value by guest equality, so that list
// items with equal identity fields key alike.
class FieldIdentityKey final : public RuntimeValues::HostObject {
public:
    FieldIdentityKey(core::CoreTypePtr ownerType, core::DefinitionOccurrenceId owner, std::string field,
                     RuntimeValues::Value value)
        : ownerType_(std::move(ownerType)), owner_(std::move(owner)), field_(std::move(field)),
          value_(std::move(value)) {}

    [[nodiscard]] const RuntimeValues::Value& value() const noexcept { return value_; }

    [[nodiscard]] bool hostEquals(const RuntimeValues::HostObject& other) const override {
        const auto* key = dynamic_cast<const FieldIdentityKey*>(&other);
        return key != nullptr && *ownerType_ == *key->ownerType_ && owner_ == key->owner_ && field_ == key->field_ &&
               RuntimeValues::equal(value_, key->value_);
    }
    [[nodiscard]] std::int32_t hostHash() const override {
        std::int32_t hash = base::hashCombine(ownerType_->hashCode(), owner_.hashCode());
        hash = base::hashCombine(hash, static_cast<std::int32_t>(std::hash<std::string>()(field_)));
        return base::hashCombine(hash, RuntimeValues::hash(value_));
    }

private:
    const core::CoreTypePtr ownerType_;
    const core::DefinitionOccurrenceId owner_;
    const std::string field_;
    const RuntimeValues::Value value_;
};

}  // namespace vesk::truffle
