#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/artifact/program_artifact.hpp"
#include "core/relations/type_relations.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/nodes/runtime_program.hpp"
#include "truffle/nodes/runtime_source_map.hpp"
#include "truffle/nodes/tree_builder.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/layout_table.hpp"
#include "truffle/program/guest_value_factory.hpp"

// A program artifact made ready to run: every definition's links made
// absolute, the layouts and method tables of its aggregates, the builtin
// dispatch table, the intrinsic operations, one function root per callable,
// the program tables and the source map. Everything but the roots is built
// before the program runs; a callable's root is built the first time a call,
// a lookup or the bridge reaches it (most of the standard modules' callables
// never are), and nothing changes once built.
namespace vesk::truffle {

class ProgramAnnotationRuntime;

class PreparedProgram final : public TreeBuilderServices {
public:
    // Prepares the program. An intrinsic without an operation in
    // `intrinsics` is bound to one that fails when it runs ("runtime intrinsic
    // operation is not supported yet: " and the id), so a program runs as long
    // as it does not reach it. A callable that cannot be prepared fails with
    // a state error naming it ("cannot prepare <name> (<package>): <reason>")
    // where it is first reached, and again at each later reach.
    [[nodiscard]] static std::shared_ptr<const PreparedProgram> prepare(const core::CoreProgramArtifact& artifact,
                                                                        IntrinsicRegistry intrinsics);

    // The function `name` of package `packageName` (prepared now), or null.
    [[nodiscard]] std::shared_ptr<const FunctionRootNode> function(std::string_view packageName,
                                                                   std::string_view name) const;
    // The definition of that function, or none.
    [[nodiscard]] std::optional<core::DefinitionId> functionDefinition(std::string_view packageName,
                                                                       std::string_view name) const;
    // The name a definition was declared with (a function's or method's own
    // name), or null for an id this program does not have.
    [[nodiscard]] const std::string* definitionName(const core::DefinitionId& id) const;
    // The methods a class or struct lists (`Class.functions()`): those its
    // body declares, in declaration order, then, for a class, each parent's in
    // turn that no nearer type overrides.
    [[nodiscard]] std::vector<core::DefinitionId> methods(const core::DefinitionId& type) const;
    // The method-table slot a class method fills, or none (a struct's or a private method).
    [[nodiscard]] std::optional<core::DefinitionId> slot(const core::DefinitionId& method) const;
    // The declaration `id` was made from, or null for an id this program does not have.
    [[nodiscard]] const core::DefinitionOccurrenceId* occurrence(const core::DefinitionId& id) const;
    // The call target of a callable (what generated host classes invoke by
    // key), prepared now, or null.
    [[nodiscard]] CallTargetPtr bridgeTarget(const core::DefinitionId& callable) const;
    [[nodiscard]] const std::shared_ptr<const RuntimeSourceMap>& sourceMap() const noexcept { return sourceMap_; }
    [[nodiscard]] const std::shared_ptr<const RuntimeProgram>& tables() const noexcept { return tables_; }
    // The program's value factory; its constructors' targets live as long as
    // the program, so share it with the program as its owner.
    [[nodiscard]] const GuestValueFactory& values() const noexcept { return *values_; }
    // The program's layouts, the table a run of it holds in force.
    [[nodiscard]] const std::shared_ptr<const RuntimeValues::LayoutTable>& layoutTable() const noexcept {
        return layoutTable_;
    }

    // ---- TreeBuilderServices (every link is absolute here)
    [[nodiscard]] CallTargetHandlePtr callTarget(const core::CoreDefinitionLink& link) const override;
    [[nodiscard]] core::DefinitionOccurrenceId declaration(const core::CoreDefinitionLink& link) const override;
    [[nodiscard]] core::DefinitionId definition(const core::CoreDefinitionLink& link) const override;
    [[nodiscard]] core::DefinitionId caughtType(const core::CoreType& type) const override;
    [[nodiscard]] const IntrinsicRegistry& intrinsics() const override { return intrinsics_; }
    [[nodiscard]] const RuntimeValues::BuiltinDispatchPtr& builtinDispatch() const override { return builtins_; }
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const override { return *relations_; }
    [[nodiscard]] RuntimeValues::AggregateInfoPtr aggregate(const core::CoreDefinitionLink& link) const override;
    [[nodiscard]] std::int32_t parameterCount(const core::CoreDefinitionLink& link) const override;
    [[nodiscard]] bool isConstructor(const core::CoreDefinitionLink& link) const override;
    [[nodiscard]] std::string typeName(const core::CoreDefinitionLink& link) const override;
    [[nodiscard]] const std::shared_ptr<const execution::AnnotationRuntime>& annotations() const override {
        return annotations_;
    }

    struct Token {
        explicit Token() = default;
    };
    PreparedProgram(Token, const core::CoreProgramArtifact& artifact, IntrinsicRegistry intrinsics);

private:
    struct Named {
        std::string name;
        std::string packageName;
        core::DefinitionOccurrenceId occurrence;
        core::CoreDefinitionRole role;
    };

    void prepareLayouts(const core::CoreRuntimeIdentity& identity);
    void prepareBuiltinDispatch();
    // A callable's root and the interception around it, once reached.
    struct Root {
        core::CoreDefinitionPtr relative;  // as the artifact has it, links relative to its group
        core::CoreDefinitionPtr absolute;  // its links made absolute, once reached
        std::shared_ptr<const FunctionRootNode> root;
        CallTargetPtr intercepted;  // null without interceptors
    };

    // `definition` (of `owner`) with every link an `External` link of a program id.
    [[nodiscard]] core::CoreDefinitionPtr absoluteDefinition(const core::DefinitionId& owner,
                                                             const core::CoreDefinitionPtr& definition) const;

    // Builds and binds the root of `id`; run once, by its handle.
    void prepareRoot(const core::DefinitionId& id) const;
    // The prepared root of callable `callable`, or null for another id.
    [[nodiscard]] const Root* reached(const core::DefinitionId& callable) const;
    void prepareTables(const core::CoreProgramArtifact& artifact);
    void prepareValues(const core::CoreProgramArtifact& artifact);
    [[nodiscard]] RuntimeValues::AggregateInfoPtr layout(const core::DefinitionId& id,
                                                         const core::CoreRuntimeIdentity& identity);
    [[nodiscard]] const core::CoreDefinitionPtr& definitionOf(const core::DefinitionId& id) const;
    // The callable as a method table entry, the owner's type arguments as `receiverType` shows them.
    [[nodiscard]] RuntimeValues::DispatchTargetPtr callableTarget(const core::DefinitionId& callable,
                                                                  const core::CoreTypePtr& receiverType) const;
    [[nodiscard]] std::string nameOf(const core::DefinitionId& id) const;
    [[nodiscard]] core::DefinitionId signatureNamed(std::string_view interfaceName, std::string_view method,
                                                    std::string_view packageName = "std.core") const;

    // Links absolute; a callable's body is empty until reached (the whole callable is in its `Root`).
    std::unordered_map<core::DefinitionId, core::CoreDefinitionPtr> definitions_;
    std::vector<core::DefinitionId> order_;                                         // program order
    std::unordered_map<core::DefinitionId, Named> names_;
    std::unordered_map<core::DefinitionId, CallTargetHandlePtr> handles_;
    std::unordered_set<core::DefinitionId> constructors_;
    // The dispatch slot each class method fills.
    std::unordered_map<core::DefinitionId, core::DefinitionId> slots_;
    std::unordered_map<core::DefinitionId, RuntimeValues::AggregateInfoPtr> layouts_;
    std::shared_ptr<const RuntimeValues::LayoutTable> layoutTable_;
    // One entry per callable, made with the handles so that preparing one
    // writes only its own entry (under its handle's once-flag) and readers
    // reach the handle first.
    mutable std::unordered_map<core::DefinitionId, Root> roots_;
    IntrinsicRegistry intrinsics_;
    RuntimeValues::BuiltinDispatchPtr builtins_;
    std::shared_ptr<const core::CoreTypeRelations> relations_;
    // Attached to the finished program by `prepare`.
    std::shared_ptr<ProgramAnnotationRuntime> annotationRuntime_;
    std::shared_ptr<const execution::AnnotationRuntime> annotations_;
    std::shared_ptr<const RuntimeSourceMap> sourceMap_;
    std::shared_ptr<const RuntimeProgram> tables_;
    std::unique_ptr<const GuestValueFactory> values_;
};

}  // namespace vesk::truffle
