/*
 * Attaches listeners to guest containers, singly or over a whole value tree, and runs them in two
 * phases around a change. The first phase calls the listeners and collects the completions they
 * return; the second runs those completions, given the change's own failure if it had one. The
 * listener list lives in a hook on the container, and a container without a hook has nothing to
 * run.
 */
#include "truffle/values/value_observations.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "base/failure.hpp"
#include "execution/suppression.hpp"
#include "truffle/values/containers.hpp"

namespace vesk::truffle::RuntimeValues {

ValueObservations::Release ValueObservations::subscribe(ContainerValue& container, Listener listener) {
    container.observationsForWrite().listeners_.push_back(listener);
    // The release holds its own reference to the container, so it can run after other holders have
    // let go. It finds the listener by pointer identity and erases one entry, so a listener
    // subscribed twice needs both releases.
    return [held = Ref<ContainerValue>(&container), listener = std::move(listener)] {
        ValueObservations* hook = held->observations();
        if (hook == nullptr) {
            return;
        }
        auto& listeners = hook->listeners_;
        const auto found = std::find(listeners.begin(), listeners.end(), listener);
        if (found != listeners.end()) {
            listeners.erase(found);
        }
    };
}

namespace {

// Hooks a container and queues the elements the walk goes on to; sets and
// builders are hooked alone.
struct Hooks : ValueVisitor<Hooks> {
    template <typename Hook>
    static void visitValue(const Value&, const Hook&) {}
    // Sets and builders arrive here through the visitor's defaults, since the more specific
    // members below hide this one for the other containers. The empty span queues nothing.
    template <typename Hook>
    static void visitContainer(const Value& value, const Hook& hook) {
        hook(value.as<ContainerValue>(), std::span<const Value>());
    }
    template <typename Hook>
    static void visitSequence(const Value& value, const Hook& hook) {
        auto& container = value.as<ListBackedValue>();
        hook(container, container.list().elements());
    }
    template <typename Hook>
    static void visitDequeBacked(const Value& value, const Hook& hook) {
        auto& container = value.as<DequeBackedContainer>();
        hook(container, container.deque().elements());
    }
    template <typename Hook>
    static void visitMap(const Value& value, const Hook& hook) {
        auto& container = value.as<MapValue>();
        std::vector<Value> values;
        for (auto& entry : RuntimeCollections::entries(container.map())) {
            values.push_back(std::move(entry.second));
        }
        hook(container, values);
    }
    template <typename Hook>
    static void visitPair(const Value& value, const Hook& hook) {
        auto& container = value.as<PairValue>();
        hook(container, container.slots());
    }
};

}  // namespace

// A container reached by two routes is hooked once for each: a pair holding the same list in both
// halves gives that list two entries and adds two releases for it.
void ValueObservations::subscribeTree(const Value& root, const Listener& listener, std::vector<Release>& releases) {
    // An explicit stack, in the container's own order: deep trees must not
    // overflow the C++ stack.
    std::vector<Value> pending{root};
    // Hooks the container and queues its elements to be walked in order.
    const auto hook = [&](ContainerValue& container, const auto& elements) {
        releases.push_back(subscribe(container, listener));
        const std::size_t start = pending.size();
        pending.insert(pending.end(), elements.begin(), elements.end());
        // The stack pops from its end, so the new elements are reversed to come off in order. With
        // z pending, the list [a, b] makes it [z, b, a]: a and its contents are walked, then b,
        // then z.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(start), pending.end());
    };
    while (!pending.empty()) {
        // Taken out before the visit because the hook grows the stack, which may move its storage.
        const Value value = std::move(pending.back());
        pending.pop_back();
        Hooks().visit(value, hook);
    }
}

std::vector<ValueObservations::Completion> ValueObservations::begin(const ContainerValue& container) {
    std::vector<Completion> completions;
    const ValueObservations* hook = container.observations();
    if (hook == nullptr) {
        return completions;
    }
    // Iterating the hook's own list would break if a listener subscribed, as the append may
    // reallocate it.
    const std::vector<Listener> listeners = hook->listeners_;
    completions.reserve(listeners.size());
    for (const Listener& listener : listeners) {
        completions.push_back((*listener)());
    }
    return completions;
}

void ValueObservations::complete(const std::vector<Completion>& completions, const std::exception_ptr& primary) {
    execution::FailureCollector failures(primary);
    for (const Completion& completion : completions) {
        try {
            completion();
        } catch (const base::Failure&) {
            std::exception_ptr failure = std::current_exception();
            if (failure != primary) {  // never suppressed in itself
                failures.add(std::move(failure));
            }
        }
    }
    // With a primary failure this returns normally, and raising the primary is left to the caller.
    if (!primary) {
        failures.rethrow();
    }
}

}  // namespace vesk::truffle::RuntimeValues
