/*
 * Holds the annotations a program applies and answers lookups on types, fields and callables by
 * building annotation objects on demand. The constructor indexes the applications by annotation,
 * target and path; attach() must then supply the program, which lookups reach through a weak
 * pointer. A lookup turns a type into definition ids, finds the stored values, and hands them to
 * annotationObject, which checks retention, consults the execution's cache and otherwise
 * constructs the object from converted values. The host class mapping, the migration protocol and
 * annotation types found by name are resolved at first use and kept.
 */
#include "truffle/annotations/program_annotation_runtime.hpp"

#include <algorithm>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "truffle/formats/configuration_runtime.hpp"
#include "truffle/formats/mapper_engine.hpp"
#include "truffle/formats/serialization_runtime.hpp"
#include "truffle/nodes/field_write_node.hpp"
#include "execution/execution_state.hpp"
#include "truffle/annotations/annotation_literals.hpp"
#include "truffle/annotations/declared_types.hpp"
#include "truffle/annotations/host_class_mapping.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/code_point_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {
namespace {

using core::CoreDefinition;
using core::DefinitionId;

using DeclaredTypes::builtinId;
using DeclaredTypes::userDefinition;

}  // namespace

// The helper engines receive this object while it is still under construction and before a program
// is attached. mapper_ is built from *serialization_, so serialization_ has to be initialized
// first, and that follows the order of the member declarations, not of this list.
ProgramAnnotationRuntime::ProgramAnnotationRuntime(std::shared_ptr<const core::CoreTypeRelations> relations,
                                                   const std::vector<core::CoreAnnotationApplication>& applications)
    : relations_(base::requirePresent(std::move(relations), "relations")),
      fieldWriter_(std::make_unique<const FieldWriteNode>()),
      serialization_(std::make_unique<SerializationRuntime>(*this)),
      mapper_(std::make_unique<MapperEngine>(*serialization_)),
      configuration_(std::make_unique<ConfigurationRuntime>(*this)) {
    for (const core::CoreAnnotationApplication& application : applications) {
        if (application.local.has_value()) {
            continue;  // locals are never asked about
        }
        // emplace keeps the first application if the same annotation occurs twice on one target
        // and path.
        applications_.emplace(AppliedAnnotation{application.annotation, application.target.representative(),
                                             application.path},
                              application.values);
    }
}

// Defined here, where the headers of the engines are included, because destroying a unique_ptr
// needs the complete type.
ProgramAnnotationRuntime::~ProgramAnnotationRuntime() = default;

// The program is held weakly, so this runtime does not keep it alive. A second call is refused for
// as long as the attached program exists; once that program is gone, attaching another succeeds.
void ProgramAnnotationRuntime::attach(const std::shared_ptr<const PreparedProgram>& program) {
    if (!program_.expired()) {
        throw base::StateError("annotation runtime is attached already");
    }
    program_ = program;
}

// The execution object carries the cache of annotation objects, so executions made by separate
// calls do not share those objects.
std::shared_ptr<execution::AnnotationExecution> ProgramAnnotationRuntime::newExecution() const {
    return std::make_shared<ProgramAnnotationExecution>(shared_from_this());
}

// The returned pointer keeps the program alive for the caller. The same state error covers a
// program not yet attached and one that has already been destroyed.
std::shared_ptr<const PreparedProgram> ProgramAnnotationRuntime::program() const {
    auto program = program_.lock();
    if (!program) {
        throw base::StateError("annotation runtime is not initialized");
    }
    return program;
}

// Built at first use because the mapping reads the definition table, which needs an attached
// program. If that throws, call_once leaves the flag unset and a later call tries again.
const HostClassMapping& ProgramAnnotationRuntime::hostClasses() const {
    std::call_once(hostClassesBuilt_, [this] { hostClasses_ = std::make_unique<const HostClassMapping>(*this); });
    return *hostClasses_;
}

core::CoreDefinitionPtr ProgramAnnotationRuntime::structure(const DefinitionId& id) const {
    return program()->tables()->structure(id);
}

// Can give null; the reflection methods turn that into their own state error.
RuntimeValues::AggregateInfoPtr ProgramAnnotationRuntime::aggregateInfo(const DefinitionId& id) const {
    return program()->aggregate(*core::DefinitionReference::External::make(id));
}

// Unlike program(), answers null when no program is attached, so callers can ask without handling
// an exception.
std::shared_ptr<const RuntimeValues::LayoutTable> ProgramAnnotationRuntime::layoutTable() const {
    const auto program = program_.lock();
    return program ? program->layoutTable() : nullptr;
}

// Resolves once and remembers either outcome. An ArgumentError is stored and thrown again at each
// call, so a faulty protocol is not resolved anew. Any other exception leaves call_once and the
// flag unset, so the next call starts over.
std::optional<core::CoreStateMigrationProtocol> ProgramAnnotationRuntime::migrationProtocol() const {
    std::call_once(protocolResolved_, [this] {
        try {
            protocol_ = core::CoreStateMigrationProtocol::resolve(program()->tables()->definitions());
        } catch (const base::ArgumentError&) {
            protocolFailure_ = std::current_exception();
        }
    });
    if (protocolFailure_) {
        std::rethrow_exception(protocolFailure_);
    }
    return protocol_;
}

// Null stands for both an unknown id and a definition that is not an enum.
std::shared_ptr<const core::CoreDefinition::Enum> ProgramAnnotationRuntime::enumDeclaration(
    const DefinitionId& definition) const {
    return std::dynamic_pointer_cast<const CoreDefinition::Enum>(structure(definition));
}

// The pointer leads into applications_, which is filled in the constructor; it stays valid as long
// as this runtime does. Null means not applied, which differs from an annotation applied with no
// values.
const std::vector<core::CoreAnnotationValue>* ProgramAnnotationRuntime::find(const AppliedAnnotation& key) const {
    const auto found = applications_.find(key);
    return found == applications_.end() ? nullptr : &found->second;
}

// For an inherited annotation the search climbs the parent classes and the nearest application
// wins. If C extends B, B extends A and just A is annotated, asking for C tries C, B, then A and
// reports A as carrier. An annotation that is not inherited is looked up on the type itself and
// nowhere else.
std::optional<TypeAnnotation> ProgramAnnotationRuntime::typeAnnotation(const DefinitionId& annotation,
                                                                       const DefinitionId& type) const {
    const bool inherited = program()->tables()->annotationPolicy(annotation).inherited();
    std::vector<DefinitionId> visited{type};
    DefinitionId current = type;
    while (true) {
        // The empty path stands for the type itself, as opposed to one of its fields.
        if (const auto* values = find({annotation, current, {}})) {
            return TypeAnnotation{current, *values};
        }
        if (!inherited) {
            return std::nullopt;
        }
        const core::CoreDefinitionPtr definition = structure(current);
        if (!definition || definition->kind() != CoreDefinition::Kind::Aggregate) {
            return std::nullopt;
        }
        const auto& parent = definition->as<CoreDefinition::Aggregate>().parentType();
        const std::optional<DefinitionId> next = parent.has_value() ? userDefinition(**parent) : std::nullopt;
        // Without the visited list, a parent chain such as A, B, A would never end; here the
        // second A stops the search with no result.
        if (!next || std::find(visited.begin(), visited.end(), *next) != visited.end()) {
            return std::nullopt;  // no parent class, or a cycle
        }
        visited.push_back(*next);
        current = *next;
    }
}

// Converts a field's ordinal into its position among the declared fields, since the two may
// differ. With ordinals 0, 2 and 3, ordinal 2 is found at position 1 and gives the path FIELD 1.
// An unknown ordinal or an owner that is not an aggregate gives nothing.
std::optional<core::CoreAnnotationPath> ProgramAnnotationRuntime::fieldPath(const DefinitionId& owner,
                                                                           std::int32_t ordinal) const {
    const core::CoreDefinitionPtr definition = structure(owner);
    if (!definition || definition->kind() != CoreDefinition::Kind::Aggregate) {
        return std::nullopt;
    }
    // Applications name a field by its place among its type's own fields.
    const auto& fields = definition->as<CoreDefinition::Aggregate>().fields();
    for (std::size_t position = 0; position < fields.size(); ++position) {
        if (fields[position].ordinal() == ordinal) {
            return core::CoreAnnotationPath().child(core::CoreAnnotationPath::Kind::FIELD,
                                                    static_cast<std::int32_t>(position));
        }
    }
    return std::nullopt;
}

// Gives the stored values without building an object, so no execution state is needed. Retention
// is not checked here, in contrast to fieldAnnotation, which goes through annotationObject.
const std::vector<core::CoreAnnotationValue>* ProgramAnnotationRuntime::fieldAnnotationValues(
    const DefinitionId& annotation, const core::DefinitionOccurrenceId& owner, std::int32_t ordinal) const {
    const std::optional<core::CoreAnnotationPath> path = fieldPath(owner.representative(), ordinal);
    return path ? find({annotation, owner.representative(), *path}) : nullptr;
}

// A type that is not declared is an argument error, but a builtin type, or an annotation type
// without a user definition, just has no annotation and gives null.
RuntimeValues::Value ProgramAnnotationRuntime::annotation(const core::CoreType& reflectedType,
                                                          const core::CoreType& annotationType,
                                                          execution::ExecutionState& state) const {
    if (reflectedType.kind() != core::CoreType::Kind::Declared) {
        throw base::ArgumentError("reflected type must be declared");
    }
    const std::optional<DefinitionId> type = userDefinition(reflectedType);
    const std::optional<DefinitionId> annotationId = userDefinition(annotationType);
    if (!type || !annotationId) {
        return RuntimeValues::Value::null();
    }
    const std::optional<TypeAnnotation> found = typeAnnotation(*annotationId, *type);
    if (!found) {
        return RuntimeValues::Value::null();
    }
    // The key names the carrier, not the type asked about, so a class and the ancestor it inherits
    // the annotation from share one cached object.
    return annotationObject({*annotationId, found->carrier, {}}, found->values, state);
}

// Looks at the declaring aggregate of the field, so a field reached through a subclass still finds
// its annotations. There is no climb through parent classes as there is for types.
RuntimeValues::Value ProgramAnnotationRuntime::fieldAnnotation(const RuntimeValues::FieldValue& field,
                                                               const core::CoreType& annotationType,
                                                               execution::ExecutionState& state) const {
    const std::optional<DefinitionId> annotationId = userDefinition(annotationType);
    const DefinitionId& owner = field.owner().representative();
    const std::optional<core::CoreAnnotationPath> path = fieldPath(owner, field.index());
    if (!annotationId || !path) {
        return RuntimeValues::Value::null();
    }
    const AppliedAnnotation applied{*annotationId, owner, *path};
    const std::vector<core::CoreAnnotationValue>* values = find(applied);
    return values != nullptr ? annotationObject(applied, *values, state) : RuntimeValues::Value::null();
}

RuntimeValues::Value ProgramAnnotationRuntime::callableAnnotation(const DefinitionId& callable,
                                                                  std::optional<std::int32_t> parameter,
                                                                  const core::CoreType& annotationType,
                                                                  execution::ExecutionState& state) const {
    const std::optional<DefinitionId> annotationId = userDefinition(annotationType);
    if (!annotationId) {
        return RuntimeValues::Value::null();
    }
    // The optional is tested for presence, not for its number: parameter 0 gives a PARAMETER path
    // with 0, while no parameter gives the empty path that stands for the callable itself.
    const core::CoreAnnotationPath path =
        parameter ? core::CoreAnnotationPath().child(core::CoreAnnotationPath::Kind::PARAMETER, *parameter)
                  : core::CoreAnnotationPath();
    const AppliedAnnotation applied{*annotationId, callable, path};
    const std::vector<core::CoreAnnotationValue>* values = find(applied);
    return values != nullptr ? annotationObject(applied, *values, state) : RuntimeValues::Value::null();
}

// Common end of the type, field and callable lookups. Retention is tested first, so an annotation
// not kept at runtime looks to the guest as if it were absent. Within one execution a key already
// cached gives the same object again.
RuntimeValues::Value ProgramAnnotationRuntime::annotationObject(const AppliedAnnotation& applied,
                                                                const std::vector<core::CoreAnnotationValue>& values,
                                                                execution::ExecutionState& state) const {
    if (program()->tables()->annotationPolicy(applied.annotation).retention() !=
        coordinates::AnnotationRetention::RUNTIME) {
        return RuntimeValues::Value::null();
    }
    // The state may hold an execution of another kind, which has no object cache; that is reported
    // as a state error before anything is built.
    auto* execution = dynamic_cast<ProgramAnnotationExecution*>(&state.annotationExecution());
    if (execution == nullptr) {
        throw base::StateError("annotation runtime is not initialized");
    }
    if (const auto made = execution->objects().find(applied); made != execution->objects().end()) {
        return made->second;
    }
    RuntimeValues::Value object = makeAnnotation(applied.annotation, values, state);
    // Cached once the state it was made in is committed: a transaction that
    // rolls back drops the constructor's field writes, so it must not leave
    // the object behind.
    RuntimeValues::afterStateCommit([run = state.annotationExecutionPointer(), applied, object] {
        // The cast needs no test, since the same execution passed the dynamic_cast above, and the
        // captured pointer keeps it alive until this runs. Until then a further request for the
        // key builds another object, and emplace keeps whichever was stored first.
        static_cast<ProgramAnnotationExecution&>(*run).objects().emplace(applied, object);
    });
    return object;
}

// Converts the stored values in order and passes them by position, so their order must match the
// constructor's parameters. Converting may construct further guest values, hence the execution
// state.
RuntimeValues::Value ProgramAnnotationRuntime::makeAnnotation(const core::DefinitionId& annotation,
                                                          const std::vector<core::CoreAnnotationValue>& values,
                                                          execution::ExecutionState& state) const {
    const core::CoreDefinitionPtr definition = structure(annotation);
    if (!definition || definition->kind() != CoreDefinition::Kind::Aggregate ||
        definition->as<CoreDefinition::Aggregate>().kind() != core::CoreAggregateKind::ANNOTATION) {
        throw base::StateError("annotation definition is invalid");
    }
    std::vector<RuntimeValues::Value> arguments;
    for (const core::CoreAnnotationValue& value : values) {
        arguments.push_back(runtimeValue(value, state));
    }
    const auto annotationObjectType = core::CoreType::Declared::make(
        core::CoreTypeConstructor::User::make(core::DefinitionReference::External::make(annotation)), {},
        core::CoreValueCategory::IDENTITY, core::CoreNullability::NON_NULL);
    // Every parameter is supplied, so none falls back to its default.
    return program()->values().construct(*annotationObjectType, state, arguments);
}

// Calls itself for list elements, so nested lists are converted from the inside out and keep their
// order. Class values and closures receive this runtime, so that later annotation questions on
// them come back here.
RuntimeValues::Value ProgramAnnotationRuntime::runtimeValue(const core::CoreAnnotationValue& value,
                                                           execution::ExecutionState& state) const {
    using Content = core::CoreAnnotationValue::Content;
    const Content& content = *value.value();
    switch (content.kind()) {
        case Content::Kind::Null: return RuntimeValues::Value::null();
        case Content::Kind::Literal:
            // The text alone does not tell its type, so the declared type's builtin id selects how
            // it is read; malformed text raises a state error there.
            return AnnotationLiterals::value(builtinId(*value.type()),
                                             content.as<core::CoreAnnotationValue::Literal>().value());
        case Content::Kind::ListValue: {
            std::vector<RuntimeValues::Value> elements;
            for (const core::CoreAnnotationValue& element : content.as<core::CoreAnnotationValue::ListValue>().values()) {
                elements.push_back(runtimeValue(element, state));
            }
            return RuntimeValues::ListValue::make(RuntimeValues::RuntimeType::of(value.type()), std::move(elements));
        }
        case Content::Kind::ClassReference:
            return RuntimeValues::ClassValue::ofAnnotations(
                value.type(), content.as<core::CoreAnnotationReference::ClassReference>().reflectedType(),
                shared_from_this());
        case Content::Kind::CallableReference: {
            // A function named by reference (`::f`): a closure over its call
            // target with no receiver and no captures, of the value's type.
            const auto& reference = content.as<core::CoreAnnotationReference::CallableReference>();
            const std::shared_ptr<const PreparedProgram> prepared = program();
            // Type arguments for the receiver and for the callable's own reified parameters are
            // kept in separate lists, each turned from core types into runtime type values because
            // that is what the closure stores.
            std::vector<RuntimeValues::Value> receiverTypes;
            for (const core::CoreTypePtr& argument : reference.receiverTypeArguments()) {
                receiverTypes.push_back(TypeValues::of(argument));
            }
            std::vector<RuntimeValues::Value> reified;
            for (const core::CoreTypePtr& argument : reference.reifiedArguments()) {
                reified.push_back(TypeValues::of(argument));
            }
            return RuntimeValues::ClosureValue::make({.target = prepared->callTarget(*reference.callable())->shared(),
                                                      .sourceDeclaration = prepared->declaration(*reference.callable()),
                                                      .receiver = RuntimeValues::Value(),
                                                      .captures = {},
                                                      .receiverTypeArguments = std::move(receiverTypes),
                                                      .reifiedArguments = std::move(reified),
                                                      .functionType = value.type(),
                                                      .annotations = shared_from_this()});
        }
        case Content::Kind::FieldReference: {
            // `Owner::field`: the field value `Owner::class.fields()` lists for it.
            const auto& reference = content.as<core::CoreAnnotationReference::FieldReference>();
            const core::CoreTypePtr& owner = reference.ownerType();
            const std::optional<DefinitionId> declaring = DeclaredTypes::userDefinition(*owner);
            for (const RuntimeValues::FieldPlan& plan : reflectedLayout(*owner)->fields()) {
                // The ordinal alone is not enough: a layout may also hold fields of ancestors, and
                // their ordinals count within their own aggregate. Only a field declared by the
                // named owner itself matches, so a reference to an inherited one ends in the state
                // error below.
                if (plan.index() == reference.ordinal() && plan.owner().representative() == declaring) {
                    return fieldValue(plan, owner, value.type());
                }
            }
            throw base::StateError("reflected field definition is absent");
        }
        case Content::Kind::EnumReference: {
            // A constant is its enum value; the declaration itself its class.
            const auto& reference = content.as<core::CoreAnnotationReference::EnumReference>();
            if (!reference.variantKey()) {
                return RuntimeValues::ClassValue::ofAnnotations(value.type(), reference.enumType(), shared_from_this());
            }
            return program()->values().enumValue(*reference.enumType(), *reference.variantKey(), {}, state);
        }
    }
    throw base::StateError("annotation value kind is unknown");
}

// Gives the field's type as seen from the reflected type. If Box<T> declares a field of type T and
// IntBox extends Box<Integer>, then for IntBox the declaring owner is Box, the view is
// Box<Integer>, and parameter 0 is replaced by Integer.
core::CoreTypePtr ProgramAnnotationRuntime::reflectedFieldType(const RuntimeValues::FieldPlan& plan,
                                                               const core::CoreTypePtr& type) const {
    const DefinitionId& owner = plan.owner().representative();
    const core::CoreDefinitionPtr definition = structure(owner);
    const core::CoreField* declared = nullptr;
    if (definition && definition->kind() == CoreDefinition::Kind::Aggregate) {
        for (const core::CoreField& field : definition->as<CoreDefinition::Aggregate>().fields()) {
            if (field.ordinal() == plan.index()) {
                declared = &field;
            }
        }
    }
    if (declared == nullptr) {
        throw base::StateError("reflected field definition is absent");
    }
    // The view carries the arguments the reflected type passes up to the declaring aggregate.
    // Using the reflected type's own arguments would be wrong for a subclass whose parameters
    // differ in number or order.
    const core::CoreTypePtr view = relations_->view(type, owner);
    if (!view) {
        throw base::ArgumentError("reflected field owner is not an ancestor");
    }
    // One branch is a temporary, so the conditional yields a new vector, and binding it to a const
    // reference keeps it alive until the substitution below has finished.
    const auto& arguments = view->kind() == core::CoreType::Kind::Declared
                                ? view->as<core::CoreType::Declared>().arguments()
                                : std::vector<core::CoreTypePtr>{};
    // An index for which the view has no argument stays a type parameter with the same index, so a
    // partly open type is still answered instead of failing.
    return declared->type()->substitute([&](std::int32_t index) -> core::CoreTypePtr {
        if (index >= 0 && static_cast<std::size_t>(index) < arguments.size()) {
            return arguments[static_cast<std::size_t>(index)];
        }
        return core::CoreType::Parameter::make(index, core::CoreNullability::NON_NULL);
    });
}

// Finds an annotation type by its nominal name and remembers the id. The lock is held during the
// scan as well, so concurrent callers neither repeat the work nor touch the map at the same time.
// Failures are not remembered, so an absent type is searched for again at the next call.
DefinitionId ProgramAnnotationRuntime::annotationType(const std::string& module, std::int32_t version,
                                                      const std::string& packageName, const std::string& name) const {
    // Module "app", version 1, package "a.b" and name "C" give the key "app@1:a.b.C"; the version
    // is part of it, so two versions of one module are cached apart.
    const std::string key = module + "@" + std::to_string(version) + ":" + packageName + "." + name;
    const std::scoped_lock lock(annotationTypesLock_);
    if (const auto found = annotationTypes_.find(key); found != annotationTypes_.end()) {
        return found->second;
    }
    std::optional<DefinitionId> match;
    for (const core::CoreDefinitionRecord& record : program()->tables()->definitions()) {
        if (record.definition()->kind() != CoreDefinition::Kind::Aggregate) {
            continue;
        }
        const auto& aggregate = record.definition()->as<CoreDefinition::Aggregate>();
        const core::CoreNominalTypeKey& nominal = aggregate.nominalType();
        if (aggregate.kind() != core::CoreAggregateKind::ANNOTATION || nominal.module().name() != module ||
            nominal.module().version() != version || nominal.packageName() != packageName || nominal.name() != name) {
            continue;
        }
        // The scan goes on after a match, because that is the one way to notice a second
        // definition with the same name; returning early would silently pick whichever comes first
        // in the table.
        if (match) {
            throw base::StateError("serialization annotation is ambiguous");
        }
        match = record.id();
    }
    if (!match) {
        throw base::StateError("serialization annotation is absent: " + name);
    }
    annotationTypes_.emplace(key, *match);
    return *match;
}

}  // namespace vesk::truffle
