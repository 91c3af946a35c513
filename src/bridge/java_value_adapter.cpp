/*
 * Converts values both ways between guest and host code: `jarArgument` makes a host object of a
 * guest value, `jarBindingValue` makes a guest value of a classified host result. Host objects
 * without a guest form travel in a host reference inside an opaque value or resource, guest values
 * without a host form travel in a `GuestValueObject`, and each is unwrapped on its way back.
 * Functions cross as `GuestCallback` in one direction and through `hostFunctionValue` in the
 * other, converting arguments and answer at each call. `RunLink` counts its open holds, so that
 * closing it waits for them.
 */
#include "bridge/java_value_adapter.hpp"

#include "bridge/guest_throwable.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "bridge/binding_failures.hpp"
#include "bridge/callbacks.hpp"
#include "bridge/guest_throwable.hpp"
#include "bridge/host_types.hpp"
#include "bridge/java_application_state.hpp"
#include "bridge/jvm_jar_binding_runtime.hpp"
#include "execution/execution_state.hpp"
#include "jvm/boxes.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_class.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/host_function.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/code_point_value.hpp"
#include "truffle/values/reference_tracer.hpp"
#include "truffle/values/scoped_resource.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::bridge {

using truffle::RuntimeValues::Value;
using truffle::RuntimeValues::ValueKind;
namespace RV = truffle::RuntimeValues;

// ---- run link

RunLink::Hold::Hold(const RunLink& link) : link_(link) {
    // The flag is read and the count raised under one lock, so a hold is either counted before
    // `close` sets the flag, and waited for, or finds the link closed and stays uncounted.
    const std::lock_guard lock(link.mutex_);
    open_ = !link.closed_;
    if (open_) {
        ++link.active_;
    }
}

RunLink::Hold::~Hold() {
    // A hold that found the link closed did not raise the count; lowering it here could let
    // `close` return while another hold is still open.
    if (!open_) {
        return;
    }
    const std::lock_guard lock(link_.mutex_);
    if (--link_.active_ == 0) {
        link_.idle_.notify_all();
    }
}

// The flag is set before the wait, so no new hold is counted and the count can only fall. With two
// holds open it returns after the second one ends, with none at once. A thread must not call it
// while it has an open hold on this link, since the wait would not end.
void RunLink::close() noexcept {
    std::unique_lock lock(mutex_);
    closed_ = true;
    idle_.wait(lock, [this] { return active_ == 0; });
}

void RunLink::throwClosed() { throw base::StateError(std::string("Vesk execution is closed")); }

// ---- host forms of guest values

const jvm::Class& GuestValueObject::hostClass() const noexcept { return *jvm::library().object; }

// Equality is left to the host object's own `equals`, so two separate wrappers of equal host
// objects are equal too. A host object of an unrelated wrapper class is unequal, not an error.
bool HostReference::hostEquals(const RV::HostObject& other) const {
    const auto* reference = dynamic_cast<const HostReference*>(&other);
    return reference != nullptr && value_->equals(*reference->value_);
}

namespace {

// The state field of an application object of a generated class, else null.
// A host function object's state (its handler's) is a closure, which holds
// the function object only weakly: no cycle runs through it.
ApplicationStateField* stateFieldOf(const jvm::Ref& value) noexcept {
    // Casting a null pointer gives null, so an empty reference needs no test of its own. The field
    // belongs to the object, so the result may be used only while something keeps that object
    // alive.
    auto* application = dynamic_cast<JavaApplicationObject*>(value.get());
    return application != nullptr ? application->stateField() : nullptr;
}

}  // namespace

// A use count of 1 is this wrapper's own share, so a higher one means that another owner keeps the
// host object too. Objects without a state field answer false whatever their count, as the two
// methods below do nothing for them.
bool HostReference::heldByHost() const noexcept { return value_.use_count() > 1 && stateFieldOf(value_) != nullptr; }

void HostReference::traceGuestValues(RV::ReferenceTracer& tracer) const {
    if (const ApplicationStateField* field = stateFieldOf(value_)) {
        field->trace(tracer);
    }
}

// The cycle runs from the guest object over this wrapper to the host instance and through its
// state field back to the guest object. Emptying the field breaks it there; `value_` itself stays
// set.
void HostReference::clearGuestValues() noexcept {
    if (ApplicationStateField* field = stateFieldOf(value_)) {
        field->clear();
    }
}

// The cast is to a reference, so an object that is not closable throws `std::bad_cast` instead of
// being skipped. The functions below that make this wrapper are reached only after `closable` has
// accepted the object.
void ClosableHostReference::close() { dynamic_cast<jvm::AutoCloseable&>(*value()).close(); }

// ---- callbacks

GuestCallback::GuestCallback(RV::Ref<RV::ClosureValue> closure, RunLinkPtr run, core::CoreTypePtr functionType)
    : closure_(std::move(closure)), run_(std::move(run)), functionType_(std::move(functionType)) {}

// The closure's address stands for the function, so separate callbacks made from one closure
// report the same identity.
const void* GuestCallback::functionIdentity() const noexcept { return closure_.get(); }

// Enters the run through its link, converts each argument by the parameter type at its position,
// calls the closure and turns its answer into a host object. A standard exception raised inside
// the `try`, a failed conversion included, reaches the host caller as a
// `JarBindingCallbackException` that carries the original.
jvm::Ref GuestCallback::invoke(const std::vector<ResultPtr>& arguments) {
    return run_->enter([&](execution::ExecutionState& state) {
        return state.callbacks().invoke([&]() -> jvm::Ref {
            try {
                const auto& parameters = functionType_->as<core::CoreType::Function>().parameterTypes();
                // Checked before the loop, which indexes both lists by the same `i`. A function of
                // two parameters called with one argument fails with "JAR callback expected 2
                // arguments but received 1", and that failure is wrapped like the others.
                if (parameters.size() != arguments.size()) {
                    throw base::StateError("JAR callback expected " + std::to_string(parameters.size()) +
                                           " arguments but received " + std::to_string(arguments.size()));
                }
                std::vector<Value> values;
                values.reserve(arguments.size());
                for (std::size_t i = 0; i < arguments.size(); ++i) {
                    // A callback has no receiver, so the empty value is passed; an argument
                    // classified as a borrowed reference or as a resource close therefore fails
                    // with a state error.
                    values.push_back(JavaValueAdapter::jarBindingValue(parameters[i].get(), *arguments[i], state, Value()));
                }
                const Value answer = truffle::RuntimeInvocation::invoke(state, *closure_, values);
                // The answer is converted with the same link, so a closure returned to the host
                // can itself be called back.
                return JavaValueAdapter::jarArgument(answer, &state, run_);
            } catch (const JarBindingCallbackException&) {
                // Already wrapped, for instance by a nested callback; wrapping it again would bury
                // the original failure one level deeper.
                throw;
            } catch (const std::exception&) {
                throw JarBindingCallbackException(std::current_exception());
            }
        });
    });
}

namespace JavaValueAdapter {
namespace {

const jvm::Ref& hostObjectOf(const RV::HostObjectPtr& host) {
    if (const auto* reference = dynamic_cast<const HostReference*>(host.get())) {
        return reference->value();
    }
    throw base::StateError(std::string("JAR argument has no host object"));
}

// The run's program annotation runtime; a state failure `unavailable` without.
std::shared_ptr<const truffle::ProgramAnnotationRuntime> annotationsFor(const execution::ExecutionState* state,
                                                                        const char* unavailable) {
    auto annotations = state != nullptr ? HostTypes::annotationsOf(*state) : nullptr;
    if (annotations == nullptr) {
        throw base::StateError(std::string(unavailable));
    }
    return annotations;
}

// The builtin id of the expected type's constructor, or null; read from the
// type itself, which the caller holds (interning it would hash it per call).
const core::BuiltinTypeId* builtinOf(const core::CoreType* expected) {
    if (expected == nullptr || !expected->is<core::CoreType::Declared>()) {
        return nullptr;
    }
    const auto& constructor = expected->as<core::CoreType::Declared>().constructor();
    // The pointer aims into the constructor, so it must not outlive the type. A declared type that
    // is not builtin gives null, which sends `scalarValue` on to classify the value by the object
    // itself.
    return constructor->kind() == core::CoreTypeConstructor::Kind::Builtin
               ? &static_cast<const core::CoreTypeConstructor::Builtin&>(*constructor).id()
               : nullptr;
}

// `value` must not be null, because the failure message reads its class; `scalarValue` has
// returned for null before it calls this.
const jvm::Number& number(const jvm::Ref& value) {
    if (const auto* found = dynamic_cast<const jvm::Number*>(value.get())) {
        return *found;
    }
    throw jvm::castFailure(value->hostClass().binaryName(), "java.lang.Number");
}

// The type a returned host object is given: the expected one made non-null,
// or with candidates the one among them that the expected type accepts.
RV::RuntimeType concreteType(const core::CoreType* expected, std::span<const NominalPtr> candidates,
                             const execution::ExecutionState& state, const char* unavailable) {
    if (expected == nullptr) {
        throw base::StateError(std::string(unavailable));
    }
    // Without candidates the expected type alone decides and no annotation runtime is needed; with
    // them a missing one fails with `unavailable`. The type must be owned by a shared pointer, as
    // `shared_from_this` requires.
    if (candidates.empty()) {
        return RV::RuntimeType::of(nonNullable(expected->shared_from_this()));
    }
    return RV::RuntimeType::of(HostTypes::referenceType(*expected, candidates, *annotationsFor(&state, unavailable)));
}

template <JarBindingResult::Kind K>
Value opaque(const core::CoreType* expected, const JarBindingResult::ObjectReference<K>& reference,
             const execution::ExecutionState& state, const char* unavailable, RV::OpaqueOwner owner) {
    // `owner` is what the opaque value keeps alive besides its host object: null for an
    // independent result, the receiver for a borrowed one.
    return RV::OpaqueValue::make(concreteType(expected, reference.candidates(), state, unavailable),
                                 std::make_shared<HostReference>(reference.value()),
                                 base::utf8ToUtf16(reference.displayName()), nullptr, std::move(owner));
}

template <JarBindingResult::Kind K>
Value ownedResource(const core::CoreType* expected, const JarBindingResult::ObjectReference<K>& reference,
                    execution::ExecutionState& state) {
    // Worked out first because it can throw: a result whose type cannot be determined then leaves
    // nothing registered with the run's resources.
    const RV::RuntimeType type =
        concreteType(expected, reference.candidates(), state, "JAR resource result type is unavailable");
    auto host = std::make_shared<ClosableHostReference>(reference.value());
    // The registry and the guest value share one wrapper, so `host` is copied here and moved only
    // in the statement after.
    auto managed = state.resources().registerResource(reference.displayName(), host);
    return RV::OpaqueResource::make(type, std::make_shared<RV::ScopedResource>(std::move(managed), std::move(host)),
                                    base::utf8ToUtf16(reference.displayName()));
}

// A closable host object its receiver owns: the run's handle refuses to
// close it ("borrowed resource must be closed by its owner"). The value
// keeps its receiver and the host object alive; the handle only refers to them.
Value borrowedResource(const core::CoreType* expected, const JarBindingResult::BorrowedReference& reference,
                       execution::ExecutionState& state, const Value& receiver) {
    // Puts the receiver and the wrapper under one shared owner, so that keeping this block alive
    // keeps both.
    struct Lent {
        Value receiver;
        std::shared_ptr<ClosableHostReference> host;
    };
    const RV::RuntimeType type =
        concreteType(expected, reference.candidates(), state, "borrowed JAR result requires its owning receiver");
    auto lent = std::make_shared<const Lent>(Lent{receiver, std::make_shared<ClosableHostReference>(reference.value())});
    // `lent` is copied here and its `host` read once more below; it is moved only in the return,
    // where it becomes the owner of the guest value.
    auto managed = state.resources().borrow(reference.displayName(), lent->host, lent);
    auto resource = std::make_shared<RV::ScopedResource>(std::move(managed), lent->host);
    return RV::OpaqueResource::make(type, std::move(resource), base::utf8ToUtf16(reference.displayName()), nullptr,
                                    std::move(lent));
}

bool closable(const jvm::Ref& value) { return dynamic_cast<const jvm::AutoCloseable*>(value.get()) != nullptr; }

bool returnsVoid(const core::CoreType::Function& function) {
    const core::CoreType& result = *function.returnType();
    return result.is<core::CoreType::Special>() &&
           result.as<core::CoreType::Special>().specialKind() == core::CoreType::SpecialKind::VOID;
}

// A host result a host function object gave, as the guest value of `expected`.
// The function type is its declaration's, so the result is classified by the
// object as a host call's result of a type variable is: with the Vesk types
// binding its class as candidates, a box or text as a scalar.
Value functionResult(const core::CoreType& expected, const jvm::Ref& value, execution::ExecutionState& state) {
    // Null has to leave here, since the code below asks the object for its class. A builtin result
    // type converts as a scalar: with `std.core.Long` expected, an Integer box of 5 becomes the
    // Long 5.
    if (value == nullptr || builtinOf(&expected) != nullptr) {
        return scalarValue(&expected, value);
    }
    // When the context's runtime is of another kind, the result is built with no candidates, and
    // `concreteType` then falls back to the expected type made non-null.
    auto* runtime = dynamic_cast<JarBindingRuntime*>(state.context().jarBindingRuntime().get());
    const ResultPtr result = runtime != nullptr ? runtime->referenceResult(value)
                                                : std::make_shared<const JarBindingResult::Reference>(
                                                      value, value->hostClass().binaryName(), std::vector<NominalPtr>{});
    return jarBindingValue(&expected, *result, state, Value());
}

// The run's link for guest functions handed to host code from `state`: the
// registered run's, which lasts as long as the run, else none (the caller
// makes one for its call alone).
RunLinkPtr registeredRunLink(execution::ExecutionState& state) {
    auto* host = dynamic_cast<JvmJarBindingRuntime*>(state.context().jarBindingRuntime().get());
    return host != nullptr ? host->runLink(state) : nullptr;
}

// A host function object of the shape the expected function type has, as a
// Vesk function calling it (the run's lock lent out while it runs); the
// empty value for anything else. Guest arguments go as host call arguments,
// a guest function over the run's link as a host call's does.
Value hostFunctionValue(const core::CoreType* expected, const jvm::Ref& value) {
    if (expected == nullptr || !expected->is<core::CoreType::Function>() || value == nullptr) {
        return Value();
    }
    const auto& function = expected->as<core::CoreType::Function>();
    const std::optional<JavaFunctionShape> shape =
        JavaFunctionShapes::of(function.parameterTypes().size(), returnsVoid(function));
    // Either no shape exists for this parameter count, or the object does not implement the
    // shape's interface. The empty value tells `jarBindingValue` to go on and try a resource or an
    // opaque value.
    if (!shape || !interfaceOf(*shape)->isInstance(value.get())) {
        return Value();
    }
    const core::CoreTypePtr type = nonNullable(expected->shared_from_this());
    // The lambda captures the host object and the type by copy, so both live as long as the guest
    // function. It does not capture the execution state but looks up the current one at each call,
    // and fails when there is none.
    return truffle::hostFunction(
        value->hostClass().binaryName(), type,
        [shape = *shape, value, type](std::span<const Value> arguments) -> Value {
            execution::ExecutionState* state = truffle::RuntimeValueExecution::current();
            if (state == nullptr) {
                throw base::StateError(std::string("JAR host function execution is unavailable"));
            }
            // Only closures need a link back into the run, so a call without one skips the lookup
            // and the scope below.
            const bool functions = std::any_of(arguments.begin(), arguments.end(), [](const Value& argument) {
                return argument.kind() == ValueKind::Closure;
            });
            RunLinkPtr run = functions ? registeredRunLink(*state) : nullptr;
            // Declared outside the `if` so that it lasts to the end of the lambda, through the
            // host call and the conversion of the answer. `hosts` is declared later and so is
            // destroyed first, letting go of its callbacks while the scope still stands.
            std::optional<CallScopedLink> scoped;
            if (functions) {
                scoped.emplace(run, *state);
            }
            std::vector<jvm::Ref> hosts;
            hosts.reserve(arguments.size());
            for (const Value& argument : arguments) {
                hosts.push_back(jarArgument(argument, state, run));
            }
            jvm::Ref answer;
            try {
                // Only the host function itself runs inside `hostCall`, while the lock is lent
                // out; the arguments are converted before it and the answer after it.
                answer = state->callbacks().hostCall([&] { return JavaFunctionShapes::invoke(shape, value, hosts); });
            } catch (const truffle::VeskGuestException&) {
                throw;  // a Vesk failure already on its way
            } catch (const base::Failure&) {
                // The host function failed: Vesk code catches that as an exception.
                throw HostTypes::valueFactory(*state, "JAR host exception factory is unavailable")
                    .hostException(guestFailure(std::current_exception()), *state, nullptr);
            }
            const auto& signature = type->as<core::CoreType::Function>();
            // A shape without a result gives the empty value and `answer` is not looked at.
            return returnsNothing(shape) ? Value() : functionResult(*signature.returnType(), answer, *state);
        });
}

}  // namespace

// How much context is needed depends on the kind: scalars and strings need neither `state` nor
// `run`, a class or an enum fails without `state`, and a closure fails without `run`. Empty and
// null both become the host null, so they can no longer be told apart: `scalarValue` reads it back
// as the guest null.
jvm::Ref jarArgument(const Value& value, const execution::ExecutionState* state, const RunLinkPtr& run) {
    switch (value.kind()) {
        case ValueKind::Empty:
        case ValueKind::Null: return nullptr;
        case ValueKind::Boolean: return jvm::Boolean::of(value.asBoolean());
        case ValueKind::Integer: return jvm::integerOf(value.asInteger());
        case ValueKind::Long: return jvm::Long::of(value.asLong());
        case ValueKind::Float: return jvm::Float::of(value.asFloat());
        case ValueKind::Double: return jvm::Double::of(value.asDouble());
        // A code point travels as an Integer box, since a host char cannot hold those above
        // U+FFFF. U+0041 becomes 65, and it comes back as a code point only where
        // `std.core.CodePoint` is expected; with no expected type it comes back as the integer 65.
        case ValueKind::CodePoint: return jvm::integerOf(value.asCodePoint());
        case ValueKind::String: return std::make_shared<jvm::String>(value.as<RV::StringValue>().text());
        case ValueKind::Closure: {
            if (run == nullptr) {
                throw base::StateError(std::string("JAR callback execution is unavailable"));
            }
            auto& closure = const_cast<RV::ClosureValue&>(value.as<RV::ClosureValue>());  // immutable: shared on copy
            // The closure is present, so nullability is dropped from its type. The test below is
            // what `GuestCallback::invoke` relies on when it reads the parameter types without
            // checking the kind again.
            core::CoreTypePtr type = nonNullable(closure.functionType().shared());
            if (!type->is<core::CoreType::Function>()) {
                throw base::StateError(std::string("JAR callback value has no function type"));
            }
            return std::make_shared<GuestCallback>(RV::Ref<RV::ClosureValue>(&closure), run, std::move(type));
        }
        case ValueKind::Opaque: return hostObjectOf(value.as<RV::OpaqueValue>().value());
        case ValueKind::OpaqueResource: return hostObjectOf(value.as<RV::OpaqueResource>().hostValue());
        case ValueKind::Object: {
            const RV::ObjectValue& object = value.as<RV::ObjectValue>();
            // An object backed by a host instance is handed over as that instance, so the host
            // sees its own object and not a wrapper. On the way back `mappedGuest` finds the guest
            // object through the instance's state.
            if (const auto* instance = dynamic_cast<const HostReference*>(object.host().get())) {
                return instance->value();
            }
            // A guest exception travels as a host throwable that host code can throw back.
            const auto* factory =
                state != nullptr ? dynamic_cast<const truffle::GuestValueFactory*>(&state->values()) : nullptr;
            // No text means that the object is not an exception, or that there is no factory to
            // ask; it then travels as a carried guest value.
            if (auto text = factory != nullptr ? factory->exceptionText(value) : std::nullopt) {
                return std::make_shared<GuestThrowable>(value, std::move(*text));
            }
            return std::make_shared<GuestValueObject>(value);
        }
        case ValueKind::Class:
            return hostRef(HostTypes::classArgument(value.as<RV::ClassValue>(),
                                                    *annotationsFor(state, "JAR class argument type is unavailable")));
        case ValueKind::Enum: {
            // `annotationsFor` throws when `state` is null, so the dereference of `state` below is
            // reached only with a run.
            auto argument = HostTypes::enumArgument(value.as<RV::EnumValue>(),
                                                    *annotationsFor(state, "JAR enum argument execution is unavailable"));
            // With the host runtime, an enum it does not bind has no host constant (there are no generated
            // application enum classes): it travels as the guest value itself, as containers do, and comes
            // back as itself. Other runtimes get the reference, and their catalog names the enum if it fails.
            auto* host = dynamic_cast<JvmJarBindingRuntime*>(state->context().jarBindingRuntime().get());
            if (host != nullptr && !host->bindsEnum(*argument->type())) {
                return std::make_shared<GuestValueObject>(value);
            }
            return hostRef(std::move(argument));
        }
        // These kinds are not converted into host collections: the host receives an object that
        // carries the guest value, and `mappedGuest` or `plainGuest` takes it out again.
        case ValueKind::Array:
        case ValueKind::List:
        case ValueKind::Map:
        case ValueKind::Set:
        case ValueKind::Stack:
        case ValueKind::Queue:
        case ValueKind::Deque:
        case ValueKind::Pair:
        case ValueKind::Builder:
        case ValueKind::Range:
        case ValueKind::NativeIterator:
        case ValueKind::Field:
        case ValueKind::FieldContext: return std::make_shared<GuestValueObject>(value);
    }
    // The switch has no default, so a kind without a case ends in this failure.
    throw base::StateError(std::string("unknown guest value kind"));
}

// A host char or int as a guest code point: a lone surrogate or a number
// outside the Unicode range is no code point, and a binding failure.
Value codePoint(std::int32_t value) {
    // 0x1F600 passes, while the char 0xD83D, half of a surrogate pair, fails with 55357 in the
    // message. The check has to come first, as the value is then built by a call that takes it as
    // already checked.
    if (!RV::CodePointValue::isValid(value)) {
        throw bindingFailure("JAR code point result is out of range: " + std::to_string(value));
    }
    return Value::ofCheckedCodePoint(value);
}

// Finds the guest value behind a host object that carries or stands for one. An object that does
// neither gives the empty value, which `jarBindingValue` takes as the sign to treat it as a plain
// host object.
Value mappedGuest(const jvm::Ref& value) {
    if (const auto* carried = dynamic_cast<const GuestValueObject*>(value.get())) {
        return carried->value();
    }
    if (const auto* thrown = dynamic_cast<const GuestThrowable*>(value.get())) {
        return thrown->exception();
    }
    // Gives back the original closure, so a guest function that went through host code does not
    // return as a host function wrapped around a callback.
    if (const auto* callback = dynamic_cast<const GuestCallback*>(value.get())) {
        return callback->closure();
    }
    return JavaApplicationState::stateOf(value);
}

Value plainGuest(const jvm::Ref& value) {
    if (value == nullptr) {
        return Value::null();
    }
    const jvm::Object* object = value.get();
    // The common results, Boolean and Integer boxes, are known by their class: no type tests.
    const jvm::Library& library = jvm::library();
    // Comparing the address of the class settles the C++ type, which is what allows the
    // `static_cast`. Objects that match neither class fall through to the slower casts.
    if (&object->hostClass() == library.boolean.get()) {
        return Value::ofBoolean(static_cast<const jvm::Boolean&>(*object).value());
    }
    if (&object->hostClass() == library.integer.get()) {
        return Value::ofInteger(static_cast<const jvm::Integer&>(*object).value());
    }
    if (const auto* carried = dynamic_cast<const GuestValueObject*>(object)) {
        return carried->value();
    }
    if (const auto* thrown = dynamic_cast<const GuestThrowable*>(object)) {
        return thrown->exception();
    }
    if (const auto* text = dynamic_cast<const jvm::String*>(object)) {
        return RV::string(text->units());
    }
    if (const auto* flag = dynamic_cast<const jvm::Boolean*>(object)) {
        return Value::ofBoolean(flag->value());
    }
    if (const auto* unit = dynamic_cast<const jvm::Character*>(object)) {
        return codePoint(unit->value());
    }
    if (const auto* box = dynamic_cast<const jvm::Long*>(object)) {
        return Value::ofLong(box->value());
    }
    if (const auto* box = dynamic_cast<const jvm::Float*>(object)) {
        return Value::ofFloat(box->value());
    }
    if (const auto* box = dynamic_cast<const jvm::Double*>(object)) {
        return Value::ofDouble(box->value());
    }
    // Has to stay after the Long, Float and Double tests, because those boxes are numbers as well
    // and `intValue` would cut them down: the Long 5000000000 would come out as the Integer
    // 705032704.
    if (const auto* box = dynamic_cast<const jvm::Number*>(object)) {
        return Value::ofInteger(box->intValue());  // Integer, Short, Byte
    }
    // Host objects without a plain guest form end here; `jarBindingValue` handles those through
    // its reference kinds, where they can become opaque values.
    throw jvm::castFailure(object->hostClass().binaryName(), "a guest value");
}

// Lets the expected type choose the guest kind where it names a numeric builtin or a code point,
// and the object's own class otherwise. An Integer box of 7 becomes the Double 7.0 when
// `std.core.Double` is expected and the Integer 7 when no type is given.
Value scalarValue(const core::CoreType* expected, const jvm::Ref& value) {
    if (value == nullptr) {
        return Value::null();
    }
    const core::BuiltinTypeId* builtin = builtinOf(expected);
    if (builtin == nullptr) {
        return plainGuest(value);
    }
    const std::string& id = builtin->value();
    // The numeric branches accept any host number and convert it; a string or a Boolean box fails
    // in `number` with a class-cast failure.
    if (id == "std.core.Integer") {
        return Value::ofInteger(number(value).intValue());
    }
    if (id == "std.core.Long") {
        return Value::ofLong(number(value).longValue());
    }
    if (id == "std.core.Float") {
        return Value::ofFloat(number(value).floatValue());
    }
    if (id == "std.core.Double") {
        return Value::ofDouble(number(value).doubleValue());
    }
    if (id == "std.core.CodePoint") {
        // A Character box is not a host number, so it is tested before `number` is tried; the char
        // 'A' and an Integer box of 65 both become U+0041.
        if (const auto* unit = dynamic_cast<const jvm::Character*>(value.get())) {
            return codePoint(unit->value());
        }
        return codePoint(number(value).intValue());
    }
    return plainGuest(value);  // Any and the other builtins: characters become code points, small boxes integers
}

// The result's kind picks the conversion. `receiver` is the guest value the member was called on;
// only borrowed references, resource closes and aliases look at it, so other callers may pass the
// empty value.
Value jarBindingValue(const core::CoreType* expected, const JarBindingResult& result, execution::ExecutionState& state,
                      const Value& receiver) {
    using Kind = JarBindingResult::Kind;
    switch (result.kind()) {
        case Kind::SCALAR: return scalarValue(expected, result.as<JarBindingResult::Scalar>().value());
        case Kind::NULL_: return Value::null();
        // The empty value says that there is no result at all, which differs from the guest null
        // of the case above.
        case Kind::VOID: return Value();
        case Kind::CLASS_REFERENCE: {
            constexpr const char* unavailable = "JAR class result type is unavailable";
            const auto annotations = annotationsFor(&state, unavailable);
            if (expected == nullptr) {
                throw base::StateError(std::string(unavailable));
            }
            return HostTypes::classValue(*expected, result.as<JarBindingResult::ClassReference>().candidates(),
                                         annotations);
        }
        case Kind::ENUM_REFERENCE: {
            constexpr const char* unavailable = "JAR enum result type is unavailable";
            const auto annotations = annotationsFor(&state, unavailable);
            if (expected == nullptr) {
                throw base::StateError(std::string(unavailable));
            }
            const JarBindingEnumValue& constant = *result.as<JarBindingResult::EnumReference>().value();
            // The constant's own type is the single candidate, so the expected type only has to
            // accept it.
            const core::CoreTypePtr concrete = HostTypes::referenceType(*expected, {&constant.type(), 1}, *annotations);
            return HostTypes::valueFactory(state, unavailable).enumValue(*concrete, constant.variant(), {}, state);
        }
        case Kind::REFERENCE: {
            const auto& reference = result.as<JarBindingResult::Reference>();
            // The order of these tests matters. An application object may also be closable; were
            // `closable` asked first, it would become a resource of the run and not the guest
            // object it stands for.
            if (Value mapped = mappedGuest(reference.value()); !mapped.isEmpty()) {
                return mapped;
            }
            // Also ahead of `closable`, so an object that is both a fitting host function and
            // closable becomes a function.
            if (Value function = hostFunctionValue(expected, reference.value()); !function.isEmpty()) {
                return function;
            }
            if (closable(reference.value())) {
                return ownedResource(expected, reference, state);
            }
            return opaque(expected, reference, state, "JAR reference result type is unavailable", nullptr);
        }
        case Kind::RESOURCE_REFERENCE: {
            const auto& reference = result.as<JarBindingResult::ResourceReference>();
            // The classification alone does not prove that the object can be closed. One that
            // cannot becomes a plain opaque value, since registering it would hand the run a
            // wrapper whose `close` throws.
            if (!closable(reference.value())) {
                return opaque(expected, reference, state, "JAR resource result type is unavailable", nullptr);
            }
            return ownedResource(expected, reference, state);
        }
        case Kind::BORROWED_REFERENCE: {
            const auto& reference = result.as<JarBindingResult::BorrowedReference>();
            // The receiver owns the host object and has to be kept alive with the result, so a
            // missing or non-heap receiver fails even when the object is not closable.
            if (receiver.isEmpty() || !receiver.isHeap()) {
                throw base::StateError(std::string("borrowed JAR result requires its owning receiver"));
            }
            if (closable(reference.value())) {
                return borrowedResource(expected, reference, state, receiver);
            }
            // The copy of the receiver in the shared owner keeps it alive for as long as the
            // opaque value exists.
            return opaque(expected, reference, state, "borrowed JAR result requires its owning receiver",
                          RV::OpaqueOwner(std::make_shared<Value>(receiver)));
        }
        case Kind::RECEIVER_ALIAS:
            // The wrapped result is converted by its own kind with the same expected type and
            // receiver.
            return jarBindingValue(expected, *result.as<JarBindingResult::ReceiverAlias>().value(), state, receiver);
        case Kind::RESOURCE_CLOSED: {
            // Any receiver other than an opaque resource backed by a `ScopedResource` leaves the
            // handle null and fails below.
            const auto* handle = receiver.kind() == ValueKind::OpaqueResource
                                     ? dynamic_cast<const RV::ScopedResource*>(
                                           receiver.as<RV::OpaqueResource>().resource().get())
                                     : nullptr;
            if (handle == nullptr) {
                throw base::StateError(std::string("JAR resource close receiver is unavailable"));
            }
            // Tells the handle that the close happened outside it, in the host member; nothing
            // here calls `close` on the object.
            handle->handle().closedExternally();
            return Value();
        }
    }
    throw base::StateError(std::string("unknown JAR binding result kind"));
}

// Changes the outermost nullability only: type arguments, parameter types and the return type keep
// theirs, so a nullable list of nullable strings becomes a non-null list of nullable strings. A
// null `type` is rejected by `requirePresent`.
core::CoreTypePtr nonNullable(const core::CoreTypePtr& type) {
    const core::CoreType& present = *base::requirePresent(type, "type");
    switch (present.kind()) {
        case core::CoreType::Kind::Declared: {
            const auto& declared = present.as<core::CoreType::Declared>();
            return core::CoreType::Declared::make(declared.constructor(), declared.arguments(), declared.category(),
                                                  core::CoreNullability::NON_NULL);
        }
        case core::CoreType::Kind::Function: {
            const auto& function = present.as<core::CoreType::Function>();
            return core::CoreType::Function::make(function.returnType(), function.parameterTypes(),
                                                  core::CoreNullability::NON_NULL);
        }
        case core::CoreType::Kind::Parameter:
            return core::CoreType::Parameter::make(present.as<core::CoreType::Parameter>().index(),
                                                   core::CoreNullability::NON_NULL);
        // These kinds are handed back as the same object, unchanged.
        case core::CoreType::Kind::Reference:
        case core::CoreType::Kind::Special: return type;
    }
    return type;
}

}  // namespace JavaValueAdapter

}  // namespace vesk::bridge
