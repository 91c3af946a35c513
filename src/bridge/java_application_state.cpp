/*
 * Finds the guest value attached to a host object and reads or replaces it. The state lives in one
 * of two places: the handler of a proxy, or the ApplicationStateField that an application object
 * hands out through stateField(). The free functions get and set choose between them, and the
 * state members of JavaApplicationObject go through those functions too. A field guards its value
 * with its own mutex.
 */
#include "bridge/java_application_state.hpp"

#include <type_traits>
#include <utility>

#include "base/failure.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/library.hpp"
#include "jvm/proxy.hpp"
#include "truffle/values/reference_tracer.hpp"

namespace vesk::bridge {
namespace {

using truffle::RuntimeValues::Value;

// The handler of a host function object, which keeps its state; null for other objects.
template <typename Object>
auto* stateHandler(Object& object) noexcept {
    using Handler = std::conditional_t<std::is_const_v<Object>, const JavaApplicationObject::StateHandler,
                                       JavaApplicationObject::StateHandler>;
    // Both casts must succeed: a proxy whose handler is of another kind also gives null, and
    // callers then fall back to the declared field.
    const auto* proxy = dynamic_cast<const jvm::Proxy*>(&object);
    return proxy != nullptr ? dynamic_cast<Handler*>(proxy->handler().get()) : nullptr;
}

// Tells two failures apart: an object that is no application object is a cast failure, while one
// whose stateField() is null is a state error.
template <typename Object>
auto& field(Object& object) {
    using Face = std::conditional_t<std::is_const_v<Object>, const JavaApplicationObject, JavaApplicationObject>;
    auto* application = dynamic_cast<Face*>(&object);
    if (application == nullptr) {
        throw jvm::castFailure(object.hostClass().binaryName(), javaApplicationObjectInterface()->binaryName());
    }
    auto* declared = application->stateField();
    if (declared == nullptr) {
        throw base::StateError("Missing application state: " + object.hostClass().binaryName());
    }
    return *declared;
}

}  // namespace

Value ApplicationStateField::get() const {
    const std::lock_guard hold(mutex_);
    return value_;
}

void ApplicationStateField::set(Value value) {
    Value released;  // the old value is let go outside the lock
    {
        const std::lock_guard hold(mutex_);
        released = std::exchange(value_, std::move(value));
    }
}

void ApplicationStateField::trace(truffle::RuntimeValues::ReferenceTracer& tracer) const {
    const std::lock_guard hold(mutex_);
    // The tracer runs under the lock, so a concurrent set cannot replace the value while it is
    // being visited.
    tracer(value_);
}

void ApplicationStateField::clear() noexcept { set(Value()); }

// The cast goes sideways from this interface to the host object; if it gives null, requirePresent
// in get deals with it.
Value JavaApplicationObject::state() const { return JavaApplicationState::get(dynamic_cast<const jvm::Object*>(this)); }

void JavaApplicationObject::state(Value value) {
    JavaApplicationState::set(dynamic_cast<jvm::Object*>(this), std::move(value));
}

std::optional<jvm::Ref> JavaApplicationObject::readField(std::string_view) const { return std::nullopt; }

bool JavaApplicationObject::writeField(std::string_view, const jvm::Ref&) { return false; }

const std::shared_ptr<const jvm::Class>& javaApplicationObjectInterface() {
    static const auto interface = jvm::Class::make(
        {.binaryName = "dev.orlec.vesk.bridge.JavaApplicationObject", .kind = jvm::ClassKind::INTERFACE},
        jvm::library().classClass);
    return interface;
}

namespace JavaApplicationState {

Value get(const jvm::Object* object) {
    const jvm::Object& present = *base::requirePresent(object, "object");
    // The handler is tried first, so a proxy that keeps state never needs a declared field.
    if (const auto* handler = stateHandler(present)) {
        return handler->state();
    }
    return field(present).get();
}

void set(jvm::Object* object, Value value) {
    jvm::Object& present = *base::requirePresent(object, "object");
    if (auto* handler = stateHandler(present)) {
        handler->state(std::move(value));
        return;
    }
    field(present).set(std::move(value));
}

bool isApplicationObject(const jvm::Object& object) noexcept {
    return stateHandler(object) != nullptr || dynamic_cast<const JavaApplicationObject*>(&object) != nullptr;
}

// Null and objects without state give the empty value instead of failing, but an application
// object whose stateField() is null still throws from get.
Value stateOf(const jvm::Ref& value) {
    return value != nullptr && isApplicationObject(*value) ? get(value.get()) : Value();
}

}  // namespace JavaApplicationState

}  // namespace vesk::bridge
