/*
 * Builds a tree of shapes for a declared type and keeps it in shapes_, so a type met again is
 * looked up instead of rebuilt. shape() takes the lock and starts a list of the entries this call
 * adds; create() enters a placeholder, and build() chooses the shape by nullability, then builtin
 * id, then user definition. Component and field types go back through create(), which is how
 * recursive types close on themselves. create(), build() and aggregate() all expect lock_ to be
 * held already and must not call shape() or size(), which would lock it again.
 */
#include "truffle/formats/serialization_runtime.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "base/text.hpp"
#include "core/relations/type_relations.hpp"
#include "truffle/annotations/declared_types.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"

namespace vesk::truffle {
namespace {

using core::CoreDefinition;
using core::CoreType;
using RuntimeValues::RuntimeType;

constexpr std::string_view unsupportedCode = "VESK-SERIALIZATION-UNSUPPORTED-TYPE";

// Pairs a builtin type id with the scalar it is written as. Containers are not in the table
// because build() has to look at their type arguments.
struct ScalarId {
    std::string_view id;
    ScalarKind kind;
};
constexpr std::array scalarIds{
    ScalarId{"std.core.String", ScalarKind::STRING},   ScalarId{"std.core.Boolean", ScalarKind::BOOLEAN},
    ScalarId{"std.core.Integer", ScalarKind::INTEGER}, ScalarId{"std.core.Long", ScalarKind::LONG},
    ScalarId{"std.core.Float", ScalarKind::FLOAT},     ScalarId{"std.core.Double", ScalarKind::DOUBLE},
    ScalarId{"std.core.CodePoint", ScalarKind::CODE_POINT},
};

// An empty answer is no failure: build() goes on to try the containers before it refuses the
// builtin.
std::optional<ScalarKind> scalar(std::string_view id) {
    for (const ScalarId& entry : scalarIds) {
        if (entry.id == id) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

ShapeFailure unsupported(const CoreType& type, std::string_view reason) {
    return ShapeFailure(std::string(unsupportedCode), std::string(reason) + ": " + type.toString(), "$");
}

// Declared, function and type-parameter types may be null.
bool nullable(const CoreType& type) {
    // A nullable function type counts as nullable here, so build() first strips the null and then
    // refuses the bare function type.
    switch (type.kind()) {
        case CoreType::Kind::Declared:
        case CoreType::Kind::Function:
        case CoreType::Kind::Parameter: return type.isNullable();
        case CoreType::Kind::Reference:
        case CoreType::Kind::Special: return false;
    }
    return false;
}

// Must run before the arguments are indexed. A wrong count is a state error and not a
// ShapeFailure, since it means a malformed type and not one the user may not serialize.
void requireArguments(const CoreType::Declared& type, std::size_t count) {
    if (type.arguments().size() != count) {
        throw base::StateError("builtin serialization type has an invalid arity");
    }
}

void requireName(const std::string& name, std::string_view kind) {
    if (base::isBlank(name)) {
        throw ShapeFailure("VESK-SERIALIZATION-NAME", "serialized " + std::string(kind) + " name is blank", "$");
    }
}

std::string annotationString(const core::CoreAnnotationValue& value) {
    if (!value.value()->is<core::CoreAnnotationValue::Literal>()) {
        throw base::StateError("annotation string metadata is invalid");
    }
    return value.value()->as<core::CoreAnnotationValue::Literal>().value();
}

// The first argument of a SerialName application, when there is one.
std::optional<std::string> serialName(const std::vector<core::CoreAnnotationValue>* values) {
    // A null list means the annotation is not applied, and the caller falls back to the declared
    // name. An applied annotation with no arguments is a state error.
    if (values == nullptr) {
        return std::nullopt;
    }
    if (values->empty()) {
        throw base::StateError("annotation string metadata is invalid");
    }
    return annotationString(values->front());
}

}  // namespace

ShapePtr SerializationRuntime::shape(RuntimeType type) {
    const std::scoped_lock lock(lock_);
    // Between calls the cache holds finished shapes only: placeholders are replaced on success and
    // erased on failure before the lock is released.
    if (const auto found = shapes_.find(type); found != shapes_.end()) {
        return found->second;
    }
    std::vector<RuntimeType> pending;
    try {
        return create(type, pending);
    } catch (...) {
        // Types finished during this call go too, because they may hold the placeholder of the
        // type that failed. If A has a field of type B and B refers back to A, B can be finished
        // while A still fails on a later field.
        for (const RuntimeType& entered : pending) {
            shapes_.erase(entered);
        }
        throw;
    }
}

std::size_t SerializationRuntime::size() {
    const std::scoped_lock lock(lock_);
    return shapes_.size();
}

ShapePtr SerializationRuntime::create(RuntimeType type, std::vector<RuntimeType>& pending) {
    if (const auto found = shapes_.find(type); found != shapes_.end()) {
        return found->second;  // finished, or the deferred shape of a type under construction
    }
    // The placeholder must be in the cache before build() runs. For a value type Node with a field
    // of type Node?, the path is Node, Node?, then Node again, and the last step finds the
    // placeholder instead of recursing forever.
    const auto deferred = DeferredShape::make({.type = type, .definition = {}, .info = {}, .fieldKeys = {}});
    shapes_.emplace(type, deferred);
    pending.push_back(type);
    try {
        ShapePtr made = build(type, pending);
        // Shapes made during build() may keep pointing at the placeholder, so it has to lead to
        // the real shape. The cache entry is then replaced, and later lookups get the real shape
        // directly.
        deferred->resolve(made);
        shapes_.insert_or_assign(type, made);
        return made;
    } catch (...) {
        // Shapes further down may already hold the placeholder, so it is given the failure instead
        // of staying unresolved. Erasing the cache entry is left to shape().
        deferred->fail(std::current_exception());
        throw;
    }
}

ShapePtr SerializationRuntime::build(RuntimeType type, std::vector<RuntimeType>& pending) {
    const ShapeType declared{.type = type, .definition = {}, .info = {}, .fieldKeys = {}};
    // Null is peeled off first, so the checks below see only non-null types. String? therefore
    // takes two cache entries, one for the wrapper and one for String.
    if (nullable(type.type())) {
        const ShapePtr value = create(RuntimeType::of(core::CoreTypeRelations::nonNullable(type.shared())), pending);
        return NullableShape::make(value, declared);
    }
    if (type->kind() != CoreType::Kind::Declared) {
        throw unsupported(type.type(), "unsupported serialization type");
    }
    const auto& declaredType = type->as<CoreType::Declared>();
    if (const core::BuiltinTypeId* builtin = type.builtinId()) {
        const std::string& id = builtin->value();
        if (const auto kind = scalar(id)) {
            return ScalarShape::make(*kind, declared);
        }
        if (id == "std.core.Array" || id == "std.core.List") {
            requireArguments(declaredType, 1);
            const ShapePtr element = create(RuntimeType::of(declaredType.arguments()[0]), pending);
            return SequenceShape::make(id == "std.core.Array" ? SequenceKind::ARRAY : SequenceKind::LIST, element,
                                       declared);
        }
        if (id == "std.core.Map") {
            requireArguments(declaredType, 2);
            // Any key type that has a shape is accepted here; ShapeReader and ShapeWriter refuse a
            // map whose key is not a String.
            const ShapePtr key = create(RuntimeType::of(declaredType.arguments()[0]), pending);
            const ShapePtr value = create(RuntimeType::of(declaredType.arguments()[1]), pending);
            return MapShape::make(key, value, declared);
        }
        throw unsupported(type.type(), "unsupported builtin serialization type");
    }
    const std::optional<core::DefinitionId> user = DeclaredTypes::userDefinition(type.type());
    if (!user) {
        throw base::StateError("serialization type is not absolute: " + type->toString());
    }
    const core::DefinitionId id = *user;
    const core::CoreDefinitionPtr definition = annotations_.structure(id);
    if (!definition) {
        throw base::StateError("serialization definition is absent: " + id.toString());
    }
    // Enums are settled before the @Serializable check, so they need no annotation. Variants keep
    // their declared order and keys, and one variant with a payload refuses the whole enum.
    if (definition->kind() == CoreDefinition::Kind::Enum) {
        const auto& enumeration = definition->as<CoreDefinition::Enum>();
        std::vector<std::string> variants;
        for (const core::CoreEnumVariant& variant : enumeration.variants()) {
            if (!variant.fields().empty()) {
                throw unsupported(type.type(), "enum payload serialization is not supported");
            }
            variants.push_back(variant.key());
        }
        return EnumShape::make(enumeration.nominalType().name(), std::move(variants),
                               {.type = type, .definition = id, .info = {}, .fieldKeys = {}});
    }
    // The order of the tests matters: the kind is checked first because the other two view the
    // definition as an aggregate.
    if (definition->kind() != CoreDefinition::Kind::Aggregate ||
        definition->as<CoreDefinition::Aggregate>().kind() == core::CoreAggregateKind::ANNOTATION ||
        definition->as<CoreDefinition::Aggregate>().valueCategory() != core::CoreValueCategory::VALUE) {
        throw unsupported(type.type(), "automatic serialization requires a value type");
    }
    if (!annotations_.typeAnnotation(annotation("Serializable"), id)) {
        throw unsupported(type.type(), "value type is not marked @Serializable");
    }
    return aggregate(type, id, pending);
}

// Builds the shape of a value type that build() has already found to be marked @Serializable.
// Fields follow the layout order of the aggregate info, and each ordinal is the plan's index,
// which fieldCarries() later uses to find the plan again.
ShapePtr SerializationRuntime::aggregate(RuntimeType type, const core::DefinitionId& id,
                                         std::vector<RuntimeType>& pending) {
    const RuntimeValues::AggregateInfoPtr info = annotations_.aggregateInfo(id);
    if (!info) {
        throw base::StateError("serialization aggregate is not initialized");
    }
    const core::DefinitionId serialNameId = annotation("SerialName");
    const core::DefinitionId serialIgnoreId = annotation("SerialIgnore");
    const auto typeName = annotations_.typeAnnotation(serialNameId, id);
    // The dereference holds because serialName() is empty only for a null pointer, and here it
    // gets the address of an existing list.
    std::string name = typeName ? *serialName(&typeName->values)
                                : annotations_.structure(id)->as<CoreDefinition::Aggregate>().nominalType().name();
    requireName(name, "type");
    std::vector<FieldShape> fields;
    std::unordered_set<std::string> names;
    for (const RuntimeValues::FieldPlan& plan : info->fields()) {
        const core::CoreTypePtr fieldType = annotations_.reflectedFieldType(plan, type.shared());
        const bool ignored = annotations_.fieldAnnotationValues(serialIgnoreId, plan.owner(), plan.index()) != nullptr;
        std::string fieldName = serialName(annotations_.fieldAnnotationValues(serialNameId, plan.owner(), plan.index()))
                                    .value_or(plan.name());
        requireName(fieldName, "field");
        // Ignored fields do not claim their name. Two written fields both named "x" are refused,
        // but a written "x" beside an ignored "x" is accepted.
        if (!ignored && !names.insert(fieldName).second) {
            throw ShapeFailure("VESK-SERIALIZATION-DUPLICATE-NAME", "duplicate serialized field name '" + fieldName + "'",
                               "$");
        }
        // A reader has no input for an ignored field and fills it with null, so its type must
        // allow null.
        if (ignored && !nullable(*fieldType)) {
            throw ShapeFailure("VESK-SERIALIZATION-IGNORED-FIELD", "ignored field must be nullable", "$." + fieldName);
        }
        // An ignored field has a null shape, so users must test `ignored` before following it. Its
        // type is never built and may be one that has no shape.
        ShapePtr fieldShape = ignored ? nullptr : create(RuntimeType::of(fieldType), pending);
        fields.push_back({.ordinal = plan.index(),
                          .coreName = plan.name(),
                          .name = std::move(fieldName),
                          .ignored = ignored,
                          .shape = std::move(fieldShape)});
    }
    std::vector<RuntimeValues::FieldKey> keys;
    for (const RuntimeValues::FieldPlan& plan : info->fields()) {
        keys.push_back(plan.key());
    }
    return AggregateShape::make(std::move(name), std::move(fields),
                                {.type = type, .definition = id, .info = info, .fieldKeys = std::move(keys)});
}

bool SerializationRuntime::fieldCarries(const std::string& package, const std::string& name,
                                        const AggregateShape& owner, const FieldShape& field) const {
    // Works only for shapes made by aggregate(), since the others are declared without a layout.
    // It takes no lock because it does not touch shapes_.
    const RuntimeValues::AggregateInfoPtr info = owner.declared().layout();
    const RuntimeValues::FieldPlan& plan = info->fields().at(static_cast<std::size_t>(field.ordinal));
    const core::DefinitionId id = annotations_.annotationType("std", 1, package, name);
    return annotations_.fieldAnnotationValues(id, plan.owner(), plan.index()) != nullptr;
}

core::DefinitionId SerializationRuntime::annotation(const std::string& name) const {
    return annotations_.annotationType("std", 1, "std.serialization", name);
}

}  // namespace vesk::truffle
