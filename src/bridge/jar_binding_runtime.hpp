#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/binding_threads.hpp"
#include "bridge/jar_binding_result.hpp"
#include "execution/host_services.hpp"

namespace vesk::bridge {

// The interpreter's view of the host binding runtime. It extends the program
// host's view (run registration and close) by the calls themselves.
class JarBindingRuntime : public execution::JarBindingRuntime {
public:
    // `arguments`: the receiver first where the call takes one, then the
    // parameters. A call id of none is passed as an empty optional.
    [[nodiscard]] virtual ResultPtr invoke(const std::optional<std::string>& callId,
                                           const std::vector<jvm::Ref>& arguments) = 0;
    // Whether the call is the close of a closable receiver.
    [[nodiscard]] virtual bool closesResource(const std::optional<std::string>& callId);
    // A `Reference` of the object, its class's binary name, no candidates.
    [[nodiscard]] virtual ResultPtr referenceResult(const jvm::Ref& value);

    // Registers nothing and fails every call with "JAR binding runtime is unavailable".
    [[nodiscard]] static std::shared_ptr<JarBindingRuntime> placeholder();

    // The threads its calls run on outside a borrowed execution.
    [[nodiscard]] BindingThreads& bindingThreads() noexcept { return threads_; }

private:
    BindingThreads threads_;
};

// A guest function as host code sees it. The guest side implements it; the
// binding runtime presents it to host code as an interface object.
class JarBindingCallback : public jvm::Object {
public:
    // Runs the guest function with one classified value per host argument and
    // gives its result as a host value; a guest failure comes out as
    // `JarBindingCallbackException`.
    virtual jvm::Ref invoke(const std::vector<ResultPtr>& arguments) = 0;
    // The identity of the guest function value this callback wraps (two
    // callbacks of one function give the same), or null when there is none.
    [[nodiscard]] virtual const void* functionIdentity() const noexcept = 0;

    [[nodiscard]] const jvm::Class& hostClass() const noexcept override;
};

// Host form of an immutable contract object, for a host argument list. The
// object has no mutators, so nothing can change it through the reference.
template <typename T>
[[nodiscard]] jvm::Ref hostRef(const std::shared_ptr<const T>& value) {
    return std::const_pointer_cast<T>(value);
}

}  // namespace vesk::bridge
