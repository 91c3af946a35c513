#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "truffle/values/value.hpp"

// Listeners on guest containers, told before and after each in-place change,
// so that a field observation learns of changes deep inside a field's value.
namespace vesk::truffle::RuntimeValues {

class ContainerValue;

class ValueObservations {
public:
    // Runs after the change has committed.
    using Completion = std::function<void()>;
    // Called when a change begins (to take a snapshot); returns what to run
    // once it has committed.
    using Listener = std::shared_ptr<const std::function<Completion()>>;
    // Detaches one listener from one container.
    using Release = std::function<void()>;

    // Appends the listener to the container's hook (made on first use).
    [[nodiscard]] static Release subscribe(ContainerValue& container, Listener listener);
    // Hooks every container of the value's tree: list, array, stack, queue
    // and deque elements, map values (not keys), both halves of a pair; sets
    // and builders are hooked but hold nothing walked, and guest objects are
    // not entered (their fields have observations of their own). One release
    // per hooked container is appended to `releases`.
    static void subscribeTree(const Value& value, const Listener& listener, std::vector<Release>& releases);
    // The completions of the container's listeners, called in order over a
    // copy of the list (a listener that subscribes affects later changes only).
    [[nodiscard]] static std::vector<Completion> begin(const ContainerValue& container);
    // Runs every completion. A failure does not stop the others: with a
    // primary failure it is attached to the primary as suppressed; without
    // one the first is kept, later ones attached to it, and it is raised
    // after the last. A failure that is no runtime failure ends the loop.
    static void complete(const std::vector<Completion>& completions, const std::exception_ptr& primary);

    [[nodiscard]] bool empty() const noexcept { return listeners_.empty(); }

private:
    std::vector<Listener> listeners_;
};

}  // namespace vesk::truffle::RuntimeValues
