#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "execution/program_parts.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle {

class FunctionRootNode;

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

    // Whether a call with one argument (and any type arguments) may pass the
    // caller's value itself instead of a copy: the target only reads it, and
    // nothing that could change it runs first (FunctionRootNode decides when
    // it is made).
    [[nodiscard]] bool lendsArgument() const noexcept { return lendsArgument_; }

    // The root a direct call with one argument enters without an argument
    // array (FunctionRootNode::callSingle), or null for any other target.
    [[nodiscard]] const FunctionRootNode* singleArgumentRoot() const noexcept { return singleArgumentRoot_; }
    // The root a direct call with its arguments and no type arguments enters
    // without an argument array (FunctionRootNode::callDirect), or null for
    // any other target.
    [[nodiscard]] const FunctionRootNode* directArgumentsRoot() const noexcept { return directArgumentsRoot_; }

protected:
    void setLendsArgument(bool lends) noexcept { lendsArgument_ = lends; }
    void setSingleArgumentRoot(const FunctionRootNode* root) noexcept { singleArgumentRoot_ = root; }
    void setDirectArgumentsRoot(const FunctionRootNode* root) noexcept { directArgumentsRoot_ = root; }

private:
    bool lendsArgument_ = false;
    const FunctionRootNode* singleArgumentRoot_ = nullptr;
    const FunctionRootNode* directArgumentsRoot_ = nullptr;
};

using CallTargetPtr = std::shared_ptr<const CallTarget>;

// The fixed target of a direct call. The indirection lets calls name
// functions whose roots are built later (recursion, mutual recursion, and the
// prepared program's roots, built when a call first reaches them); once bound
// it never changes. A handle does not own its target: the prepared program
// owns every root (a recursive function's tree would otherwise own itself),
// and must outlive every call.
class CallTargetHandle {
public:
    explicit CallTargetHandle(std::string name) : name_(std::move(name)) {}
    // A handle `prepare` binds the first time its target is asked for. Threads
    // reaching it together wait for the one preparing it; a failure of
    // `prepare` reaches that caller, and the next reach tries again.
    CallTargetHandle(std::string name, std::function<void()> prepare)
        : name_(std::move(name)), prepare_(std::move(prepare)) {}
    CallTargetHandle(const CallTargetHandle&) = delete;
    CallTargetHandle& operator=(const CallTargetHandle&) = delete;

    // A second binding is refused ("runtime call target is already bound: " + name).
    void bind(const CallTargetPtr& target);

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    // The bound target, prepared first if it is not yet; "runtime call target
    // is unbound: " + name for a handle nothing binds.
    [[nodiscard]] const CallTarget& target() const {
        const CallTarget* bound = target_.load(std::memory_order_acquire);
        if (bound == nullptr) [[unlikely]] {
            return reach();
        }
        return *bound;
    }

    // The bound target as closures share it; "runtime call target is gone: "
    // + name once its owner released it.
    [[nodiscard]] CallTargetPtr shared() const;

private:
    [[nodiscard]] const CallTarget& reach() const;

    const std::string name_;
    std::atomic<const CallTarget*> target_ = nullptr;
    std::weak_ptr<const CallTarget> owner_;  // written before `target_` is published
    const std::function<void()> prepare_;
    mutable std::once_flag prepared_;
};

using CallTargetHandlePtr = std::shared_ptr<CallTargetHandle>;

}  // namespace vesk::truffle
