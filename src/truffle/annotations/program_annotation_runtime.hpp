#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/annotation/annotation_path.hpp"
#include "core/annotation/annotation_value.hpp"
#include "core/artifact/program_artifact.hpp"
#include "core/definition.hpp"
#include "core/relations/type_relations.hpp"
#include "execution/program_parts.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/layout_table.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/state_migration_services.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/type_display_names.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

// The program's annotation runtime: the annotation applications the compiler
// recorded, answered by annotation, target and field; the layouts and
// definitions of the prepared program, as reflection and the data formats
// see them; the program's data-format mapper and configuration runtime.
// Built with the program; every run reaches it through its annotation
// execution.
namespace vesk::truffle {

class ConfigurationRuntime;
class FieldWriteNode;
class HostClassMapping;
class PreparedProgram;
class MapperEngine;
class SerializationRuntime;

// An application found by a type lookup: the type that carries it (an
// ancestor for an inherited annotation) and its argument values.
struct TypeAnnotation {
    core::DefinitionId carrier;
    std::vector<core::CoreAnnotationValue> values;
};

// One recorded application: the annotation, the type that carries it and
// where on that type (empty for the type itself, a field's path for a field).
// A run makes one guest object per application.
struct AppliedAnnotation {
    core::DefinitionId annotation;
    core::DefinitionId target;
    core::CoreAnnotationPath path;
    [[nodiscard]] bool operator==(const AppliedAnnotation&) const = default;
};
struct AppliedAnnotationHash {
    [[nodiscard]] std::size_t operator()(const AppliedAnnotation& key) const noexcept {
        std::size_t hash = std::hash<core::DefinitionId>()(key.annotation);
        hash = hash * 31 + std::hash<core::DefinitionId>()(key.target);
        return hash * 31 + std::hash<core::CoreAnnotationPath>()(key.path);
    }
};

class ProgramAnnotationRuntime final : public execution::AnnotationRuntime,
                                       public StateMigrationServices,
                                       public RuntimeValues::LayoutTableSource,
                                       public RuntimeValues::TypeDisplayNames,
                                       public std::enable_shared_from_this<ProgramAnnotationRuntime> {
public:
    ProgramAnnotationRuntime(std::shared_ptr<const core::CoreTypeRelations> relations,
                             const std::vector<core::CoreAnnotationApplication>& applications);
    ~ProgramAnnotationRuntime() override;

    // The prepared program, once it is complete; held weakly (its layouts
    // hold this runtime).
    void attach(const std::shared_ptr<const PreparedProgram>& program);

    [[nodiscard]] std::shared_ptr<execution::AnnotationExecution> newExecution() const override;
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const override { return *relations_; }

    // The program; a state error "annotation runtime is not initialized"
    // before `attach` or after the program is gone.
    [[nodiscard]] std::shared_ptr<const PreparedProgram> program() const;

    // The definition of a program id, or null.
    [[nodiscard]] core::CoreDefinitionPtr structure(const core::DefinitionId& id) const;
    // The layout of an aggregate, or null.
    [[nodiscard]] RuntimeValues::AggregateInfoPtr aggregateInfo(const core::DefinitionId& id) const;
    // The program's layout table, or null before `attach` or after the
    // program is gone.
    [[nodiscard]] std::shared_ptr<const RuntimeValues::LayoutTable> layoutTable() const override;

    // The application of `annotation` on the type `type`; for an inherited
    // annotation the first parent class up the chain that carries it.
    [[nodiscard]] std::optional<TypeAnnotation> typeAnnotation(const core::DefinitionId& annotation,
                                                               const core::DefinitionId& type) const;
    // The values of `annotation` on the field of `owner` with that ordinal,
    // or null; no retention check.
    [[nodiscard]] const std::vector<core::CoreAnnotationValue>* fieldAnnotationValues(
        const core::DefinitionId& annotation, const core::DefinitionOccurrenceId& owner, std::int32_t ordinal) const;

    // The run's guest object of the annotation `annotationType` on
    // `reflectedType` (inherited ones found on a parent class), made once per
    // run by the annotation's constructor with every recorded value supplied;
    // the guest null when there is no application, either type is not a user
    // type, or the annotation's retention is not RUNTIME. A failing
    // constructor caches nothing. Argument error "reflected type must be
    // declared" for a reflected type that is not declared.
    [[nodiscard]] RuntimeValues::Value annotation(const core::CoreType& reflectedType,
                                                  const core::CoreType& annotationType,
                                                  execution::ExecutionState& state) const;

    // The run's guest object of the RUNTIME annotation `annotationType` (that
    // annotation itself) on the field, made once per run as a type's is; the
    // guest null when the field carries none.
    [[nodiscard]] RuntimeValues::Value fieldAnnotation(const RuntimeValues::FieldValue& field,
                                                       const core::CoreType& annotationType,
                                                       execution::ExecutionState& state) const;

    // The same for the application on a function or method declaration, or
    // on its parameter of that index.
    [[nodiscard]] RuntimeValues::Value callableAnnotation(const core::DefinitionId& callable,
                                                          std::optional<std::int32_t> parameter,
                                                          const core::CoreType& annotationType,
                                                          execution::ExecutionState& state) const;

    // ---- state migration: converters and enum declarations of the program

    // Resolved once from the program's definitions; a malformed protocol
    // fails every call with its argument error.
    [[nodiscard]] std::optional<core::CoreStateMigrationProtocol> migrationProtocol() const override;
    [[nodiscard]] RuntimeValues::Value annotation(const core::CoreTypePtr& annotationType,
                                                  const core::CoreTypePtr& target,
                                                  execution::ExecutionState& state) const override {
        return annotation(*target, *annotationType, state);
    }
    [[nodiscard]] std::shared_ptr<const core::CoreDefinition::Enum> enumDeclaration(
        const core::DefinitionId& definition) const override;
    [[nodiscard]] const core::DefinitionResolver& resolver() const override { return *relations_; }

    // ---- reflection over types and fields (annotation_reflection.cpp)

    // The fields of a class or value type in layout order (inherited ones
    // first), each a field value of the list's element type owned by
    // `reflectedType`, its type as seen from there, over a live binding to
    // this runtime. Argument errors "reflected type must be declared",
    // "fields require an aggregate type", "fields require a class or value
    // type"; state error "aggregate reflection is not initialized".
    [[nodiscard]] RuntimeValues::Value fields(const core::CoreType& reflectedType, const core::CoreType& listType) const;
    // The field `name` of `reflectedType` as `this::name` names it: the last
    // in layout order (a type's own field hides an inherited one), typed
    // `Field<reflectedType, field type>`. Failures as `fields`, and state
    // error "reflected field is absent: " + name.
    [[nodiscard]] RuntimeValues::Ref<RuntimeValues::FieldValue> field(const core::CoreType& reflectedType,
                                                                      const std::string& name) const;
    [[nodiscard]] bool publicField(const RuntimeValues::FieldValue& field) const;
    // Whether the field carries a RUNTIME annotation that is `annotationType`
    // or implements it.
    [[nodiscard]] bool hasFieldAnnotation(const RuntimeValues::FieldValue& field,
                                          const core::CoreType& annotationType) const;
    // The receiver as an object of the field's owner type (type arguments
    // included). Argument errors "field receiver does not match its
    // declaring type" (also for no object at all), "reflected type must be
    // declared".
    [[nodiscard]] RuntimeValues::ObjectValue& fieldReceiver(const RuntimeValues::FieldValue& field,
                                                            const RuntimeValues::Value& receiver) const;
    // The field's value on `receiver`, copied; empty when the field has not
    // been initialized. Argument errors as fieldReceiver.
    [[nodiscard]] RuntimeValues::Value readField(const RuntimeValues::FieldValue& field,
                                                 const RuntimeValues::Value& receiver,
                                                 execution::ExecutionState& state) const;
    // Stores `value` through the interpreter's field-write path. Argument
    // errors as readField, and "field writing requires a mutable class
    // target", "field value does not match its declared type".
    void writeField(const RuntimeValues::FieldValue& field, const RuntimeValues::Value& target,
                    const RuntimeValues::Value& value, execution::ExecutionState& state) const;
    // Reads the field from `source` and writes it to `target`. State error
    // "field has not been initialized" for an unset source field.
    void copyField(const RuntimeValues::FieldValue& field, const RuntimeValues::Value& target,
                   const RuntimeValues::Value& source, execution::ExecutionState& state) const;
    // An opaque value of `resultType` ("FieldIdentity") keyed by the field's
    // owner type, owner, name and a copy of its value on `receiver`.
    // Argument errors as readField, and "field identity requires a non-null
    // value" for an unset or null field.
    [[nodiscard]] RuntimeValues::Value fieldIdentity(const RuntimeValues::FieldValue& field,
                                                     const RuntimeValues::Value& receiver,
                                                     const core::CoreType& resultType,
                                                     execution::ExecutionState& state) const;
    // The runtime that answers for `type`: this one for a type that is not a
    // user type or that this program declares, else `fallback` (a reflected
    // value of a type this program no longer has keeps its own runtime).
    [[nodiscard]] std::shared_ptr<const execution::AnnotationRuntime> forType(
        const core::CoreType& type, std::shared_ptr<const execution::AnnotationRuntime> fallback) const;
    // "Map<String, List<Integer>>?": simple names, type arguments, "?".
    // Argument errors "reflected type must be declared", "reflected type is
    // not nominal".
    [[nodiscard]] std::string displayName(const core::CoreType& type) const override;

    // The field's type as seen from `type` (a type with the field's owner as
    // ancestor): the owner's type parameters replaced by the view's
    // arguments. Argument errors "reflected field owner is not an ancestor";
    // state error "reflected field definition is absent".
    [[nodiscard]] core::CoreTypePtr reflectedFieldType(const RuntimeValues::FieldPlan& plan,
                                                       const core::CoreTypePtr& type) const;

    // The annotation aggregate `name` of `packageName` in module `module`
    // at `version` (state errors "serialization annotation is absent: " +
    // name, "serialization annotation is ambiguous"); cached.
    [[nodiscard]] core::DefinitionId annotationType(const std::string& module, std::int32_t version,
                                                    const std::string& packageName, const std::string& name) const;

    [[nodiscard]] SerializationRuntime& serialization() const { return *serialization_; }
    // Vesk types as host interop names them; built on first use, after
    // `attach` (it reads the program's type definitions).
    [[nodiscard]] const HostClassMapping& hostClasses() const;
    [[nodiscard]] MapperEngine& mapper() const { return *mapper_; }
    [[nodiscard]] ConfigurationRuntime& configuration() const { return *configuration_; }

    // A new object of the annotation `annotation`, made by its constructor
    // with every recorded value supplied; nothing is cached (an interceptor,
    // of any retention, is made anew for each call it runs around).
    [[nodiscard]] RuntimeValues::Value makeAnnotation(const core::DefinitionId& annotation,
                                                   const std::vector<core::CoreAnnotationValue>& values,
                                                   execution::ExecutionState& state) const;

private:
    [[nodiscard]] const std::vector<core::CoreAnnotationValue>* find(const AppliedAnnotation& key) const;
    // The path of the field of `owner` with that ordinal: its place among
    // the type's own fields, as applications name it; nothing for no such field.
    [[nodiscard]] std::optional<core::CoreAnnotationPath> fieldPath(const core::DefinitionId& owner,
                                                                    std::int32_t ordinal) const;
    // The run's object of `applied` made from `values` (cached once its state
    // commits), or the one made before; the guest null for an annotation
    // whose retention is not RUNTIME.
    [[nodiscard]] RuntimeValues::Value annotationObject(const AppliedAnnotation& applied,
                                                        const std::vector<core::CoreAnnotationValue>& values,
                                                        execution::ExecutionState& state) const;
    // The layout of a class or value type, for `fields` and `field`.
    [[nodiscard]] RuntimeValues::AggregateInfoPtr reflectedLayout(const core::CoreType& reflectedType) const;
    // The field value of `plan` owned by `owner`, typed `type`, over a live
    // binding to this runtime.
    [[nodiscard]] RuntimeValues::Ref<RuntimeValues::FieldValue> fieldValue(const RuntimeValues::FieldPlan& plan,
                                                                           const core::CoreTypePtr& owner,
                                                                           const core::CoreTypePtr& type) const;
    // An annotation argument as a guest value of the run.
    [[nodiscard]] RuntimeValues::Value runtimeValue(const core::CoreAnnotationValue& value,
                                                    execution::ExecutionState& state) const;

    std::shared_ptr<const core::CoreTypeRelations> relations_;
    std::unordered_map<AppliedAnnotation, std::vector<core::CoreAnnotationValue>, AppliedAnnotationHash> applications_;
    std::weak_ptr<const PreparedProgram> program_;
    mutable std::mutex annotationTypesLock_;
    mutable std::unordered_map<std::string, core::DefinitionId> annotationTypes_;
    std::unique_ptr<const FieldWriteNode> fieldWriter_;
    std::unique_ptr<SerializationRuntime> serialization_;
    std::unique_ptr<MapperEngine> mapper_;
    std::unique_ptr<ConfigurationRuntime> configuration_;
    mutable std::once_flag protocolResolved_;
    mutable std::optional<core::CoreStateMigrationProtocol> protocol_;
    mutable std::exception_ptr protocolFailure_;
    mutable std::once_flag hostClassesBuilt_;
    mutable std::unique_ptr<const HostClassMapping> hostClasses_;
};

// The run's state of the annotation runtime: which runtime it belongs to,
// the layouts in force (the program's from the start) and the annotation
// objects made in the run, one per application. Touched only by guest
// execution, under the run's lock.
class ProgramAnnotationExecution final : public RuntimeValues::LayoutsInForce {
public:
    explicit ProgramAnnotationExecution(std::shared_ptr<const ProgramAnnotationRuntime> runtime)
        : LayoutsInForce(runtime->layoutTable()), runtime_(std::move(runtime)) {}
    [[nodiscard]] const ProgramAnnotationRuntime& runtime() const noexcept { return *runtime_; }
    // The runtime as reflected values hold it.
    [[nodiscard]] const std::shared_ptr<const ProgramAnnotationRuntime>& sharedRuntime() const noexcept {
        return runtime_;
    }

    [[nodiscard]] std::unordered_map<AppliedAnnotation, RuntimeValues::Value, AppliedAnnotationHash>&
    objects() noexcept {
        return objects_;
    }

private:
    std::shared_ptr<const ProgramAnnotationRuntime> runtime_;
    std::unordered_map<AppliedAnnotation, RuntimeValues::Value, AppliedAnnotationHash> objects_;
};

}  // namespace vesk::truffle
