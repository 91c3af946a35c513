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
//
// The hash is computed once, when the key is made: field views look keys up
// on every keyed read and write.
class FieldKey {
public:
    FieldKey(core::DefinitionId owner, std::string name) noexcept;

    [[nodiscard]] const core::DefinitionId& owner() const noexcept { return owner_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

    // The hash first: unequal keys seldom share it.
    [[nodiscard]] bool operator==(const FieldKey& other) const noexcept {
        return hash_ == other.hash_ && owner_ == other.owner_ && name_ == other.name_;
    }
    // 31 * owner hash + name hash.
    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_; }
    // "FieldKey[owner=<definition id text>, name=<name>]", the field part of
    // the object and migration messages.
    [[nodiscard]] std::string toString() const;

private:
    core::DefinitionId owner_;
    std::string name_;
    std::int32_t hash_;
};

}  // namespace vesk::truffle::RuntimeValues

template <>
struct std::hash<vesk::truffle::RuntimeValues::FieldKey> {
    std::size_t operator()(const vesk::truffle::RuntimeValues::FieldKey& key) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(key.hashCode()));
    }
};
