#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/definition.hpp"
#include "core/definition_id.hpp"

namespace vesk::core {

// The members of one content-addressed group with the group's canonical bytes.
// The member at position i is the definition whose id is (id, i).
class CoreDefinitionGroup {
public:
    // The domain under which a group's id is hashed from its canonical bytes (the
    // NUL is part of it, as in the runtime's domains).
    static constexpr std::string_view groupDomain{"vesk:core:group:v1\0", 19};

    // Checks, in order: an absent definition: missing-value error without
    // message; bytes that do not begin with the tag "core-group" and the member
    // count: argument error "definition group bytes must begin with the
    // core-group tag and the member count".
    CoreDefinitionGroup(const DefinitionGroupId& id, std::vector<CoreDefinitionPtr> definitions,
                        std::vector<std::uint8_t> canonicalBytes);

    // Encodes the definitions as one group and hashes the bytes under
    // groupDomain and the current identity version: how a program is assembled.
    [[nodiscard]] static CoreDefinitionGroup assemble(std::vector<CoreDefinitionPtr> definitions);

    [[nodiscard]] const DefinitionGroupId& id() const noexcept { return id_; }
    [[nodiscard]] const std::vector<CoreDefinitionPtr>& definitions() const noexcept { return definitions_; }
    [[nodiscard]] std::span<const std::uint8_t> canonicalBytes() const noexcept { return canonicalBytes_; }

    // Equal ids and byte for byte equal canonical bytes; the definition objects
    // are not compared.
    [[nodiscard]] bool operator==(const CoreDefinitionGroup& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept { return id_.hashCode(); }

private:
    DefinitionGroupId id_;
    std::vector<CoreDefinitionPtr> definitions_;
    std::vector<std::uint8_t> canonicalBytes_;
};

using CoreDefinitionGroupPtr = std::shared_ptr<const CoreDefinitionGroup>;

}  // namespace vesk::core
