#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/annotation/annotation_policy.hpp"
#include "core/definition.hpp"
#include "core/definition_link.hpp"
#include "core/identity/runtime_identity.hpp"
#include "core/store/definition_record.hpp"
#include "execution/program_parts.hpp"

namespace vesk::truffle {

// The program tables the rest of the runtime asks about the prepared program:
// type definitions by runtime id, callable signatures by source member id,
// annotation policies, and the resolution of definition references.
// Immutable after preparation; every lookup is one or two hash probes.
class RuntimeProgram final : public execution::RuntimeProgram {
public:
    class Parameter {
    public:
        Parameter(std::string name, core::CoreTypePtr type);

        [[nodiscard]] const std::string& name() const noexcept { return name_; }
        [[nodiscard]] const core::CoreTypePtr& type() const noexcept { return type_; }
        [[nodiscard]] bool operator==(const Parameter& other) const;
        // "Parameter[name=..., type=...]".
        [[nodiscard]] std::string toString() const;

    private:
        std::string name_;
        core::CoreTypePtr type_;
    };

    // The runtime signature of one callable.
    class Callable {
    public:
        Callable(std::optional<core::CoreTypePtr> receiverType, std::vector<Parameter> parameters,
                 core::CoreTypePtr returnType, std::int32_t captureCount, std::int32_t typeParameterCount,
                 std::int32_t receiverTypeParameterCount);

        [[nodiscard]] const std::optional<core::CoreTypePtr>& receiverType() const noexcept { return receiverType_; }
        [[nodiscard]] const std::vector<Parameter>& parameters() const noexcept { return parameters_; }
        [[nodiscard]] const core::CoreTypePtr& returnType() const noexcept { return returnType_; }
        [[nodiscard]] std::int32_t captureCount() const noexcept { return captureCount_; }
        [[nodiscard]] std::int32_t typeParameterCount() const noexcept { return typeParameterCount_; }
        [[nodiscard]] std::int32_t receiverTypeParameterCount() const noexcept { return receiverTypeParameterCount_; }
        // The parameters' types, in order.
        [[nodiscard]] std::vector<core::CoreTypePtr> parameterTypes() const;

        [[nodiscard]] bool operator==(const Callable& other) const;
        [[nodiscard]] std::string toString() const;

    private:
        std::optional<core::CoreTypePtr> receiverType_;
        std::vector<Parameter> parameters_;
        core::CoreTypePtr returnType_;
        std::int32_t captureCount_;
        std::int32_t typeParameterCount_;
        std::int32_t receiverTypeParameterCount_;
    };

    RuntimeProgram(std::unordered_map<core::DefinitionId, core::CoreDefinitionPtr> structures,
                   std::vector<core::CoreDefinitionRecord> definitions,
                   std::unordered_map<core::DefinitionId, Callable> callables,
                   std::unordered_map<core::DefinitionId, core::CoreAnnotationPolicy> annotationPolicies,
                   core::CoreRuntimeIdentity identity);

    [[nodiscard]] const std::vector<core::CoreDefinitionRecord>& definitions() const noexcept { return definitions_; }
    [[nodiscard]] const core::CoreRuntimeIdentity& identity() const noexcept { return identity_; }

    // The type definition of `id`: through its source member to its runtime id.
    [[nodiscard]] core::CoreDefinitionPtr structure(const core::DefinitionId& id) const;
    // The signature of `id`'s source member, or null.
    [[nodiscard]] const Callable* callable(const core::DefinitionId& id) const;
    // "annotation policy requires an annotation aggregate" for an id without one.
    [[nodiscard]] const core::CoreAnnotationPolicy& annotationPolicy(const core::DefinitionId& id) const;
    // The runtime id `reference` names from `origin`: an external reference the
    // tables know is taken as it is; anything else resolves against the
    // origin's source group ("recursive definition reference is outside its
    // group" for a member the tables do not know).
    [[nodiscard]] core::DefinitionId resolve(const core::DefinitionId& origin,
                                             const core::DefinitionReference& reference) const;

private:
    [[nodiscard]] bool known(const core::DefinitionId& id) const;

    std::unordered_map<core::DefinitionId, core::CoreDefinitionPtr> structures_;
    std::vector<core::CoreDefinitionRecord> definitions_;
    std::unordered_map<core::DefinitionId, Callable> callables_;
    std::unordered_map<core::DefinitionId, core::CoreAnnotationPolicy> annotationPolicies_;
    core::CoreRuntimeIdentity identity_;
};

}  // namespace vesk::truffle
