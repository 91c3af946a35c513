#include "truffle/intrinsics/reflection_intrinsics.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "execution/execution_state.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/run_services.hpp"
#include "truffle/nodes/field_write_node.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/value_copy.hpp"
#include "truffle/objects/field_handle.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using IntrinsicOperands::argument;
using IntrinsicOperands::as;
using RuntimeValues::Value;

namespace RV = RuntimeValues;

// The program's annotation runtime, as the run's annotation state names it;
// null when the run was made without one.
RV::ReflectionBinding::AnnotationsPtr annotationsOf(const IntrinsicCall& call) {
    execution::AnnotationExecution* annotations =
        call.annotations != nullptr ? call.annotations : &RunServices::state(call).annotationExecution();
    const auto* run = dynamic_cast<const ProgramAnnotationExecution*>(annotations);
    return run != nullptr ? run->sharedRuntime() : nullptr;
}

// Which runtime answers for a binding: a frozen one its own; a live one the
// current runtime, which is the binding's own since no live update replaces
// the program here. Missing-value failure "annotations" without one.
const execution::AnnotationRuntime& select(const RV::ReflectionBindingPtr& binding) {
    if (binding == nullptr || binding->annotations() == nullptr) {
        throw base::MissingValueError("annotations");
    }
    return *binding->annotations();
}

core::CoreTypePtr builtin(const char* id, std::vector<core::CoreTypePtr> arguments) {
    return RV::RuntimeTypes::builtin(id, std::move(arguments), core::CoreValueCategory::VALUE,
                                     core::CoreNullability::NON_NULL)
        .shared();
}

core::CoreTypePtr classType(const core::CoreTypePtr& reflected) { return builtin("std.core.Class", {reflected}); }

// The class literal's call carries the literal's type argument as its type.
Value classLiteral(const IntrinsicCall& call) {
    RV::ReflectionBinding::AnnotationsPtr annotations = annotationsOf(call);
    if (call.type == nullptr || annotations == nullptr) {
        throw base::StateError("class literal runtime type is unavailable");
    }
    const core::CoreTypePtr reflected = call.type->shared_from_this();
    return RV::ClassValue::ofAnnotations(classType(reflected), reflected, std::move(annotations));
}

// `value::class`: the value is the receiver; no value at all is the null type.
Value valueClass(const IntrinsicCall& call) {
    RV::ReflectionBinding::AnnotationsPtr annotations = annotationsOf(call);
    if (annotations == nullptr) {
        throw base::MissingValueError("annotations");
    }
    const Value& value = call.receiver.isEmpty() ? argument(call, 0) : call.receiver;
    const core::CoreTypePtr reflected = value.isEmpty()
                                            ? core::CoreType::Special::make(core::CoreType::SpecialKind::NULL_)
                                            : RV::runtimeType(value).shared();
    const core::CoreTypePtr type = call.type != nullptr ? call.type->shared_from_this() : classType(reflected);
    return RV::ClassValue::ofAnnotations(type, reflected, std::move(annotations));
}

// The layout of the reflected type, which must be a class or value type.
const GuestValueFactory::AggregatePlan& reflectedAggregate(const IntrinsicCall& call, const core::CoreType& reflected) {
    if (reflected.kind() != core::CoreType::Kind::Declared) {
        throw base::StateError("reflected type must be declared");
    }
    const core::CoreValueCategory category = reflected.as<core::CoreType::Declared>().category();
    if (category != core::CoreValueCategory::VALUE && category != core::CoreValueCategory::IDENTITY) {
        throw base::StateError("fields require a class or value type");
    }
    try {
        return RunServices::values(call).requireAggregate(reflected);
    } catch (const base::StateError&) {
        throw base::StateError("fields require an aggregate type");
    }
}

// The field's type as seen through the reflected type's arguments.
core::CoreTypePtr fieldTypeIn(const core::CoreType& reflected, const RV::FieldPlan& plan) {
    const auto& arguments = reflected.as<core::CoreType::Declared>().arguments();
    return plan.type()->substitute([&arguments](std::int32_t index) -> core::CoreTypePtr {
        if (index < 0 || static_cast<std::size_t>(index) >= arguments.size()) {
            throw base::StateError("type parameter substitution");
        }
        return arguments[static_cast<std::size_t>(index)];
    });
}

// The reflected field of `plan` in the type `reflected`.
RV::Ref<RV::FieldValue> fieldValue(const core::CoreType& reflected, const RV::FieldPlan& plan,
                                   RV::ReflectionBindingPtr binding) {
    const core::CoreTypePtr fieldType = fieldTypeIn(reflected, plan);
    return RV::FieldValue::make({.type = builtin("std.core.Field", {reflected.shared_from_this(), fieldType}),
                                 .ownerType = reflected.shared_from_this(),
                                 .owner = plan.owner(),
                                 .name = plan.name(),
                                 .index = plan.index(),
                                 .fieldType = fieldType,
                                 .binding = std::move(binding)});
}

Value classFields(const IntrinsicCall& call) {
    const RV::ClassValue& owner = as<RV::ClassValue>(call.receiver);
    static_cast<void>(select(owner.binding()));
    const core::CoreType& reflected = owner.reflectedType().type();
    const GuestValueFactory::AggregatePlan& plan = reflectedAggregate(call, reflected);
    const bool frozen = owner.binding()->frozen();
    std::vector<Value> fields;
    for (const RV::FieldPlan& field : plan.info->fields()) {
        const RV::Ref<RV::FieldValue> value = fieldValue(reflected, field, owner.binding());
        fields.emplace_back(frozen ? value->snapshot() : value);
    }
    const core::CoreTypePtr listType =
        call.type != nullptr ? call.type->shared_from_this()
                             : builtin("std.core.List", {builtin("std.core.Field", {reflected.shared_from_this(),
                                                                                   builtin("std.core.Any", {})})});
    return RV::ListValue::make(RV::RuntimeType::of(listType), std::move(fields));
}

Value classIsValue(const IntrinsicCall& call) {
    return Value::ofBoolean(as<RV::ClassValue>(call.receiver).reflectedType().isValueType());
}

// The field's plan in its owner type's layout.
const RV::FieldPlan& planOf(const IntrinsicCall& call, const RV::FieldValue& field) {
    static_cast<void>(select(field.binding()));
    const GuestValueFactory::AggregatePlan& plan = reflectedAggregate(call, field.ownerType().type());
    for (const RV::FieldPlan& candidate : plan.info->fields()) {
        if (candidate.key() == field.key()) {
            return candidate;
        }
    }
    throw base::StateError("reflected field is absent: " + field.key().toString());
}

Value fieldIsPublic(const IntrinsicCall& call) {
    return Value::ofBoolean(planOf(call, as<RV::FieldValue>(call.receiver)).publicField());
}

// The run keeps no annotations of fields (layouts carry none), so the answer
// cannot be given: it fails rather than answering false for a field that
// does carry one.
Value fieldHasAnnotation(const IntrinsicCall& call) {
    static_cast<void>(planOf(call, as<RV::FieldValue>(call.receiver)));
    const Value& annotation = argument(call, 0);
    if (annotation.isEmpty() || annotation.isNull()) {
        throw base::MissingValueError("annotation");
    }
    static_cast<void>(as<RV::ClassValue>(annotation));
    throw base::UnsupportedOperationError("runtime field annotations are not supported yet");
}

Value fieldName(const IntrinsicCall& call) {
    return IntrinsicOperands::string(base::utf8ToUtf16(as<RV::FieldValue>(call.receiver).name()));
}

Value fieldType(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    const core::CoreTypePtr reflected = field.fieldType().shared();
    return RV::ClassValue::make(classType(reflected), reflected, field.binding());
}

// The object argument; an absent or null one is an argument error, which the
// caller turns into a guest exception.
RV::ObjectValue& objectArgument(const IntrinsicCall& call, std::size_t index, const char* message) {
    RV::ObjectValue* object = RV::asObject(argument(call, index));
    if (object == nullptr) {
        throw base::ArgumentError(message);
    }
    return *object;
}

// Argument errors of the field operations reach Vesk code as exceptions it can catch.
template <typename Operation>
Value catchable(const IntrinsicCall& call, Operation operation) {
    try {
        return operation();
    } catch (const base::ArgumentError&) {
        RunServices::throwCatchable(call, std::current_exception());
    }
}

Value fieldRead(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    return catchable(call, [&] {
        const RV::ObjectValue& object = objectArgument(call, 0, "field read requires a non-null value");
        static_cast<void>(planOf(call, field));
        execution::ExecutionState& state = RunServices::state(call);
        const Value value = object.readField(field.key(), object.info(state));
        if (value.isEmpty()) {
            throwHostFailure(HostFailureKind::IllegalState, "field has not been initialized", state, call.location);
        }
        return copyValue(value);
    });
}

// A field's identity is its key on the object: the field value itself with
// the object checked, as no identity value kind exists.
Value fieldIdentity(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    return catchable(call, [&] {
        static_cast<void>(objectArgument(call, 0, "field identity requires a non-null value"));
        static_cast<void>(planOf(call, field));
        return call.receiver;
    });
}

// `field.copy(target, source)`: the source's value written to the target by
// the ordinary field write (copy, observers).
Value fieldCopy(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    return catchable(call, [&] {
        if (call.arguments.size() < 2) {
            throw base::ArgumentError("field copy requires a target and a source");
        }
        RV::ObjectValue& target = objectArgument(call, 0, "field copy requires a non-null target");
        const RV::ObjectValue& source = objectArgument(call, 1, "field copy requires a non-null source");
        const RV::FieldPlan& plan = planOf(call, field);
        execution::ExecutionState& state = RunServices::state(call);
        const Value value = source.readField(field.key(), source.info(state));
        const FieldWriteNode writer;
        writer.execute(target, field.key(), value, state, target.info(state), static_cast<std::size_t>(plan.index()));
        return Value();
    });
}

// `this::field`'s field: the last field of that name in the receiver type's
// layout (a type's own field follows the inherited ones).
Value fieldLiteral(const IntrinsicCall& call) {
    if (call.type == nullptr) {
        throw base::MissingValueError("type");
    }
    RV::ReflectionBinding::AnnotationsPtr annotations = annotationsOf(call);
    if (annotations == nullptr) {
        throw base::MissingValueError("annotations");
    }
    const std::string name = base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 0)));
    const GuestValueFactory::AggregatePlan& plan = reflectedAggregate(call, *call.type);
    const auto& fields = plan.info->fields();
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
        if (field->name() == name) {
            return fieldValue(*call.type, *field, RV::ReflectionBinding::make(std::move(annotations), false));
        }
    }
    throw base::StateError("reflected field is absent: " + name);
}

// `field.bind(receiver)`: a handle on that object's field.
Value fieldBind(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    return catchable(call, [&] {
        RV::ObjectValue& object = objectArgument(call, 0, "field handle requires a non-null value");
        static_cast<void>(planOf(call, field));
        const core::CoreTypePtr type = builtin("std.core.FieldHandle", {field.fieldType().shared()});
        return Value(RV::OpaqueValue::make(
            RV::RuntimeType::of(type),
            std::make_shared<RV::FieldHandle>(RV::Ref<RV::ObjectValue>(&object), RV::Ref<const RV::FieldValue>(&field)),
            base::utf8ToUtf16("FieldHandle[" + field.name() + "]")));
    });
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::CLASS_LITERAL, &classLiteral},
    IntrinsicBinding{IntrinsicId::VALUE_CLASS, &valueClass},
    IntrinsicBinding{IntrinsicId::CLASS_FIELDS, &classFields},
    IntrinsicBinding{IntrinsicId::CLASS_IS_VALUE, &classIsValue},
    IntrinsicBinding{IntrinsicId::FIELD_IS_PUBLIC, &fieldIsPublic},
    IntrinsicBinding{IntrinsicId::FIELD_HAS_ANNOTATION, &fieldHasAnnotation},
    IntrinsicBinding{IntrinsicId::FIELD_IDENTITY, &fieldIdentity},
    IntrinsicBinding{IntrinsicId::FIELD_COPY, &fieldCopy},
    IntrinsicBinding{IntrinsicId::FIELD_NAME, &fieldName},
    IntrinsicBinding{IntrinsicId::FIELD_TYPE, &fieldType},
    IntrinsicBinding{IntrinsicId::FIELD_READ, &fieldRead},
    IntrinsicBinding{IntrinsicId::FIELD_LITERAL, &fieldLiteral},
    IntrinsicBinding{IntrinsicId::FIELD_BIND, &fieldBind},
};

}  // namespace

void registerReflectionIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
