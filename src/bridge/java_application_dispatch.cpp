/*
 * Carries calls and values across the border between host code and one run of guest code. Host
 * callers come in through allocate, construct and invoke, which enter the run, resolve a
 * definition id against the program and attach or call the guest object; invokeHost goes the other
 * way and turns host failures into guest exceptions. An application object exists twice, as a
 * guest object and as a host instance, linked by attach. Their fields are copied, not shared:
 * toJava copies guest fields to the host instance, and fromJava copies host fields back.
 */
#include "bridge/java_application_dispatch.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/failure.hpp"
#include "bridge/binding_types.hpp"
#include "bridge/callbacks.hpp"
#include "bridge/guest_throwable.hpp"
#include "bridge/host_types.hpp"
#include "core/core_types.hpp"
#include "core/definition.hpp"
#include "core/definition_id.hpp"
#include "execution/execution_state.hpp"
#include "jvm/class_space.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/proxy.hpp"
#include "truffle/nodes/construction_arguments.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::bridge {
namespace {

namespace RV = truffle::RuntimeValues;
using RV::Value;
using RV::ValueKind;

// The state of an application object as its Vesk object, or null.
RV::ObjectValue* vesk(const Value& state) {
    // The pointer is borrowed from the value and holds no reference of its own, so the Value must
    // stay alive while it is used.
    return state.kind() == ValueKind::Object ? &state.as<RV::ObjectValue>() : nullptr;
}

// The host instance a Vesk object is attached to, when it is an application object.
JavaApplicationObject* hostInstance(const RV::ObjectValue& object) {
    const auto* reference = dynamic_cast<const HostReference*>(object.host().get());
    return reference != nullptr ? dynamic_cast<JavaApplicationObject*>(reference->value().get()) : nullptr;
}

bool voidType(const core::CoreType& type);

bool returnsNothing(const core::CoreType::Function& type) { return voidType(*type.returnType()); }

// The slot of a closure's adapter cache for one shape: the host function
// object while host code holds it. The object's state holds the closure, so
// the closure must not hold the object strongly.
struct FunctionObjectSlot {
    // Held across both the lookup and the making, so that threads converting one closure at the
    // same time end up with one object.
    std::mutex mutex;
    std::weak_ptr<jvm::Proxy> object;
};

// The conversions of one run, from any thread that entered it.
class Conversions {
public:
    // The state is kept by reference: use a Conversions only within the run entry that supplied
    // it, and build a new one in each entry.
    Conversions(const execution::ExecutionState& state, RunLinkPtr run) : state_(state), run_(std::move(run)) {}

    // A guest value as its host form.
    [[nodiscard]] jvm::Ref hostForm(const Value& value) const {
        if (value.kind() == ValueKind::Closure) {
            return functionObject(const_cast<RV::ClosureValue&>(value.as<RV::ClosureValue>()));
        }
        return JavaValueAdapter::jarArgument(value, &state_, run_);
    }

    // A host value as a guest value of `expected`.
    [[nodiscard]] Value guestForm(const core::CoreType& expected, const jvm::Ref& value) const {
        // Host null becomes guest null only where the type allows it; null for a non-nullable
        // parameter fails before the guest body runs.
        if (value == nullptr) {
            if (!expected.isNullable()) {
                throw base::ArgumentError(std::string("Java application value is unexpectedly null"));
            }
            return Value::null();
        }
        // Tried first, and without consulting the expected type: a host object that stands for a
        // guest value comes back as that value. The expected type steers only the scalar
        // conversion.
        if (Value mapped = JavaValueAdapter::mappedGuest(value); !mapped.isEmpty()) {
            return mapped;
        }
        return JavaValueAdapter::scalarValue(&expected, value);
    }

private:
    // The closure's host function object for its shape: made once and kept
    // while host code holds it.
    [[nodiscard]] jvm::Ref functionObject(RV::ClosureValue& closure) const {
        const core::CoreTypePtr type = closure.functionType().shared();
        if (!type->is<core::CoreType::Function>()) {
            throw base::ArgumentError(std::string("Java function arity is unsupported"));
        }
        const auto& function = type->as<core::CoreType::Function>();
        // The shape depends on the number of parameters and on whether there is a result, not on
        // the parameter types: two parameters and a void return ask for (2, true). An unsupported
        // combination fails like a type that is no function.
        const auto shape = JavaFunctionShapes::of(function.parameterTypes().size(), returnsNothing(function));
        if (!shape) {
            throw base::ArgumentError(std::string("Java function arity is unsupported"));
        }
        // The cast is unchecked, so nothing but a FunctionObjectSlot may be cached on a closure
        // under a shape's face type.
        const auto slot = std::static_pointer_cast<FunctionObjectSlot>(closure.adapters().get(
            faceType(*shape), [](const std::type_info&) { return std::make_shared<FunctionObjectSlot>(); }));
        const std::lock_guard hold(slot->mutex);
        if (auto existing = slot->object.lock()) {
            return existing;
        }
        RV::Ref<RV::ClosureValue> kept(&closure);
        auto made = JavaFunctionShapes::adapt(
            *shape, Value(kept),
            [run = run_, kept, type, nothing = returnsNothing(function)](std::span<const jvm::Ref> args) -> jvm::Ref {
                // A host call may arrive after the converting call has ended, so the callback uses
                // only what it captured: it enters the run afresh and converts with the state it
                // is given there, not with state_.
                return run->enter([&](execution::ExecutionState& state) {
                    return state.callbacks().invoke([&]() -> jvm::Ref {
                        const Conversions conversions(state, run);
                        const auto& parameters = type->as<core::CoreType::Function>().parameterTypes();
                        if (parameters.size() != args.size()) {
                            throw base::ArgumentError(std::string("Java function argument count does not match"));
                        }
                        std::vector<Value> values;
                        values.reserve(args.size());
                        for (std::size_t i = 0; i < args.size(); ++i) {
                            values.push_back(conversions.guestForm(*parameters[i], args[i]));
                        }
                        const Value answer = truffle::RuntimeInvocation::invoke(state, *kept, values);
                        return nothing ? nullptr : conversions.hostForm(answer);
                    });
                });
            });
        slot->object = made;
        return made;
    }

    const execution::ExecutionState& state_;
    RunLinkPtr run_;
};

// Whether a host field already holds the value (host equality).
bool holds(const std::optional<jvm::Ref>& current, const jvm::Ref& value) {
    if (!current) {
        return false;
    }
    // Null is compared by pointer because equals needs an object on both sides: null and null
    // match, null and an object do not. Two distinct objects that are equal also match, which
    // spares the callers a host write.
    if (*current == nullptr || value == nullptr) {
        return *current == value;
    }
    return (*current)->equals(*value);
}

const JavaApplicationObject& face(const jvm::Ref& self) {
    const auto* application = dynamic_cast<const JavaApplicationObject*>(self.get());
    if (application == nullptr) {
        throw base::StateError(std::string("Generated Java application object has no runtime state"));
    }
    return *application;
}

bool voidType(const core::CoreType& type) {
    return type.is<core::CoreType::Special>() &&
           type.as<core::CoreType::Special>().specialKind() == core::CoreType::SpecialKind::VOID;
}

}  // namespace

// Shared frame of allocate, construct and invoke: enter the run, go through its callbacks, make
// loader_ the context class space, open the execution scope, then call the work. The two scopes
// are locals, so they end in reverse order whether the work returns or throws. decltype(auto)
// hands the result on with its type unchanged.
template <typename Work>
decltype(auto) JavaApplicationDispatch::dispatch(Work&& work) {
    return run_->enter([&](execution::ExecutionState& state) -> decltype(auto) {
        return state.callbacks().invoke([&]() -> decltype(auto) {
            const jvm::ContextClassSpace::Scope context(loader_);
            const truffle::RuntimeValueExecution::Scope execution(state);
            return std::forward<Work>(work)(state);
        });
    });
}

const truffle::RuntimeProgram::Callable& JavaApplicationDispatch::callable(const core::DefinitionId& id) const {
    const truffle::RuntimeProgram::Callable* found = program_.tables != nullptr ? program_.tables->callable(id) : nullptr;
    if (found == nullptr) {
        throw base::ArgumentError(std::string("Java application target is not callable"));
    }
    return *found;
}

truffle::CallTargetPtr JavaApplicationDispatch::target(const core::DefinitionId& id) const {
    truffle::CallTargetPtr found = program_.targets != nullptr ? program_.targets->find(id) : nullptr;
    if (found == nullptr) {
        throw base::StateError(std::string("Vesk application callable is absent"));
    }
    return found;
}

JavaApplicationDispatch::HostSignature JavaApplicationDispatch::hostSignature(const core::DefinitionId& id) const {
    if (program_.tables == nullptr) {
        throw base::ArgumentError(std::string("Java host target is not an instance method"));
    }
    // A method's type parameters are the ones its receiver type fixes, then its own: the call gives its own.
    if (const core::CoreDefinitionPtr declared = program_.tables->structure(id);
        declared != nullptr && declared->kind() == core::CoreDefinition::Kind::MethodSignature) {
        // Here all parts come from the definition, without asking for a callable. With three
        // listed type parameters of which the receiver type fixes one, ownTypeParameters is 3 - 1
        // = 2.
        const auto& method = declared->as<core::CoreDefinition::MethodSignature>();
        return {.receiverType = method.receiverType(),
                .parameters = method.parameterTypes(),
                .ownTypeParameters = static_cast<std::int64_t>(method.typeParameters().size()) -
                                     core::CoreDefinition::receiverParameterCount(method.receiverType()),
                .returnType = method.returnType()};
    }
    const truffle::RuntimeProgram::Callable* found = program_.tables->callable(id);
    if (found == nullptr || !found->receiverType()) {
        throw base::ArgumentError(std::string("Java host target is not an instance method"));
    }
    // The host argument list built by invokeHost has places only for the receiver and the
    // parameters, so captured values could not be passed.
    if (found->captureCount() != 0) {
        throw base::ArgumentError(std::string("Java host methods cannot capture locals"));
    }
    return {.receiverType = *found->receiverType(),
            .parameters = found->parameterTypes(),
            .ownTypeParameters = std::int64_t{found->typeParameterCount()} - found->receiverTypeParameterCount(),
            .returnType = found->returnType()};
}

// Checks that the actual type can be viewed as the type that declares the method. The declared
// receiver type is made absolute relative to the id, its head constructor must be a user type with
// an external definition, and the relations are then asked for a view of the actual type as that
// definition.
void JavaApplicationDispatch::requireOwner(const core::DefinitionId& id, const core::CoreTypePtr& receiverType,
                                           const core::CoreTypePtr& actual) const {
    const core::CoreTypePtr declared =
        program_.relations != nullptr ? core::CoreTypes::absolute(receiverType, id, *program_.relations) : nullptr;
    const auto* head = declared != nullptr && declared->is<core::CoreType::Declared>()
                           ? declared->as<core::CoreType::Declared>().constructor().get()
                           : nullptr;
    if (head == nullptr || head->kind() != core::CoreTypeConstructor::Kind::User) {
        throw base::StateError("Java application receiver type is not a declared type: " + id.toString());
    }
    const core::CoreDefinitionLink& owner = *static_cast<const core::CoreTypeConstructor::User&>(*head).definition();
    if (owner.kind() != core::CoreDefinitionLink::Kind::External) {
        throw base::StateError("Java application receiver type is not absolute: " + id.toString());
    }
    // The relations are known to be present here: without them the declared type is null and the
    // head test above has thrown.
    if (program_.relations->view(actual, static_cast<const core::DefinitionReference::External&>(owner).definition()) ==
        nullptr) {
        throw base::ArgumentError(std::string("Java receiver does not implement the method owner"));
    }
}

void JavaApplicationDispatch::attach(const jvm::Ref& self, const Value& object) {
    // Runs first so that a reference that is no application object is refused before anything is
    // changed.
    static_cast<void>(face(self));
    JavaApplicationState::set(self.get(), object);
    auto& vesk = object.as<RV::ObjectValue>();
    // An object that already has a host keeps it, and its dispatch flag is left alone.
    if (vesk.host() == nullptr) {
        vesk.attachHost(std::make_shared<HostReference>(self));
        vesk.setHostDispatch(hostDispatchRequired(vesk, *self));
    }
}

std::optional<std::string> JavaApplicationDispatch::generatedName(const RV::ObjectValue& object) const {
    // Any other kind of definition yields no name, which callers read as having no generated host
    // class.
    const core::CoreDefinitionPtr definition =
        program_.tables != nullptr ? program_.tables->structure(object.creationInfo()->definition()) : nullptr;
    if (definition == nullptr || definition->kind() != core::CoreDefinition::Kind::Aggregate) {
        return std::nullopt;
    }
    const core::CoreNominalTypeKey& nominal = definition->as<core::CoreDefinition::Aggregate>().nominalType();
    return JavaApplicationTypeName::binaryName(nominal.packageName(), nominal.name());
}

std::shared_ptr<const jvm::Class> JavaApplicationDispatch::generatedClass(const std::string& name,
                                                                          const char* absent) const {
    try {
        return loader_->load(name);
    } catch (const jvm::ClassNotFoundError&) {
        throw base::StateError(std::string(absent), std::current_exception());
    }
}

jvm::Ref JavaApplicationDispatch::materialize(const Value& object, const std::string& name) {
    const std::shared_ptr<const jvm::Class> generated =
        generatedClass(name, "Vesk application result cannot be materialized");
    if (generated->instantiator() == nullptr) {
        throw base::StateError(std::string("Vesk application result cannot be materialized"));
    }
    jvm::Ref instance = generated->instantiator()(generated);
    // Links the instance to the object but copies no fields; toJava does that next.
    attach(instance, object);
    return instance;
}

bool JavaApplicationDispatch::hostDispatchRequired(const RV::ObjectValue& object, const jvm::Object& self) const {
    const std::optional<std::string> name = generatedName(object);
    if (!name) {
        return false;
    }
    // An instance of a host class extending the generated one: its overrides must take effect.
    return &self.hostClass() != generatedClass(*name, "Vesk application host type is absent").get();
}

void JavaApplicationDispatch::allocate(const std::string& key, const jvm::Ref& self) {
    dispatch([&](execution::ExecutionState&) {
        const core::DefinitionId id = core::DefinitionId::parse(key);
        const core::CoreDefinitionPtr definition = program_.tables != nullptr ? program_.tables->structure(id) : nullptr;
        if (definition == nullptr || definition->kind() != core::CoreDefinition::Kind::Aggregate ||
            program_.values == nullptr) {
            throw base::ArgumentError(std::string("Java application allocation is not an aggregate"));
        }
        // The aggregate is looked up twice: by id in the tables to learn its nominal key, then by
        // module name, version, package and name among the run's values to get the type to
        // allocate.
        const core::CoreNominalTypeKey& nominal = definition->as<core::CoreDefinition::Aggregate>().nominalType();
        const auto& plan = program_.values->requireAggregate(truffle::GuestValueFactory::Key{
            nominal.module().name(), nominal.module().version(), nominal.packageName(), nominal.name()});
        // No constructor runs and no fields are copied here; invoke reads the host fields when the
        // instance is used as a receiver.
        attach(self, program_.values->allocate(*plan.type));
    });
}

void JavaApplicationDispatch::construct(const std::string& key, std::span<const jvm::Ref> arguments,
                                        const jvm::Ref& self) {
    dispatch([&](execution::ExecutionState& state) {
        const core::DefinitionId id = core::DefinitionId::parse(key);
        const truffle::RuntimeProgram::Callable& constructor = callable(id);
        const truffle::CallTargetPtr body = target(id);
        const auto* root = dynamic_cast<const truffle::FunctionRootNode*>(body.get());
        if (!constructor.receiverType() || root == nullptr || !root->constructor()) {
            throw base::ArgumentError(std::string("Java application constructor is not a method"));
        }
        // A host caller may leave out trailing arguments where the constructor accepts that. With
        // three parameters and two arguments, positions becomes 0, 1 while the construction is
        // told of three parameters, so the third counts as not supplied.
        const auto supplied = static_cast<std::int32_t>(arguments.size());
        if (!root->constructor()->acceptsProvidedPrefix(supplied)) {
            throw base::ArgumentError(std::string("Java application argument count does not match"));
        }
        if (constructor.captureCount() != 0 || constructor.typeParameterCount() != 0) {
            throw base::ArgumentError(std::string("generic or captured Java application callables are not supported"));
        }
        if (constructor.receiverTypeParameterCount() != 0) {
            throw base::ArgumentError(std::string("Java constructors require concrete receiver types"));
        }
        if (program_.values == nullptr) {
            throw base::StateError(std::string("Vesk application callable is absent"));
        }
        const Conversions conversions(state, run_);
        std::vector<Value> values;
        std::vector<std::int32_t> positions;
        for (std::int32_t i = 0; i < supplied; ++i) {
            const auto index = static_cast<std::size_t>(i);
            values.push_back(conversions.guestForm(*constructor.parameters()[index].type(), arguments[index]));
            positions.push_back(i);
        }
        // Allocated only after the checks and conversions above, so a bad argument leaves no
        // half-made object.
        const Value object = program_.values->allocate(**constructor.receiverType());
        const auto construction = truffle::ConstructionArguments::supplied(
            static_cast<std::int32_t>(constructor.parameters().size()), positions, values, {});
        // The frame holds the receiver alone; the arguments travel in the construction record. The
        // call's result is dropped because the object is already at hand.
        static_cast<void>(body->call(truffle::CallArguments{&state, {&object, 1}, &construction, nullptr}));
        // Follows the body, so a constructor that throws leaves self without state from this call.
        // The field copy comes last because it copies what the body has set, and its cast holds
        // because attach has accepted self.
        attach(self, object);
        synchronizeToHost(object.as<RV::ObjectValue>(), dynamic_cast<JavaApplicationObject&>(*self));
    });
}

jvm::Ref JavaApplicationDispatch::invoke(const std::string& key, const jvm::Ref& receiver,
                                         std::span<const jvm::Ref> arguments) {
    return dispatch([&](execution::ExecutionState& state) -> jvm::Ref {
        const core::DefinitionId id = core::DefinitionId::parse(key);
        const truffle::RuntimeProgram::Callable& declaration = callable(id);
        // Unlike in construct, the count must match exactly; the indexing below relies on it.
        if (declaration.parameters().size() != arguments.size()) {
            throw base::ArgumentError(std::string("Java application argument count does not match"));
        }
        if (declaration.captureCount() != 0 || declaration.typeParameterCount() != 0 ||
            (declaration.receiverType() && declaration.receiverTypeParameterCount() != 0)) {
            throw base::ArgumentError(std::string("generic or captured Java application callables are not supported"));
        }
        const Conversions conversions(state, run_);
        std::vector<Value> frame;
        frame.reserve(arguments.size() + 1);
        // The receiver takes frame slot 0 and argument i follows at i + 1; without a receiver,
        // argument i sits at i.
        if (declaration.receiverType()) {
            Value owner = JavaApplicationState::stateOf(receiver);
            if (vesk(owner) == nullptr) {
                throw base::StateError(std::string("Java application receiver has no Vesk object"));
            }
            requireOwner(id, *declaration.receiverType(), vesk(owner)->type().shared());
            // Host code may have changed the instance's fields since the last crossing, so they
            // are copied in before the body can read them.
            refresh(receiver, *vesk(owner));
            frame.push_back(std::move(owner));
        }
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            frame.push_back(conversions.guestForm(*declaration.parameters()[i].type(), arguments[i]));
        }
        const Value result = target(id)->call(truffle::CallArguments{&state, frame, nullptr, nullptr});
        // Uses toJava, not hostForm, so that an application object comes back as its own host
        // instance with its fields up to date.
        return voidType(*declaration.returnType()) ? nullptr : toJava(result);
    });
}

Value JavaApplicationDispatch::invokeHost(const std::string& key, const jvm::Ref& receiver,
                                          std::span<const Value> arguments,
                                          truffle::RuntimeValues::RuntimeType receiverType,
                                          std::span<const Value> typeArguments) {
    const core::DefinitionId id = core::DefinitionId::parse(key);
    const HostSignature signature = hostSignature(id);
    // The application table's adapters take no reified types: the receiver's only needs to reach the owner.
    requireOwner(id, signature.receiverType, receiverType.shared());
    if (arguments.size() != signature.parameters.size() ||
        static_cast<std::int64_t>(typeArguments.size()) != signature.ownTypeParameters) {
        throw base::ArgumentError(std::string("Java host call does not match its signature"));
    }
    const auto call = linkage_->calls().find(key);
    if (call == linkage_->calls().end()) {
        throw base::StateError("Java host method is absent: " + key);
    }
    std::vector<jvm::Ref> values;
    values.reserve(arguments.size() + 1);
    values.push_back(receiver);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // For an application object this also copies its guest fields to the host instance, so the
        // host method sees current values.
        jvm::Ref value = toJava(arguments[i]);
        if (value == nullptr && !signature.parameters[i]->isNullable()) {
            throw base::ArgumentError(std::string("Java application value is unexpectedly null"));
        }
        values.push_back(std::move(value));
    }
    return run_->enter([&](execution::ExecutionState& state) {
        jvm::Ref raw;
        // The clause for guest exceptions has to stay ahead of the general one, or such an
        // exception could be wrapped a second time. Exceptions outside these two types pass
        // through unconverted.
        try {
            raw = state.callbacks().hostCall([&] { return call->second->invoke(&values); });
        } catch (const truffle::VeskGuestException&) {
            throw;  // a Vesk failure already on its way
        } catch (const base::Failure&) {
            // The host method failed: Vesk code catches that as an exception.
            throw HostTypes::valueFactory(state, "Java host exception factory is unavailable")
                .hostException(guestFailure(std::current_exception()), state, nullptr);
        }
        // A null result yields the empty value, the same as a void method, and not Value::null().
        // An absent return type counts as non-void.
        if (raw == nullptr || (signature.returnType != nullptr && voidType(*signature.returnType))) {
            return Value();
        }
        const Value mapped = fromJava(raw);
        return mapped.isEmpty() ? JavaValueAdapter::plainGuest(raw) : mapped;
    });
}

Value JavaApplicationDispatch::fromJava(const jvm::Ref& value) {
    Value mapped = JavaValueAdapter::mappedGuest(value);
    // Only an application object refreshes: a carried guest value is no host instance.
    if (RV::ObjectValue* object = vesk(mapped)) {
        // Copies host field changes into the guest object before guest code sees it. A value
        // without a mapping leaves this method as the empty value, which the caller has to deal
        // with.
        refresh(value, *object);
    }
    return mapped;
}

jvm::Ref JavaApplicationDispatch::toJava(const Value& value) {
    return run_->enter([&](const execution::ExecutionState& state) -> jvm::Ref {
        // An object already linked to an application instance gives back that same instance, so
        // host code sees one identity. An unlinked one gets a new instance if its generated class
        // is among the linked types. Everything else, including an object with another sort of
        // host, goes through hostForm.
        if (value.kind() == ValueKind::Object) {
            const auto& object = value.as<RV::ObjectValue>();
            if (JavaApplicationObject* host = hostInstance(object)) {
                synchronizeToHost(object, *host);
                return dynamic_cast<const HostReference&>(*object.host()).value();
            }
            if (object.host() == nullptr && !linkage_->types().empty()) {
                if (const std::optional<std::string> name = generatedName(object);
                    name && linkage_->types().contains(*name)) {
                    // materialize attaches the instance, so the next toJava of this object takes
                    // the branch above instead of making a second one.
                    const jvm::Ref made = materialize(value, *name);
                    synchronizeToHost(object, dynamic_cast<JavaApplicationObject&>(*made));
                    return made;
                }
            }
        }
        return Conversions(state, run_).hostForm(value);
    });
}

// Mirrors one guest write into the host instance; the guest object itself is not changed. A field
// that is missing from the guest layout or not readable on the host is ignored without a failure.
void JavaApplicationDispatch::writeField(const jvm::Ref& receiver, const std::string& field, const Value& value) {
    auto* host = dynamic_cast<JavaApplicationObject*>(receiver.get());
    const RV::ObjectValue* object = host != nullptr ? vesk(JavaApplicationState::get(receiver.get())) : nullptr;
    if (object == nullptr) {
        throw base::StateError(std::string("Java application receiver has no Vesk object"));
    }
    const RV::AggregateInfoPtr info = object->selectedInfo();
    const auto& fields = info->fields();
    const bool planned = std::any_of(fields.begin(), fields.end(), [&](const auto& plan) { return plan.name() == field; });
    const std::optional<jvm::Ref> current = host->readField(field);
    if (!planned || !current) {
        return;
    }
    const jvm::Ref hostValue = run_->enter(
        [&](const execution::ExecutionState& state) { return Conversions(state, run_).hostForm(value); });
    // The host write is skipped when the field already holds an equal value, so a refused write is
    // an error only when it was needed.
    if (!holds(current, hostValue) && !host->writeField(field, hostValue)) {
        throw base::StateError(std::string("Vesk application field cannot be written"));
    }
}

void JavaApplicationDispatch::synchronizeToHost(const RV::ObjectValue& object, JavaApplicationObject& host) {
    // Also reached from within dispatch, so enter must admit a thread that is already inside the
    // run.
    run_->enter([&](const execution::ExecutionState& state) {
        const Conversions conversions(state, run_);
        const RV::AggregateInfoPtr info = object.selectedInfo();
        object.ensureLayout(info);
        for (const RV::FieldPlan& plan : info->fields()) {
            const std::optional<jvm::Ref> current = host.readField(plan.name());
            // A guest field that the host class does not expose is skipped, so the two sides need
            // not have the same fields.
            if (!current) {
                continue;
            }
            const jvm::Ref value = conversions.hostForm(object.rawField(plan.key(), info));
            if (!holds(current, value) && !host.writeField(plan.name(), value)) {
                throw base::StateError(std::string("Vesk application field cannot be written"));
            }
        }
    });
}

void JavaApplicationDispatch::refresh(const jvm::Ref& instance, RV::ObjectValue& object) {
    // Anything but an application object is left alone.
    if (const auto* host = dynamic_cast<const JavaApplicationObject*>(instance.get())) {
        synchronizeFromHost(*host, object);
    }
}

void JavaApplicationDispatch::synchronizeFromHost(const JavaApplicationObject& host, RV::ObjectValue& object) {
    run_->enter([&](const execution::ExecutionState& state) {
        const Conversions conversions(state, run_);
        const RV::AggregateInfoPtr info = object.selectedInfo();
        object.ensureLayout(info);
        for (const RV::FieldPlan& plan : info->fields()) {
            const std::optional<jvm::Ref> hostValue = host.readField(plan.name());
            if (!hostValue) {
                continue;
            }
            // Read before the write, since fieldChanged needs the old value. If the object holds 3
            // and the host field 4, then 4 is written and fieldChanged receives 3; if both hold 3,
            // nothing happens.
            Value previous = object.rawField(plan.key(), info);
            // Host null in a non-nullable field fails here, when earlier fields may already have
            // been copied.
            const Value value = conversions.guestForm(*plan.type(), *hostValue);
            if (!RV::equal(previous, value)) {
                object.writeRawField(plan.key(), value, info);
                object.fieldChanged(plan.key(), info, std::move(previous));
            }
        }
    });
}

}  // namespace vesk::bridge
