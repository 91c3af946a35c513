#include "bridge/java_application_dispatch.hpp"

#include <vector>

#include "base/failure.hpp"
#include "bridge/binding_failures.hpp"
#include "execution/execution_state.hpp"

namespace vesk::bridge {

using truffle::RuntimeValues::Value;

Value JavaApplicationDispatch::invokeHost(const std::string& key, const jvm::Ref& receiver,
                                          std::span<const Value> arguments,
                                          truffle::RuntimeValues::RuntimeType receiverType,
                                          std::span<const Value> typeArguments) {
    static_cast<void>(receiverType);   // the application table's adapters take no reified types
    static_cast<void>(typeArguments);
    const auto call = linkage_->calls().find(key);
    if (call == linkage_->calls().end()) {
        throw bindingFailure("Unknown Java application call: " + key);
    }
    std::vector<jvm::Ref> values;
    values.reserve(arguments.size() + 1);
    values.push_back(receiver);
    for (const Value& argument : arguments) {
        values.push_back(toJava(argument));
    }
    return run_->enter([&](execution::ExecutionState& state) {
        const jvm::Ref raw = state.callbacks().hostCall([&] { return call->second->invoke(&values); });
        if (raw == nullptr) {
            return Value();
        }
        const Value mapped = fromJava(raw);
        return mapped.isEmpty() ? JavaValueAdapter::plainGuest(raw) : mapped;
    });
}

Value JavaApplicationDispatch::fromJava(const jvm::Ref& value) {
    if (const auto* carried = dynamic_cast<const GuestValueObject*>(value.get())) {
        return carried->value();
    }
    if (const auto* application = dynamic_cast<const JavaApplicationObject*>(value.get())) {
        return application->state();
    }
    return Value();
}

jvm::Ref JavaApplicationDispatch::toJava(const Value& value) {
    return run_->enter([&](const execution::ExecutionState& state) { return JavaValueAdapter::jarArgument(value, &state, run_); });
}

void JavaApplicationDispatch::writeField(const jvm::Ref& receiver, const std::string& field, const Value& value) {
    auto* application = dynamic_cast<JavaApplicationObject*>(receiver.get());
    if (application == nullptr || !application->writeField(field, toJava(value))) {
        throw base::StateError(std::string("Vesk application field cannot be written"));
    }
}

}  // namespace vesk::bridge
