#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle {

// A Vesk function value: the call target to run, the declaration it was made
// from, its captured values, its bound receiver and type arguments, its
// function type and its annotations. Immutable and shared, never copied;
// equal only to itself. It travels as an opaque value whose run-time type is
// its function type (the value family has no closure kind of its own yet).
class Closure final : public RuntimeValues::HostObject {
public:
    struct Parts {
        CallTargetPtr target;  // required, "target"
        std::optional<core::DefinitionOccurrenceId> sourceDeclaration;
        RuntimeValues::Value receiver;  // empty: no bound receiver
        std::vector<RuntimeValues::Value> captures;  // already copied by the closure expression
        std::vector<RuntimeValues::Value> receiverTypeArguments;  // type values
        std::vector<RuntimeValues::Value> reifiedArguments;  // type values
        core::CoreTypePtr functionType;  // required, "functionType"
        // Required ("annotations") when a source declaration is present.
        std::optional<std::vector<RuntimeValues::Value>> annotations;
    };

    // The closure as a value; every path makes `unbound` false.
    [[nodiscard]] static RuntimeValues::Value make(Parts parts);

    [[nodiscard]] const CallTarget& target() const noexcept { return *parts_.target; }
    [[nodiscard]] const CallTargetPtr& targetPointer() const noexcept { return parts_.target; }
    [[nodiscard]] const std::optional<core::DefinitionOccurrenceId>& sourceDeclaration() const noexcept {
        return parts_.sourceDeclaration;
    }
    [[nodiscard]] bool unbound() const noexcept { return false; }
    [[nodiscard]] const RuntimeValues::Value& receiver() const noexcept { return parts_.receiver; }
    [[nodiscard]] const std::vector<RuntimeValues::Value>& captures() const noexcept { return parts_.captures; }
    [[nodiscard]] const std::vector<RuntimeValues::Value>& receiverTypeArguments() const noexcept {
        return parts_.receiverTypeArguments;
    }
    [[nodiscard]] const std::vector<RuntimeValues::Value>& reifiedArguments() const noexcept {
        return parts_.reifiedArguments;
    }
    [[nodiscard]] const core::CoreTypePtr& functionType() const noexcept { return parts_.functionType; }
    // "host function has no Vesk metadata" for a host-made function without them.
    [[nodiscard]] const std::vector<RuntimeValues::Value>& annotations() const;

    // "Closure[target=..., sourceDeclaration=..., ...]".
    [[nodiscard]] std::string toString() const;

private:
    explicit Closure(Parts parts) : parts_(std::move(parts)) {}

    const Parts parts_;
};

// The closure a value holds, or null.
[[nodiscard]] const Closure* asClosure(const RuntimeValues::Value& value) noexcept;

}  // namespace vesk::truffle
