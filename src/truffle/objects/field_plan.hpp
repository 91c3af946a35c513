#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "core/definition_id.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/objects/field_key.hpp"

namespace vesk::truffle::RuntimeValues {

// One field of an aggregate layout.
class FieldPlan {
public:
    struct Parts {
        core::DefinitionOccurrenceId owner;  // the declaring type's occurrence (an ancestor's, when inherited)
        std::string name;
        std::int32_t index;  // position in the layout's fields
        bool publicField;
        std::vector<core::CoreInterceptor> interceptors;
        core::CoreTypePtr type;  // required, "type"; may name the aggregate's type parameters
        // Computes the initial value from (state, object, the type's type
        // arguments); null when the field has none. A handle: the program owns
        // the root.
        CallTargetHandlePtr initializer;
        // The declaring type's runtime identity, the same in every build, so
        // that a layout of another build finds the field it keeps; absent for
        // a layout made outside a program, whose key owner is `owner`'s
        // representative.
        std::optional<core::DefinitionId> identity = std::nullopt;
    };

    // Refuses a missing type ("type") and a negative index.
    explicit FieldPlan(Parts parts);

    [[nodiscard]] const core::DefinitionOccurrenceId& owner() const noexcept { return parts_.owner; }
    [[nodiscard]] const std::string& name() const noexcept { return parts_.name; }
    [[nodiscard]] std::int32_t index() const noexcept { return parts_.index; }
    [[nodiscard]] bool publicField() const noexcept { return parts_.publicField; }
    [[nodiscard]] const std::vector<core::CoreInterceptor>& interceptors() const noexcept { return parts_.interceptors; }
    [[nodiscard]] const core::CoreTypePtr& type() const noexcept { return parts_.type; }
    [[nodiscard]] const CallTargetHandlePtr& initializer() const noexcept { return parts_.initializer; }
    // The same field with another type (an inherited field in its heir's terms).
    [[nodiscard]] FieldPlan withType(core::CoreTypePtr type) const;

    // The declaring type's runtime identity (else the owner's representative)
    // and the field name, made once: every key taken from the plan (a node's,
    // a schema's) shares its record.
    [[nodiscard]] const FieldKey& key() const noexcept { return key_; }

    // Components by value; the initializer by identity (a call target has no
    // value equality). The identity only shapes the key, and is left out of
    // the hash and the text.
    [[nodiscard]] bool operator==(const FieldPlan& other) const;
    [[nodiscard]] std::int32_t hashCode() const;
    // "FieldPlan[owner=..., name=..., index=..., publicField=..., interceptors=[...],
    // type=..., initializer=Optional[<target>] | Optional.empty]".
    [[nodiscard]] std::string toString() const;

private:
    Parts parts_;
    FieldKey key_;
};

}  // namespace vesk::truffle::RuntimeValues
