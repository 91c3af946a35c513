// Reflection over types and fields: the answers the reflection intrinsics
// give for class and field values.
#include <algorithm>
#include <memory>
#include <string>

#include "base/failure.hpp"
#include "truffle/annotations/declared_types.hpp"
#include "truffle/annotations/field_identity.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/nodes/field_write_node.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/runtime_values.hpp"
#include "truffle/values/reflection_binding.hpp"

namespace vesk::truffle {
namespace {

using core::CoreDefinition;
using core::CoreType;
using core::DefinitionId;

using DeclaredTypes::userDefinition;

// Checks the kind before the cast, so a type of another kind ends in an argument error instead of
// an invalid as<Declared>(). It returns a reference into the type passed in, which therefore has
// to outlive the use of the result.
const CoreType::Declared& requireDeclared(const CoreType& type) {
    if (type.kind() != CoreType::Kind::Declared) {
        throw base::ArgumentError("reflected type must be declared");
    }
    return type.as<CoreType::Declared>();
}

}  // namespace

// Gate in front of the field listing, the lookup by name and the resolving of field references.
// Builtin types stop at the missing definition id; enums, interfaces and annotation types stop at
// the definition check. A missing layout is a state error rather than an argument error, because
// the type itself was acceptable.
RuntimeValues::AggregateInfoPtr ProgramAnnotationRuntime::reflectedLayout(const CoreType& reflectedType) const {
    static_cast<void>(requireDeclared(reflectedType));
    const std::optional<DefinitionId> id = userDefinition(reflectedType);
    if (!id) {
        throw base::ArgumentError("fields require an aggregate type");
    }
    const core::CoreDefinitionPtr definition = structure(*id);
    // The order of the three tests matters: the definition must be present before its kind is
    // read, and must be an aggregate before as<Aggregate>() looks at the aggregate kind.
    if (!definition || definition->kind() != CoreDefinition::Kind::Aggregate ||
        definition->as<CoreDefinition::Aggregate>().kind() == core::CoreAggregateKind::ANNOTATION) {
        throw base::ArgumentError("fields require a class or value type");
    }
    RuntimeValues::AggregateInfoPtr info = aggregateInfo(*id);
    if (!info) {
        throw base::StateError("aggregate reflection is not initialized");
    }
    return info;
}

// Keeps two owners apart. The owner argument is the type reflection started from, with its type
// arguments, while plan.owner() is the aggregate that declares the field, which may be an
// ancestor. The index is the field's ordinal in that declaring aggregate, so owner and index have
// to be used together, as fieldPath does. The type argument is the type of the field value itself,
// not of the field's content.
RuntimeValues::Ref<RuntimeValues::FieldValue> ProgramAnnotationRuntime::fieldValue(
    const RuntimeValues::FieldPlan& plan, const core::CoreTypePtr& owner, const core::CoreTypePtr& type) const {
    return RuntimeValues::FieldValue::make({.type = type,
                                            .ownerType = owner,
                                            .owner = plan.owner(),
                                            .name = plan.name(),
                                            .index = plan.index(),
                                            .fieldType = reflectedFieldType(plan, owner),
                                            .binding = RuntimeValues::ReflectionBinding::make(shared_from_this(), false),
                                            .key = plan.key()});
}

// Gives the fields in layout order. Each value gets the list's first type argument as its own
// type, so all entries share one static type, while fieldType inside each entry stays specific to
// its field. The method field() builds a precise type instead.
RuntimeValues::Value ProgramAnnotationRuntime::fields(const CoreType& reflectedType, const CoreType& listType) const {
    const RuntimeValues::AggregateInfoPtr info = reflectedLayout(reflectedType);
    const auto& list = requireDeclared(listType);
    // front() on an empty vector is undefined, so a list type without an element argument has to
    // be refused before the loop.
    if (list.arguments().empty()) {
        throw base::ArgumentError("reflected type must be declared");
    }
    const core::CoreTypePtr owner = reflectedType.shared_from_this();
    std::vector<RuntimeValues::Value> values;
    for (const RuntimeValues::FieldPlan& plan : info->fields()) {
        values.emplace_back(fieldValue(plan, owner, list.arguments().front()));
    }
    return RuntimeValues::ListValue::make(RuntimeValues::RuntimeType::of(listType.shared_from_this()),
                                          std::move(values));
}

// Searches the layout from its end, so if two plans carry the same name, the one later in layout
// order is returned. A name that is not found is a state error, whereas an unsuitable type has
// already failed with an argument error in reflectedLayout.
RuntimeValues::Ref<RuntimeValues::FieldValue> ProgramAnnotationRuntime::field(const CoreType& reflectedType,
                                                                              const std::string& name) const {
    const RuntimeValues::AggregateInfoPtr info = reflectedLayout(reflectedType);
    const auto& plans = info->fields();
    const auto plan = std::find_if(plans.rbegin(), plans.rend(),
                                   [&name](const RuntimeValues::FieldPlan& candidate) { return candidate.name() == name; });
    if (plan == plans.rend()) {
        throw base::StateError("reflected field is absent: " + name);
    }
    // The field value is typed by owner first and content second: a field of type Integer
    // reflected on a type Point yields Field<Point, Integer>. The content type comes from
    // reflectedFieldType, so type parameters of the declaring aggregate are already replaced by
    // the owner's arguments.
    const core::CoreTypePtr owner = reflectedType.shared_from_this();
    const core::CoreTypePtr type =
        RuntimeValues::RuntimeTypes::builtin("std.core.Field", {owner, reflectedFieldType(*plan, owner)},
                                             core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL)
            .shared();
    return fieldValue(*plan, owner, type);
}

// Asks the layout of the declaring aggregate rather than that of the reflected owner type, because
// the visibility belongs to the declaration.
bool ProgramAnnotationRuntime::publicField(const RuntimeValues::FieldValue& field) const {
    const RuntimeValues::AggregateInfoPtr info = aggregateInfo(field.owner().representative());
    if (!info) {
        throw base::StateError("aggregate reflection is not initialized");
    }
    for (const RuntimeValues::FieldPlan& plan : info->fields()) {
        if (plan.name() == field.name()) {
            return plan.publicField();
        }
    }
    throw base::StateError("reflected field definition is absent");
}

// Scans the applications instead of using find(), because the requested type may be a supertype of
// the annotation applied, and a lookup by exact key would miss that. A requested type without a
// user definition gives false, not an error.
bool ProgramAnnotationRuntime::hasFieldAnnotation(const RuntimeValues::FieldValue& field,
                                                  const CoreType& annotationType) const {
    const std::optional<DefinitionId> requested = userDefinition(annotationType);
    if (!requested) {
        return false;
    }
    const DefinitionId& owner = field.owner().representative();
    const std::optional<core::CoreAnnotationPath> path = fieldPath(owner, field.index());
    if (!path) {
        return false;
    }
    const auto& tables = *program()->tables();
    for (const auto& [key, values] : applications_) {
        // Target and path are compared first, so the retention policy is looked up just for
        // annotations on this field. Annotations not retained at runtime are treated as if they
        // were not there.
        if (key.target != owner || key.path != *path ||
            tables.annotationPolicy(key.annotation).retention() != coordinates::AnnotationRetention::RUNTIME) {
            continue;
        }
        const auto applied = CoreType::Declared::make(
            core::CoreTypeConstructor::User::make(core::DefinitionReference::External::make(key.annotation)), {},
            core::CoreValueCategory::IDENTITY, core::CoreNullability::NON_NULL);
        // The applied annotation is seen as the requested definition; a null view means the two
        // are unrelated. The view must then equal the whole requested type, not merely name the
        // same definition.
        const core::CoreTypePtr view = relations_->view(applied, *requested);
        if (view && *view == annotationType) {
            return true;
        }
    }
    return false;
}

// Common check for reads and writes. The receiver's type is viewed as the definition of the
// reflected owner and must match that type exactly, arguments included: a field reflected on
// Box<String> accepts a subclass of Box<String> but refuses a Box<Integer>. A null receiver is not
// of kind Object and is refused first. The reference returned is mutable, which writeField relies
// on.
RuntimeValues::ObjectValue& ProgramAnnotationRuntime::fieldReceiver(const RuntimeValues::FieldValue& field,
                                                                   const RuntimeValues::Value& receiver) const {
    if (receiver.kind() != RuntimeValues::ValueKind::Object) {
        throw base::ArgumentError("field receiver does not match its declaring type");
    }
    auto& object = receiver.as<RuntimeValues::ObjectValue>();
    const core::CoreTypePtr ownerType = field.ownerType().shared();
    const std::optional<DefinitionId> owner = userDefinition(*ownerType);
    if (object.type()->kind() != CoreType::Kind::Declared || !owner) {
        throw base::ArgumentError("reflected type must be declared");
    }
    const core::CoreTypePtr view = relations_->view(object.type().shared(), *owner);
    if (!view || *view != *ownerType) {
        throw base::ArgumentError("field receiver does not match its declaring type");
    }
    return object;
}

// The value goes through RuntimeValues::copy before it leaves the object. A field that was never
// set comes back as an empty value without an error here, so callers that need a real value test
// isEmpty() themselves, as copyField and fieldIdentity do.
RuntimeValues::Value ProgramAnnotationRuntime::readField(const RuntimeValues::FieldValue& field,
                                                         const RuntimeValues::Value& receiver,
                                                         execution::ExecutionState& state) const {
    const RuntimeValues::ObjectValue& object = fieldReceiver(field, receiver);
    const RuntimeValues::AggregateInfoPtr& layout = object.info(state);
    return RuntimeValues::copy(object.readField(field.key(), layout, static_cast<std::size_t>(field.index())));
}

// All checks come before the write, so a refused call leaves the target unchanged. They run in the
// order receiver, category, value, which decides the error reported when several of them would
// fail.
void ProgramAnnotationRuntime::writeField(const RuntimeValues::FieldValue& field, const RuntimeValues::Value& target,
                                          const RuntimeValues::Value& value, execution::ExecutionState& state) const {
    RuntimeValues::ObjectValue& object = fieldReceiver(field, target);
    if (object.type()->as<CoreType::Declared>().category() != core::CoreValueCategory::IDENTITY) {
        throw base::ArgumentError("field writing requires a mutable class target");
    }
    const core::CoreTypePtr fieldType = field.fieldType().shared();
    // Null is judged by the nullability of the field type alone; any other value by whether its
    // runtime type is assignable. The field type already has the owner's arguments put in, so a
    // field declared as T and reflected on Box<String> is checked against String.
    const bool fits = value.kind() == RuntimeValues::ValueKind::Null
                          ? fieldType->isNullable()
                          : relations_->isAssignable(fieldType, RuntimeValues::runtimeType(value).shared());
    if (!fits) {
        throw base::ArgumentError("field value does not match its declared type");
    }
    fieldWriter_->execute(object, field.key(), value, state, object.info(state), static_cast<std::size_t>(field.index()));
}

// The source is read and tested for an empty value before the target is looked at, so an
// uninitialized source is reported first and nothing is written. Both objects must match the same
// reflected owner type, since one field value serves both calls.
void ProgramAnnotationRuntime::copyField(const RuntimeValues::FieldValue& field, const RuntimeValues::Value& target,
                                         const RuntimeValues::Value& source, execution::ExecutionState& state) const {
    const RuntimeValues::Value value = readField(field, source, state);
    if (value.isEmpty()) {
        throw base::StateError("field has not been initialized");
    }
    writeField(field, target, value, state);
}

// The key owns the value that readField returned and is compared by content, so two keys are equal
// when owner type, declaring aggregate, name and value agree. Empty and null values are refused,
// so each key made here holds an actual value to compare and hash.
RuntimeValues::Value ProgramAnnotationRuntime::fieldIdentity(const RuntimeValues::FieldValue& field,
                                                            const RuntimeValues::Value& receiver,
                                                            const CoreType& resultType,
                                                            execution::ExecutionState& state) const {
    RuntimeValues::Value value = readField(field, receiver, state);
    if (value.isEmpty() || value.isNull()) {
        throw base::ArgumentError("field identity requires a non-null value");
    }
    return RuntimeValues::OpaqueValue::make(
        RuntimeValues::RuntimeType::of(resultType.shared_from_this()),
        std::make_shared<FieldIdentityKey>(field.ownerType().shared(), field.owner(), field.name(), std::move(value)),
        u"FieldIdentity");
}

// Chooses the runtime that answers for a type. The fallback is taken in one case: the type names a
// user definition that this program does not contain. Types of other kinds and builtins have no
// such id and stay here.
std::shared_ptr<const execution::AnnotationRuntime> ProgramAnnotationRuntime::forType(
    const CoreType& type, std::shared_ptr<const execution::AnnotationRuntime> fallback) const {
    if (type.kind() != CoreType::Kind::Declared) {
        return shared_from_this();
    }
    const std::optional<DefinitionId> id = userDefinition(type);
    if (!id || structure(*id) != nullptr) {
        return shared_from_this();
    }
    return fallback;
}

std::string ProgramAnnotationRuntime::displayName(const CoreType& type) const {
    const auto& declared = requireDeclared(type);
    std::string text;
    const auto& constructor = *declared.constructor();
    if (constructor.kind() == core::CoreTypeConstructor::Kind::Builtin) {
        const std::string& id = static_cast<const core::CoreTypeConstructor::Builtin&>(constructor).id().value();
        // For "std.core.String" the last dot is at 8, so the text from 9 on is kept. Without a dot
        // rfind gives npos, which wraps to 0 when 1 is added, and the whole id is kept.
        text = id.substr(id.rfind('.') + 1);
    } else {
        const std::optional<DefinitionId> id = userDefinition(type);
        const core::CoreDefinitionPtr definition = id ? structure(*id) : nullptr;
        if (!definition) {
            throw base::ArgumentError("reflected type is not nominal");
        }
        switch (definition->kind()) {
            case CoreDefinition::Kind::Aggregate: text = definition->as<CoreDefinition::Aggregate>().nominalType().name(); break;
            case CoreDefinition::Kind::Enum: text = definition->as<CoreDefinition::Enum>().nominalType().name(); break;
            case CoreDefinition::Kind::Interface:
                text = definition->as<CoreDefinition::Interface>().nominalType().name();
                break;
            case CoreDefinition::Kind::MethodSignature:
            case CoreDefinition::Kind::Callable:
            case CoreDefinition::Kind::BuiltinConformance: throw base::ArgumentError("reflected type is not nominal");
        }
    }
    if (!declared.arguments().empty()) {
        text += '<';
        for (std::size_t i = 0; i < declared.arguments().size(); ++i) {
            text += (i == 0 ? "" : ", ") + displayName(*declared.arguments()[i]);
        }
        text += '>';
    }
    // The mark follows the argument list, and each argument has already added its own, so
    // "List<String?>" and "List<String>?" stay distinct.
    if (type.isNullable()) {
        text += '?';
    }
    return text;
}

}  // namespace vesk::truffle
