#include "truffle/values/value_observations.hpp"

#include <algorithm>
#include <utility>

#include "base/failure.hpp"
#include "execution/suppression.hpp"
#include "truffle/values/containers.hpp"

namespace vesk::truffle::RuntimeValues {

ValueObservations::Release ValueObservations::subscribe(ContainerValue& container, Listener listener) {
    container.observationsForWrite().listeners_.push_back(listener);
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

void ValueObservations::subscribeTree(const Value& root, const Listener& listener, std::vector<Release>& releases) {
    // An explicit stack, in the container's own order: deep trees must not
    // overflow the C++ stack.
    std::vector<Value> pending{root};
    const auto pushReversed = [&pending](auto first, auto last) {
        const std::size_t start = pending.size();
        pending.insert(pending.end(), first, last);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(start), pending.end());
    };
    while (!pending.empty()) {
        const Value value = std::move(pending.back());
        pending.pop_back();
        switch (value.kind()) {
            case ValueKind::Array:
            case ValueKind::List: {
                auto& container = value.as<ListBackedValue>();
                releases.push_back(subscribe(container, listener));
                const ValueArray& elements = container.list().elements();
                pushReversed(elements.begin(), elements.end());
                break;
            }
            case ValueKind::Stack:
            case ValueKind::Queue:
            case ValueKind::Deque: {
                auto& container = value.as<DequeBackedContainer>();
                releases.push_back(subscribe(container, listener));
                const auto& elements = container.deque().elements();
                pushReversed(elements.begin(), elements.end());
                break;
            }
            case ValueKind::Map: {
                auto& container = value.as<MapValue>();
                releases.push_back(subscribe(container, listener));
                std::vector<Value> values;
                for (auto& entry : RuntimeCollections::entries(container.map())) {
                    values.push_back(std::move(entry.second));
                }
                pushReversed(values.begin(), values.end());
                break;
            }
            case ValueKind::Pair: {
                auto& container = value.as<PairValue>();
                releases.push_back(subscribe(container, listener));
                pending.push_back(container.second());
                pending.push_back(container.first());
                break;
            }
            case ValueKind::Set: releases.push_back(subscribe(value.as<SetValue>(), listener)); break;
            case ValueKind::Builder: releases.push_back(subscribe(value.as<BuilderValue>(), listener)); break;
            case ValueKind::Empty:
            case ValueKind::Null:
            case ValueKind::Boolean:
            case ValueKind::Integer:
            case ValueKind::Long:
            case ValueKind::Float:
            case ValueKind::Double:
            case ValueKind::CodePoint:
            case ValueKind::String:
            case ValueKind::Range:
            case ValueKind::Enum:
            case ValueKind::Closure:
            case ValueKind::Object:
            case ValueKind::Class:
            case ValueKind::Field:
            case ValueKind::FieldContext:
            case ValueKind::NativeIterator:
            case ValueKind::Opaque:
            case ValueKind::OpaqueResource: break;
        }
    }
}

std::vector<ValueObservations::Completion> ValueObservations::begin(const ContainerValue& container) {
    std::vector<Completion> completions;
    const ValueObservations* hook = container.observations();
    if (hook == nullptr) {
        return completions;
    }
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
    if (!primary) {
        failures.rethrow();
    }
}

}  // namespace vesk::truffle::RuntimeValues
