#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "jvm/host_class.hpp"
#include "jvm/object.hpp"
#include "truffle/values/value.hpp"

namespace vesk::bridge {

// The private "$veskState" field of a generated host class: the Vesk value
// its instance stands for (a guest object, or a guest enum value for an enum
// constant), empty until the dispatch attaches one. Written under the run's
// lock; read from any thread.
class ApplicationStateField {
public:
    static constexpr std::string_view name = "$veskState";

    [[nodiscard]] truffle::RuntimeValues::Value get() const;
    void set(truffle::RuntimeValues::Value value);

    // The cycle collector's view of the value (under the run's lock): names
    // it, and lets it go when the instance and its Vesk object are garbage.
    void trace(truffle::RuntimeValues::ReferenceTracer& tracer) const;
    void clear() noexcept;

private:
    mutable std::mutex mutex_;
    truffle::RuntimeValues::Value value_;
};

// The face of every generated host class and of every host function object
// made for a Vesk closure. `state` reads and replaces the Vesk value behind
// the instance through `JavaApplicationState`.
class JavaApplicationObject {
public:
    // The invocation handler of a host function object: it keeps the state itself.
    class StateHandler {
    public:
        virtual ~StateHandler() = default;
        [[nodiscard]] virtual truffle::RuntimeValues::Value state() const = 0;
        virtual void state(truffle::RuntimeValues::Value value) = 0;
    };

    virtual ~JavaApplicationObject() = default;

    [[nodiscard]] truffle::RuntimeValues::Value state() const;
    void state(truffle::RuntimeValues::Value value);

    // The state field its class or the nearest superclass declares; null when
    // none on the chain does.
    [[nodiscard]] virtual const ApplicationStateField* stateField() const noexcept = 0;
    [[nodiscard]] ApplicationStateField* stateField() noexcept {
        return const_cast<ApplicationStateField*>(std::as_const(*this).stateField());
    }

    // Public host fields found by exact name, inherited ones included: the
    // value, or none when the class has no such field.
    [[nodiscard]] virtual std::optional<jvm::Ref> readField(std::string_view field) const;
    // Stores a public host field; false when the class has no such field.
    [[nodiscard]] virtual bool writeField(std::string_view field, const jvm::Ref& value);
};

// The host interface `JavaApplicationObject` implementing classes name (a
// marker: both its methods are defaults).
[[nodiscard]] const std::shared_ptr<const jvm::Class>& javaApplicationObjectInterface();

// The base of generated host classes: it declares the state field, which a
// generated class extending another inherits (a subclass chains to its
// superclass's `JavaApplicationBridge::SuperCall` constructor).
class JavaApplicationInstance : public jvm::Object, public JavaApplicationObject {
public:
    [[nodiscard]] const ApplicationStateField* stateField() const noexcept override { return &state_; }

private:
    ApplicationStateField state_;
};

namespace JavaApplicationState {

// The state of an application object: a host function object's is its
// handler's, any other's its class's state field. A missing object fails
// "object"; an object of no application class with a class-cast failure; a
// class whose chain declares no state field with "Missing application
// state: " + the object's class name.
[[nodiscard]] truffle::RuntimeValues::Value get(const jvm::Object* object);
void set(jvm::Object* object, truffle::RuntimeValues::Value value);

// Whether the object is an application object (a host function object whose
// handler keeps the state, or an object of the face).
[[nodiscard]] bool isApplicationObject(const jvm::Object& object) noexcept;

// The state of an application object, the empty value for any other object.
[[nodiscard]] truffle::RuntimeValues::Value stateOf(const jvm::Ref& value);

}  // namespace JavaApplicationState

}  // namespace vesk::bridge
