#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/definition_id.hpp"

namespace vesk::truffle::RuntimeValues {

// The key of one stored field: the declaring type and the field name. A field
// inherited by many types has one key in all of them. It keys an object's
// cells, configured values, field observations and migration.
class FieldKey {
public:
    FieldKey(core::DefinitionId owner, std::string name) noexcept : owner_(owner), name_(std::move(name)) {}

    [[nodiscard]] const core::DefinitionId& owner() const noexcept { return owner_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

    [[nodiscard]] bool operator==(const FieldKey& other) const noexcept = default;
    // 31 * owner hash + name hash.
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "FieldKey[owner=<definition id text>, name=<name>]", the field part of
    // the object and migration messages.
    [[nodiscard]] std::string toString() const;

private:
    core::DefinitionId owner_;
    std::string name_;
};

}  // namespace vesk::truffle::RuntimeValues

template <>
struct std::hash<vesk::truffle::RuntimeValues::FieldKey> {
    std::size_t operator()(const vesk::truffle::RuntimeValues::FieldKey& key) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(key.hashCode()));
    }
};
