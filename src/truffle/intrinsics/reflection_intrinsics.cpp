#include "truffle/intrinsics/reflection_intrinsics.hpp"

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "execution/execution_state.hpp"
#include "truffle/annotations/declared_types.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/run_services.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/runtime_program.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/objects/field_handle.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/callable_reflection.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/interception_values.hpp"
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
std::shared_ptr<const ProgramAnnotationRuntime> annotationsOf(const IntrinsicCall& call) {
    execution::AnnotationExecution* annotations =
        call.annotations != nullptr ? call.annotations : &RunServices::state(call).annotationExecution();
    const auto* run = dynamic_cast<const ProgramAnnotationExecution*>(annotations);
    return run != nullptr ? run->sharedRuntime() : nullptr;
}

// The same, required: missing-value failure "annotations" without one.
std::shared_ptr<const ProgramAnnotationRuntime> requireAnnotations(const IntrinsicCall& call) {
    std::shared_ptr<const ProgramAnnotationRuntime> annotations = annotationsOf(call);
    if (annotations == nullptr) {
        throw base::MissingValueError("annotations");
    }
    return annotations;
}

// The runtime that answers for `type` through `binding`: a frozen binding its
// own; a live one the run's current runtime for a type that program knows,
// else its own. Missing-value failure "annotations" when there is none.
std::shared_ptr<const ProgramAnnotationRuntime> selectShared(const IntrinsicCall& call,
                                                             const RV::ReflectionBindingPtr& binding,
                                                             const core::CoreType& type) {
    if (binding == nullptr) {
        throw base::MissingValueError("binding");
    }
    std::shared_ptr<const execution::AnnotationRuntime> selected = binding->annotations();
    if (!binding->frozen()) {
        selected = requireAnnotations(call)->forType(type, std::move(selected));
    }
    auto runtime = std::dynamic_pointer_cast<const ProgramAnnotationRuntime>(std::move(selected));
    if (runtime == nullptr) {
        throw base::MissingValueError("annotations");
    }
    return runtime;
}

const ProgramAnnotationRuntime& select(const IntrinsicCall& call, const RV::ReflectionBindingPtr& binding,
                                       const core::CoreType& type) {
    return *selectShared(call, binding, type);
}

// The runtime that answers for a field value: the one its binding selects for its owner type.
const ProgramAnnotationRuntime& selectFor(const IntrinsicCall& call, const RV::FieldValue& field) {
    return select(call, field.binding(), field.ownerType().type());
}

core::CoreTypePtr builtin(const char* id, std::vector<core::CoreTypePtr> arguments) {
    return RV::RuntimeTypes::builtin(id, std::move(arguments), core::CoreValueCategory::VALUE,
                                     core::CoreNullability::NON_NULL)
        .shared();
}

core::CoreTypePtr classType(const core::CoreTypePtr& reflected) { return builtin("std.core.Class", {reflected}); }

// A class value of `reflected` over the binding of the value it was reached from.
Value classOver(const RV::RuntimeType& reflected, const RV::ReflectionBindingPtr& binding) {
    const core::CoreTypePtr type = reflected.shared();
    return RV::ClassValue::make(classType(type), type, binding);
}

// The host object of an opaque receiver of the reflection types (a field
// handle, a parameter, a constructor); missing-value failure `what` for any
// other receiver.
template <typename Host>
const Host& hostOf(const IntrinsicCall& call, const char* what) {
    const auto* host = call.receiver.kind() == RV::ValueKind::Opaque
                           ? dynamic_cast<const Host*>(call.receiver.as<RV::OpaqueValue>().value().get())
                           : nullptr;
    if (host == nullptr) {
        throw base::MissingValueError(what);
    }
    return *host;
}

// The class literal's call carries the literal's type argument as its type.
Value classLiteral(const IntrinsicCall& call) {
    std::shared_ptr<const ProgramAnnotationRuntime> annotations = annotationsOf(call);
    if (call.type == nullptr || annotations == nullptr) {
        throw base::StateError("class literal runtime type is unavailable");
    }
    const core::CoreTypePtr reflected = call.type->shared_from_this();
    return RV::ClassValue::ofAnnotations(classType(reflected), reflected, std::move(annotations));
}

// `value::class`: the value is the receiver; no value at all is the null type.
// The null value has no class: a catchable Exception, as for any other use of
// a member of null.
Value valueClass(const IntrinsicCall& call) {
    std::shared_ptr<const ProgramAnnotationRuntime> annotations = requireAnnotations(call);
    const Value& value = call.receiver.isEmpty() ? argument(call, 0) : call.receiver;
    if (value.isNull()) {
        RunServices::throwCatchable(call,
                                    std::make_exception_ptr(base::StateError(std::string("the null value has no class"))));
    }
    const core::CoreTypePtr reflected = value.isEmpty()
                                            ? core::CoreType::Special::make(core::CoreType::SpecialKind::NULL_)
                                            : RV::runtimeType(value).shared();
    const core::CoreTypePtr type = call.type != nullptr ? call.type->shared_from_this() : classType(reflected);
    return RV::ClassValue::ofAnnotations(type, reflected, std::move(annotations));
}

// Argument errors of the class and field operations reach Vesk code as exceptions it can catch.
template <typename Operation>
Value catchable(const IntrinsicCall& call, Operation operation) {
    try {
        return operation();
    } catch (const base::ArgumentError&) {
        RunServices::throwCatchable(call, std::current_exception());
    }
}

Value classFields(const IntrinsicCall& call) {
    const RV::ClassValue& owner = as<RV::ClassValue>(call.receiver);
    const core::CoreType& reflected = owner.reflectedType().type();
    const ProgramAnnotationRuntime& annotations = select(call, owner.binding(), reflected);
    const core::CoreTypePtr listType =
        call.type != nullptr ? call.type->shared_from_this()
                             : builtin("std.core.List", {builtin("std.core.Field", {reflected.shared_from_this(),
                                                                                   builtin("std.core.Any", {})})});
    Value fields = catchable(call, [&] { return annotations.fields(reflected, *listType); });
    if (!owner.binding()->frozen()) {
        return fields;
    }
    // A snapshot's fields are snapshots too.
    std::vector<Value> frozen;
    for (const Value& field : fields.as<RV::ListValue>().list().elements()) {
        frozen.emplace_back(field.as<RV::FieldValue>().snapshot());
    }
    return RV::ListValue::make(RV::RuntimeType::of(listType), std::move(frozen));
}

// The reflected type's display name, as the class value prints.
Value className(const IntrinsicCall& call) {
    return IntrinsicOperands::string(base::utf8ToUtf16(as<RV::ClassValue>(call.receiver).text()));
}

// The same class over a frozen binding to the runtime that answers for it
// now: later revisions of the program do not change what it reflects.
Value classSnapshot(const IntrinsicCall& call) {
    const RV::ClassValue& owner = as<RV::ClassValue>(call.receiver);
    const RV::ReflectionBindingPtr frozen =
        RV::ReflectionBinding::make(selectShared(call, owner.binding(), owner.reflectedType().type()), true);
    return RV::ClassValue::make(owner.type().shared(), owner.reflectedType().shared(), frozen);
}

// The annotation type `annotation<A>()` asks for: the call's type.
const core::CoreType& annotationTypeOf(const IntrinsicCall& call) {
    if (call.type == nullptr) {
        throw base::MissingValueError("annotation type");
    }
    return *call.type;
}

// `type.annotation<A>()`: the run's RUNTIME annotation object on the type (an
// inherited one found on a parent class), else null.
Value classAnnotation(const IntrinsicCall& call) {
    const RV::ClassValue& owner = as<RV::ClassValue>(call.receiver);
    const core::CoreType& reflected = owner.reflectedType().type();
    const ProgramAnnotationRuntime& annotations = select(call, owner.binding(), reflected);
    return catchable(call, [&] {
        return annotations.annotation(reflected, annotationTypeOf(call), RunServices::state(call));
    });
}

// `type.constructors()`: the explicit constructors of a class or value type in
// declaration order, as `Constructor<T>` values; none for other types.
Value classConstructors(const IntrinsicCall& call) {
    const RV::ClassValue& owner = as<RV::ClassValue>(call.receiver);
    const core::CoreTypePtr reflected = owner.reflectedType().shared();
    const core::CoreTypePtr constructorType = builtin("std.core.Constructor", {reflected});
    std::vector<Value> constructors;
    const ProgramAnnotationRuntime& annotations = select(call, owner.binding(), *reflected);
    const std::optional<core::DefinitionId> declared = DeclaredTypes::userDefinition(*reflected);
    const core::CoreDefinitionPtr definition = declared ? annotations.structure(*declared) : nullptr;
    if (definition && definition->kind() == core::CoreDefinition::Kind::Aggregate) {
        const std::shared_ptr<const PreparedProgram> program = annotations.program();
        for (const core::CoreDefinitionLinkPtr& link : definition->as<core::CoreDefinition::Aggregate>().constructors()) {
            constructors.emplace_back(RV::OpaqueValue::make(
                RV::RuntimeType::of(constructorType),
                std::make_shared<RV::ConstructorReflection>(reflected, program->definition(*link)),
                base::utf8ToUtf16("Constructor[" + owner.text() + "]")));
        }
    }
    return RV::ListValue::make(RV::RuntimeType::of(builtin("std.core.List", {constructorType})),
                               std::move(constructors));
}

// `type.functions()`: the methods a class or struct lists (its own, then a
// class's inherited ones it does not override), each a method value without
// its receiver, typed `Function<R(T, P...)>`: a call takes the receiver object
// first, and a class method dispatches on it. Generic methods are left out (a listed method carries no type
// arguments of its own); other types list none.
Value classFunctions(const IntrinsicCall& call) {
    const RV::ClassValue& owner = as<RV::ClassValue>(call.receiver);
    const core::CoreTypePtr reflected = owner.reflectedType().shared();
    const core::CoreTypePtr listType =
        builtin("std.core.List", {builtin("std.core.Function", {builtin("std.core.Any", {})})});
    std::vector<Value> functions;
    const std::shared_ptr<const ProgramAnnotationRuntime> annotations =
        selectShared(call, owner.binding(), *reflected);
    const std::optional<core::DefinitionId> declared = DeclaredTypes::userDefinition(*reflected);
    const core::CoreDefinitionPtr definition = declared ? annotations->structure(*declared) : nullptr;
    if (definition && definition->kind() == core::CoreDefinition::Kind::Aggregate &&
        definition->as<core::CoreDefinition::Aggregate>().kind() != core::CoreAggregateKind::ANNOTATION) {
        const std::shared_ptr<const PreparedProgram> program = annotations->program();
        for (const core::DefinitionId& method : program->methods(*declared)) {
            const RuntimeProgram::Callable* callable = program->tables()->callable(method);
            const CallTargetPtr target = program->bridgeTarget(method);
            if (callable == nullptr || target == nullptr || callable->typeParameterCount() > 0 ||
                !callable->receiverType()) {
                continue;
            }
            // The owner's type parameters as the reflected type fixes them.
            const std::optional<core::DefinitionId> methodOwner = DeclaredTypes::userDefinition(**callable->receiverType());
            const core::CoreTypePtr view =
                methodOwner ? annotations->typeRelations().view(reflected, *methodOwner) : nullptr;
            if (!view || view->kind() != core::CoreType::Kind::Declared) {
                continue;
            }
            const std::vector<core::CoreTypePtr>& arguments = view->as<core::CoreType::Declared>().arguments();
            const auto inView = [&](const core::CoreTypePtr& type) {
                return type->substitute([&](std::int32_t index) -> core::CoreTypePtr {
                    if (index >= 0 && static_cast<std::size_t>(index) < arguments.size()) {
                        return arguments[static_cast<std::size_t>(index)];
                    }
                    return core::CoreType::Parameter::make(index, core::CoreNullability::NON_NULL);
                });
            };
            std::vector<core::CoreTypePtr> parameterTypes{reflected};
            for (const RuntimeProgram::Parameter& parameter : callable->parameters()) {
                parameterTypes.push_back(inView(parameter.type()));
            }
            std::vector<Value> receiverTypes;
            for (const core::CoreTypePtr& argument : arguments) {
                receiverTypes.push_back(TypeValues::of(argument));
            }
            const core::DefinitionOccurrenceId* declaration = program->occurrence(method);
            // A class method goes through its slot, so the receiver's override runs.
            const std::optional<core::DefinitionId> slot = program->slot(method);
            const CallTargetPtr called =
                slot && declaration != nullptr
                    ? std::make_shared<const MethodReferenceRootNode>(
                          *slot, *declaration, static_cast<std::int32_t>(receiverTypes.size()), 0)
                    : target;
            functions.emplace_back(RV::ClosureValue::make(RV::ClosureValue::Parts{
                .target = called,
                .sourceDeclaration = declaration != nullptr ? std::optional(*declaration) : std::nullopt,
                .receiver = Value(),
                .captures = {},
                .receiverTypeArguments = std::move(receiverTypes),
                .reifiedArguments = {},
                .functionType = core::CoreType::Function::make(inView(callable->returnType()),
                                                               std::move(parameterTypes),
                                                               core::CoreNullability::NON_NULL),
                .annotations = annotations,
                .unbound = true,
            }));
        }
    }
    return RV::ListValue::make(RV::RuntimeType::of(listType), std::move(functions));
}

// The class a constructor was listed for.
Value constructorOwner(const IntrinsicCall& call) {
    const auto& constructor = hostOf<RV::ConstructorReflection>(call, "constructor");
    return RV::ClassValue::ofAnnotations(classType(constructor.owner()), constructor.owner(), requireAnnotations(call));
}

Value classIsValue(const IntrinsicCall& call) {
    return Value::ofBoolean(as<RV::ClassValue>(call.receiver).reflectedType().isValueType());
}

Value fieldIsPublic(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    return Value::ofBoolean(selectFor(call, field).publicField(field));
}

Value fieldHasAnnotation(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    const ProgramAnnotationRuntime& annotations = selectFor(call, field);
    const Value& annotation = argument(call, 0);
    if (annotation.isEmpty() || annotation.isNull()) {
        throw base::MissingValueError("annotation");
    }
    return Value::ofBoolean(
        annotations.hasFieldAnnotation(field, as<RV::ClassValue>(annotation).reflectedType().type()));
}

// `field.annotation<A>()`: the run's RUNTIME annotation object on the field, else null.
Value fieldAnnotation(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    return selectFor(call, field).fieldAnnotation(field, annotationTypeOf(call), RunServices::state(call));
}

// The field a field interceptor's context is about.
Value fieldContextField(const IntrinsicCall& call) { return Value(as<RV::FieldContextValue>(call.receiver).field()); }

// The function an intercepted call runs (`FunctionContext.function()`).
Value functionContextFunction(const IntrinsicCall& call) {
    return hostOf<RV::FunctionContextHost>(call, "function context").function();
}

// The parameter an intercepted call binds (`ParameterContext.parameter()`).
Value parameterContextParameter(const IntrinsicCall& call) {
    return hostOf<RV::ParameterContextHost>(call, "parameter context").parameter();
}

// `invocation.proceed()`: the rest of the intercepted call, once; a second
// proceed (or one after the call ended) is an exception Vesk code can catch.
Value functionInvocationProceed(const IntrinsicCall& call) {
    const auto* opaque = call.receiver.kind() == RV::ValueKind::Opaque ? &call.receiver.as<RV::OpaqueValue>() : nullptr;
    const auto invocation =
        opaque != nullptr ? std::dynamic_pointer_cast<RV::FunctionInvocationHost>(opaque->value()) : nullptr;
    if (invocation == nullptr) {
        throw base::MissingValueError("function invocation");
    }
    if (!invocation->open()) {
        RunServices::throwCatchable(
            call, std::make_exception_ptr(base::StateError(std::string("function invocation has already proceeded"))));
    }
    return invocation->proceed();
}

// Whether the intercepted call ended without a failure.
Value functionCompletionSucceeded(const IntrinsicCall& call) {
    return Value::ofBoolean(hostOf<RV::FunctionCompletionHost>(call, "function completion").succeeded());
}

// The declaration a function value was made from, if any (a lambda's is its
// own callable; a host-made function has none).
std::optional<core::DefinitionId> declarationOf(const IntrinsicCall& call) {
    const std::optional<core::DefinitionOccurrenceId>& declaration =
        as<RV::ClosureValue>(call.receiver).sourceDeclaration();
    return declaration ? std::optional(declaration->representative()) : std::nullopt;
}

// The name the function was declared with; a host-made function's is its target's text.
Value functionName(const IntrinsicCall& call) {
    const std::optional<core::DefinitionId> declaration = declarationOf(call);
    const std::string* name = declaration ? requireAnnotations(call)->program()->definitionName(*declaration) : nullptr;
    return IntrinsicOperands::string(
        base::utf8ToUtf16(name != nullptr ? *name : as<RV::ClosureValue>(call.receiver).target().toString()));
}

// The class a method is declared in; null for a function of a package, a
// lambda or a host-made function.
Value functionOwner(const IntrinsicCall& call) {
    const std::optional<core::DefinitionId> declaration = declarationOf(call);
    if (!declaration) {
        return Value::null();
    }
    const std::shared_ptr<const ProgramAnnotationRuntime> annotations = requireAnnotations(call);
    const RuntimeProgram::Callable* callable = annotations->program()->tables()->callable(*declaration);
    if (callable == nullptr || !callable->receiverType()) {
        return Value::null();
    }
    const core::CoreTypePtr& receiver = *callable->receiverType();
    return RV::ClassValue::ofAnnotations(classType(receiver), receiver, annotations);
}

// `function.annotation<A>()`: the run's RUNTIME annotation object on the
// declaration the function value was made from; null for a lambda or a
// host-made function, which have no declaration.
Value functionAnnotation(const IntrinsicCall& call) {
    const std::optional<core::DefinitionId> declaration = declarationOf(call);
    if (!declaration) {
        return Value::null();
    }
    return requireAnnotations(call)->callableAnnotation(*declaration, std::nullopt, annotationTypeOf(call),
                                                        RunServices::state(call));
}

// `function.parameters()`: its declaration's parameters, each typed as the
// function value's type gives it; none for a host-made function.
Value functionParameters(const IntrinsicCall& call) {
    const core::CoreTypePtr any = builtin("std.core.Any", {});
    const core::CoreTypePtr listType = builtin("std.core.List", {builtin("std.core.Parameter", {any})});
    std::vector<Value> parameters;
    const std::optional<core::DefinitionId> declaration = declarationOf(call);
    const RuntimeProgram::Callable* callable =
        declaration ? requireAnnotations(call)->program()->tables()->callable(*declaration) : nullptr;
    if (callable != nullptr) {
        const core::CoreType& function = as<RV::ClosureValue>(call.receiver).functionType().type();
        const auto* instantiated = function.kind() == core::CoreType::Kind::Function
                                       ? &function.as<core::CoreType::Function>().parameterTypes()
                                       : nullptr;
        const std::vector<RuntimeProgram::Parameter>& declared = callable->parameters();
        for (std::size_t index = 0; index < declared.size(); ++index) {
            const core::CoreTypePtr& type = instantiated != nullptr && instantiated->size() == declared.size()
                                                ? (*instantiated)[index]
                                                : declared[index].type();
            parameters.emplace_back(RV::OpaqueValue::make(
                RV::RuntimeType::of(builtin("std.core.Parameter", {type})),
                std::make_shared<RV::ParameterReflection>(call.receiver, *declaration, static_cast<std::int32_t>(index),
                                                          declared[index].name(), type),
                base::utf8ToUtf16("Parameter[" + declared[index].name() + "]")));
        }
    }
    return RV::ListValue::make(RV::RuntimeType::of(listType), std::move(parameters));
}

// The host object of a `Parameter<T>` receiver.
const RV::ParameterReflection& parameterOf(const IntrinsicCall& call) {
    return hostOf<RV::ParameterReflection>(call, "parameter");
}

Value parameterName(const IntrinsicCall& call) {
    return IntrinsicOperands::string(base::utf8ToUtf16(parameterOf(call).name()));
}

Value parameterType(const IntrinsicCall& call) {
    const core::CoreTypePtr& type = parameterOf(call).type();
    return RV::ClassValue::ofAnnotations(classType(type), type, requireAnnotations(call));
}

Value parameterFunction(const IntrinsicCall& call) { return parameterOf(call).function(); }

// `parameter.annotation<A>()`: the run's RUNTIME annotation object on the parameter, else null.
Value parameterAnnotation(const IntrinsicCall& call) {
    const RV::ParameterReflection& parameter = parameterOf(call);
    return requireAnnotations(call)->callableAnnotation(parameter.declaration(), parameter.index(),
                                                        annotationTypeOf(call), RunServices::state(call));
}

// A function value is fixed to the revision it was made from (this run has
// no source updates), so its snapshot is the value itself.
Value functionSnapshot(const IntrinsicCall& call) { return call.receiver; }

Value fieldName(const IntrinsicCall& call) {
    return IntrinsicOperands::string(base::utf8ToUtf16(as<RV::FieldValue>(call.receiver).name()));
}

Value fieldType(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    return classOver(field.fieldType(), field.binding());
}

// The type whose fields listed this one (the declaring parent of an inherited
// field is not it).
Value fieldOwner(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    return classOver(field.ownerType(), field.binding());
}

// An unset field reads as the ordinary field read reports it.
Value readThrough(const IntrinsicCall& call, const RV::FieldValue& field, const Value& receiver) {
    const ProgramAnnotationRuntime& annotations = selectFor(call, field);
    execution::ExecutionState& state = RunServices::state(call);
    const Value value = catchable(call, [&] { return annotations.readField(field, receiver, state); });
    if (value.isEmpty()) {
        throwHostFailure(HostFailureKind::IllegalState, "field has not been initialized", state, call.location);
    }
    return value;
}

Value writeThrough(const IntrinsicCall& call, const RV::FieldValue& field, const Value& receiver,
                   const Value& value) {
    const ProgramAnnotationRuntime& annotations = selectFor(call, field);
    return catchable(call, [&] {
        annotations.writeField(field, receiver, value, RunServices::state(call));
        return Value();
    });
}

Value fieldRead(const IntrinsicCall& call) {
    return readThrough(call, as<RV::FieldValue>(call.receiver), argument(call, 0));
}

Value fieldWrite(const IntrinsicCall& call) {
    return writeThrough(call, as<RV::FieldValue>(call.receiver), argument(call, 0), argument(call, 1));
}

// The host object of a `FieldHandle<T>` receiver (`FIELD_BIND`'s value).
const RV::FieldHandle& handleOf(const IntrinsicCall& call) { return hostOf<RV::FieldHandle>(call, "field handle"); }

// A handle reads and writes its object's field as `Field.read` and
// `Field.write` would: the same checks, copies, interceptors and observers.
Value fieldHandleRead(const IntrinsicCall& call) {
    const RV::FieldHandle& handle = handleOf(call);
    return readThrough(call, handle.field(), Value(RV::Ref<RV::ObjectValue>(&handle.object())));
}

Value fieldHandleWrite(const IntrinsicCall& call) {
    const RV::FieldHandle& handle = handleOf(call);
    return writeThrough(call, handle.field(), Value(RV::Ref<RV::ObjectValue>(&handle.object())), argument(call, 0));
}

Value fieldIdentity(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    const ProgramAnnotationRuntime& annotations = selectFor(call, field);
    const core::CoreTypePtr type =
        call.type != nullptr ? call.type->shared_from_this() : builtin("std.core.FieldIdentity", {});
    return catchable(call, [&] {
        return annotations.fieldIdentity(field, argument(call, 0), *type, RunServices::state(call));
    });
}

// `field.copy(target, source)`: the source's value written to the target by
// the ordinary field write (copy, interceptors, observers).
Value fieldCopy(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    const ProgramAnnotationRuntime& annotations = selectFor(call, field);
    return catchable(call, [&] {
        if (call.arguments.size() < 2) {
            throw base::ArgumentError("field copy requires a target and a source");
        }
        annotations.copyField(field, argument(call, 0), argument(call, 1), RunServices::state(call));
        return Value();
    });
}

// `this::field`'s field, over a live binding to the run's runtime.
Value fieldLiteral(const IntrinsicCall& call) {
    if (call.type == nullptr) {
        throw base::MissingValueError("type");
    }
    return requireAnnotations(call)->field(*call.type, base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 0))));
}

// `field.bind(receiver)`: a handle on that object's field.
Value fieldBind(const IntrinsicCall& call) {
    const RV::FieldValue& field = as<RV::FieldValue>(call.receiver);
    const ProgramAnnotationRuntime& annotations = selectFor(call, field);
    return catchable(call, [&] {
        RV::ObjectValue& object = annotations.fieldReceiver(field, argument(call, 0));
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
    IntrinsicBinding{IntrinsicId::CLASS_NAME, &className},
    IntrinsicBinding{IntrinsicId::CLASS_SNAPSHOT, &classSnapshot},
    IntrinsicBinding{IntrinsicId::CLASS_ANNOTATION, &classAnnotation},
    IntrinsicBinding{IntrinsicId::CLASS_CONSTRUCTORS, &classConstructors},
    IntrinsicBinding{IntrinsicId::CLASS_FUNCTIONS, &classFunctions},
    IntrinsicBinding{IntrinsicId::CONSTRUCTOR_OWNER, &constructorOwner},
    IntrinsicBinding{IntrinsicId::CLASS_IS_VALUE, &classIsValue},
    IntrinsicBinding{IntrinsicId::FIELD_IS_PUBLIC, &fieldIsPublic},
    IntrinsicBinding{IntrinsicId::FIELD_HAS_ANNOTATION, &fieldHasAnnotation},
    IntrinsicBinding{IntrinsicId::FIELD_ANNOTATION, &fieldAnnotation},
    IntrinsicBinding{IntrinsicId::FIELD_CONTEXT_FIELD, &fieldContextField},
    IntrinsicBinding{IntrinsicId::FUNCTION_CONTEXT_FUNCTION, &functionContextFunction},
    IntrinsicBinding{IntrinsicId::PARAMETER_CONTEXT_PARAMETER, &parameterContextParameter},
    IntrinsicBinding{IntrinsicId::FUNCTION_INVOCATION_PROCEED, &functionInvocationProceed},
    IntrinsicBinding{IntrinsicId::FUNCTION_COMPLETION_SUCCEEDED, &functionCompletionSucceeded},
    IntrinsicBinding{IntrinsicId::FIELD_IDENTITY, &fieldIdentity},
    IntrinsicBinding{IntrinsicId::FIELD_COPY, &fieldCopy},
    IntrinsicBinding{IntrinsicId::FIELD_NAME, &fieldName},
    IntrinsicBinding{IntrinsicId::FIELD_TYPE, &fieldType},
    IntrinsicBinding{IntrinsicId::FIELD_OWNER, &fieldOwner},
    IntrinsicBinding{IntrinsicId::FIELD_READ, &fieldRead},
    IntrinsicBinding{IntrinsicId::FIELD_WRITE, &fieldWrite},
    IntrinsicBinding{IntrinsicId::FIELD_LITERAL, &fieldLiteral},
    IntrinsicBinding{IntrinsicId::FIELD_BIND, &fieldBind},
    IntrinsicBinding{IntrinsicId::FIELD_HANDLE_READ, &fieldHandleRead},
    IntrinsicBinding{IntrinsicId::FIELD_HANDLE_WRITE, &fieldHandleWrite},
    IntrinsicBinding{IntrinsicId::FUNCTION_NAME, &functionName},
    IntrinsicBinding{IntrinsicId::FUNCTION_OWNER, &functionOwner},
    IntrinsicBinding{IntrinsicId::FUNCTION_ANNOTATION, &functionAnnotation},
    IntrinsicBinding{IntrinsicId::FUNCTION_PARAMETERS, &functionParameters},
    IntrinsicBinding{IntrinsicId::PARAMETER_NAME, &parameterName},
    IntrinsicBinding{IntrinsicId::PARAMETER_TYPE, &parameterType},
    IntrinsicBinding{IntrinsicId::PARAMETER_FUNCTION, &parameterFunction},
    IntrinsicBinding{IntrinsicId::PARAMETER_ANNOTATION, &parameterAnnotation},
    IntrinsicBinding{IntrinsicId::FUNCTION_SNAPSHOT, &functionSnapshot},
};

}  // namespace

void registerReflectionIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
