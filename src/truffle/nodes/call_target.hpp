#pragma once

#include <memory>
#include <string>

#include "execution/program_parts.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle {

// What a call runs: a function root, a method-reference root or a host
// function. It takes one argument array and returns the callee's result.
class CallTarget : public execution::CallTarget {
public:
    [[nodiscard]] virtual RuntimeValues::Value call(const CallArguments& arguments) const = 0;
    // The target's text form (its root's name).
    [[nodiscard]] virtual std::string toString() const = 0;

    // The host's entry: a call with the single argument [state].
    void callWithState(execution::ExecutionState& state) const override {
        static_cast<void>(call(CallArguments{&state, {}, nullptr}));
    }
};

using CallTargetPtr = std::shared_ptr<const CallTarget>;

// The fixed target of a direct call, bound once while the program is
// prepared. The indirection lets calls name functions whose roots are built
// later (recursion, mutual recursion); once bound it never changes.
class CallTargetHandle {
public:
    explicit CallTargetHandle(std::string name) : name_(std::move(name)) {}
    CallTargetHandle(const CallTargetHandle&) = delete;
    CallTargetHandle& operator=(const CallTargetHandle&) = delete;

    // A second binding is refused ("runtime call target is already bound: " + name).
    void bind(CallTargetPtr target);

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    // The bound target; "runtime call target is unbound: " + name before binding.
    [[nodiscard]] const CallTarget& target() const {
        if (target_ == nullptr) {
            unbound();
        }
        return *target_;
    }

    // The bound target as shared by closures that hold it.
    [[nodiscard]] const CallTargetPtr& shared() const {
        static_cast<void>(target());
        return target_;
    }

private:
    [[noreturn]] void unbound() const;

    const std::string name_;
    CallTargetPtr target_;
};

using CallTargetHandlePtr = std::shared_ptr<CallTargetHandle>;

}  // namespace vesk::truffle
