/*
 * Turns failures into the exceptions that leave the interpreter. A value thrown by Vesk code takes
 * its message from the thrown object itself. A host failure goes to the run's value factory first
 * and stays a plain guest failure when the factory has no wrapping interface. internalFailure
 * raises a host state error instead of a guest failure.
 */
#include "truffle/nodes/guest_exceptions.hpp"

#include "base/text.hpp"
#include "execution/execution_state.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {
namespace {

// The first field when the object has one and it holds a string (read raw;
// a lone surrogate becomes U+FFFD), else the name of the object's type.
std::string thrownMessage(const RuntimeValues::Value& value) {
    const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(value);
    if (object == nullptr) {
        internalFailure("a thrown value must be a guest object");
    }
    if (!object->creationInfo()->fields().empty()) {
        const RuntimeValues::Value first = object->rawField();
        if (first.kind() == RuntimeValues::ValueKind::String) {
            return base::utf16ToUtf8Lossy(first.as<RuntimeValues::StringValue>().text());
        }
    }
    return object->creationInfo()->name();
}

}  // namespace

// The base is initialized before value_, so thrownMessage reads the value while it is still
// intact, before the move. A value that is no object fails there, before any exception object
// exists.
VeskThrownException::VeskThrownException(RuntimeValues::Value value, const Node* location)
    : VeskGuestException(execution::RuntimeErrorCode::UNCAUGHT_EXCEPTION, thrownMessage(value), location),
      value_(std::move(value)) {}

void throwHostFailure(HostFailureKind kind, const std::string& message, execution::ExecutionState& state,
                      const Node* location) {
    if (const auto* wrapping = dynamic_cast<const HostFailureWrapping*>(&state.values())) {
        throw wrapping->wrap(kind, message, state, location);
    }
    throw VeskGuestException(execution::RuntimeErrorCode::UNCAUGHT_EXCEPTION, message, location);
}

void internalFailure(const std::string& message) { throw base::StateError(message); }

}  // namespace vesk::truffle
