#pragma once

#include <any>
#include <concepts>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "execution/thread_slot.hpp"

namespace vesk::execution {

// A guest value type as this layer sees it: copyable, with its null value.
template <typename Value>
concept GuestValue = std::copy_constructible<Value> && requires {
    { Value::null() } -> std::convertible_to<Value>;
};

// The run's context values: one per-thread, dynamically scoped binding of
// context keys to guest values. A key names the reflected type of the class
// value that the standard library's context operations receive (its text
// form), so each Vesk type has at most one current value; values are guest
// values held type-erased. Bindings belong to the thread that made them.
class ExecutionContexts {
public:
    using Values = std::map<std::string, std::any>;

    // The value in force for `key` on this thread; the guest null
    // (`Value::null()`) when the thread has no binding or the binding has no
    // value for the key.
    template <GuestValue Value>
    [[nodiscard]] Value get(const std::string& key) const {
        const auto* bound = slot_.get();
        if (bound == nullptr) {
            return Value::null();
        }
        const auto found = (*bound)->find(key);
        if (found == (*bound)->end()) {
            return Value::null();
        }
        return std::any_cast<Value>(found->second);
    }

    // Runs `action` with `key` bound to `value` (over the bindings in force)
    // and returns its result; the earlier bindings are in force again after it
    // returns or fails.
    template <typename Value, typename Action>
    decltype(auto) with(const std::string& key, Value value, Action&& action) const {
        const auto* bound = slot_.get();
        Values values = bound == nullptr ? Values() : **bound;
        values.insert_or_assign(key, std::any(std::move(value)));
        const ThreadLocalSlot<std::shared_ptr<const Values>>::Binding binding(
            slot_, std::make_shared<const Values>(std::move(values)));
        return std::forward<Action>(action)();
    }

private:
    ThreadLocalSlot<std::shared_ptr<const Values>> slot_;
};

}  // namespace vesk::execution
