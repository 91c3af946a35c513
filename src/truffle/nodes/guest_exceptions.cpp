#include "truffle/nodes/guest_exceptions.hpp"

#include "execution/execution_state.hpp"
#include "truffle/nodes/guest_object.hpp"

namespace vesk::truffle {
namespace {

std::string thrownMessage(const RuntimeValues::Value& value) {
    const GuestObject* object = asGuestObject(value);
    if (object == nullptr) {
        internalFailure("a thrown value must be a guest object");
    }
    return object->thrownMessage();
}

}  // namespace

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
