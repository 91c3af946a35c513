#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "truffle/state/runtime_collections.hpp"
#include "truffle/state/storage.hpp"
#include "truffle/values/reference_tracer.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"
#include "truffle/values/value_array.hpp"
#include "truffle/values/value_observations.hpp"

// The nine container kinds. A container keeps its full Vesk type for life and
// its contents in a storage reached only through the state access functions,
// and the hook of its value observations from its first listener on.
namespace vesk::truffle::RuntimeValues {

class ContainerValue : public HeapObject {
public:
    [[nodiscard]] RuntimeType type() const noexcept { return type_; }
    // The observation hook, or null while nothing ever listened: the one
    // test an in-place change makes when nobody observes the container.
    [[nodiscard]] ValueObservations* observations() const noexcept { return observations_.get(); }
    // The hook, made on first use.
    [[nodiscard]] ValueObservations& observationsForWrite() {
        if (observations_ == nullptr) {
            observations_ = std::make_unique<ValueObservations>();
        }
        return *observations_;
    }

protected:
    // A container whose type holds no references is exempt from cycle
    // collection for life.
    ContainerValue(ValueKind kind, RuntimeType type) noexcept
        : HeapObject(kind, holdsReferences(kind) && !type.holdsNoReferences()), type_(type) {}

private:
    const RuntimeType type_;
    std::unique_ptr<ValueObservations> observations_;
};

// Arrays and lists share their backing kind and differ only in kind.
class ListBackedValue : public ContainerValue {
public:
    [[nodiscard]] RuntimeCollections::StatefulList& list() noexcept { return list_; }
    [[nodiscard]] const RuntimeCollections::StatefulList& list() const noexcept { return list_; }

protected:
    ListBackedValue(ValueKind kind, RuntimeType type, ValueArray elements)
        : ContainerValue(kind, type), list_(*this, std::move(elements)) {}

private:
    void traceReferences(ReferenceTracer& tracer) const override { list_.traceReferences(tracer); }
    void clearReferences() noexcept override { list_.clearReferences(); }

    RuntimeCollections::StatefulList list_;
};

template <ValueKind K>
class SequenceValue final : public ListBackedValue {
public:
    static constexpr ValueKind staticKind = K;

    [[nodiscard]] static Ref<SequenceValue> make(RuntimeType type, ValueArray elements = {}) {
        return Ref<SequenceValue>(new SequenceValue(type, std::move(elements)));
    }
    [[nodiscard]] static Ref<SequenceValue> make(RuntimeType type, std::vector<Value> elements) {
        return make(type, ValueArray(std::move(elements)));
    }

private:
    SequenceValue(RuntimeType type, ValueArray elements) : ListBackedValue(K, type, std::move(elements)) {}
};

using ArrayValue = SequenceValue<ValueKind::Array>;
using ListValue = SequenceValue<ValueKind::List>;

class MapValue final : public ContainerValue {
public:
    static constexpr ValueKind staticKind = ValueKind::Map;

    [[nodiscard]] static Ref<MapValue> make(RuntimeType type, RuntimeCollections::ValueMap entries = {}) {
        return Ref<MapValue>(new MapValue(type, std::move(entries)));
    }

    [[nodiscard]] RuntimeCollections::StatefulMap& map() noexcept { return map_; }
    [[nodiscard]] const RuntimeCollections::StatefulMap& map() const noexcept { return map_; }

private:
    MapValue(RuntimeType type, RuntimeCollections::ValueMap entries)
        : ContainerValue(staticKind, type), map_(*this, std::move(entries)) {}

    void traceReferences(ReferenceTracer& tracer) const override { map_.traceReferences(tracer); }
    void clearReferences() noexcept override { map_.clearReferences(); }

    RuntimeCollections::StatefulMap map_;
};

class SetValue final : public ContainerValue {
public:
    static constexpr ValueKind staticKind = ValueKind::Set;

    [[nodiscard]] static Ref<SetValue> make(RuntimeType type, RuntimeCollections::ValueSet elements = {}) {
        return Ref<SetValue>(new SetValue(type, std::move(elements)));
    }

    [[nodiscard]] RuntimeCollections::StatefulSet& set() noexcept { return set_; }
    [[nodiscard]] const RuntimeCollections::StatefulSet& set() const noexcept { return set_; }

private:
    SetValue(RuntimeType type, RuntimeCollections::ValueSet elements)
        : ContainerValue(staticKind, type), set_(*this, std::move(elements)) {}

    void traceReferences(ReferenceTracer& tracer) const override { set_.traceReferences(tracer); }
    void clearReferences() noexcept override { set_.clearReferences(); }

    RuntimeCollections::StatefulSet set_;
};

// Stacks (push at the head, the top), queues (add at the tail) and deques.
class DequeBackedContainer : public ContainerValue {
public:
    [[nodiscard]] RuntimeCollections::StatefulDeque& deque() noexcept { return deque_; }
    [[nodiscard]] const RuntimeCollections::StatefulDeque& deque() const noexcept { return deque_; }

protected:
    DequeBackedContainer(ValueKind kind, RuntimeType type, std::deque<Value> elements)
        : ContainerValue(kind, type), deque_(*this, std::move(elements)) {}

private:
    void traceReferences(ReferenceTracer& tracer) const override { deque_.traceReferences(tracer); }
    void clearReferences() noexcept override { deque_.clearReferences(); }

    RuntimeCollections::StatefulDeque deque_;
};

template <ValueKind K>
class DequeBackedValue final : public DequeBackedContainer {
public:
    static constexpr ValueKind staticKind = K;

    // `elements` head first.
    [[nodiscard]] static Ref<DequeBackedValue> make(RuntimeType type, std::deque<Value> elements = {}) {
        return Ref<DequeBackedValue>(new DequeBackedValue(type, std::move(elements)));
    }

private:
    DequeBackedValue(RuntimeType type, std::deque<Value> elements)
        : DequeBackedContainer(K, type, std::move(elements)) {}
};

using StackValue = DequeBackedValue<ValueKind::Stack>;
using QueueValue = DequeBackedValue<ValueKind::Queue>;
using DequeValue = DequeBackedValue<ValueKind::Deque>;

struct PairFunctions {
    using Slots = std::array<Value, 2>;
    [[nodiscard]] static Slots copy(const Slots& source) { return source; }
    // Both slots of the stored array are replaced in place.
    static void apply(Slots& stored, const Slots& copy) {
        stored[0] = copy[0];
        stored[1] = copy[1];
    }
    static void trace(const Slots& stored, ReferenceTracer& tracer) { tracer(std::span<const Value>(stored)); }
    static void clear(Slots& stored) noexcept { stored = Slots{}; }
};

class PairValue final : public ContainerValue {
public:
    static constexpr ValueKind staticKind = ValueKind::Pair;

    [[nodiscard]] static Ref<PairValue> make(RuntimeType type, Value first, Value second) {
        return Ref<PairValue>(new PairValue(type, std::move(first), std::move(second)));
    }

    [[nodiscard]] const Value& first() const { return storage_.view()[0]; }
    [[nodiscard]] const Value& second() const { return storage_.view()[1]; }
    // Both slots of the current view.
    [[nodiscard]] const PairFunctions::Slots& slots() const { return storage_.view(); }
    // Store the reference given, without copying.
    void first(Value value) { storage_.write()[0] = std::move(value); }
    void second(Value value) { storage_.write()[1] = std::move(value); }

private:
    PairValue(RuntimeType type, Value first, Value second)
        : ContainerValue(staticKind, type),
          storage_(*this, PairFunctions::Slots{std::move(first), std::move(second)}) {}

    void traceReferences(ReferenceTracer& tracer) const override { storage_.traceStored(tracer); }
    void clearReferences() noexcept override { storage_.clearStored(); }

    RuntimeCollections::Storage<PairFunctions::Slots, PairFunctions> storage_;
};

struct BuilderFunctions {
    [[nodiscard]] static std::u16string copy(const std::u16string& source) { return source; }
    // Clears the stored buffer and appends the copy: the buffer keeps its identity.
    static void apply(std::u16string& stored, const std::u16string& copy) { stored.assign(copy); }
};

class BuilderValue final : public ContainerValue {
public:
    static constexpr ValueKind staticKind = ValueKind::Builder;

    [[nodiscard]] static Ref<BuilderValue> make(RuntimeType type, std::u16string_view initial) {
        return Ref<BuilderValue>(new BuilderValue(type, initial));
    }

    // The current text; also the builder's text form.
    [[nodiscard]] const std::u16string& value() const { return storage_.view(); }
    // The buffer to append to (a private copy on a transaction's first write).
    [[nodiscard]] std::u16string& writable() { return storage_.write(); }

private:
    BuilderValue(RuntimeType type, std::u16string_view initial)
        : ContainerValue(staticKind, type), storage_(*this, std::u16string(initial)) {}

    RuntimeCollections::Storage<std::u16string, BuilderFunctions> storage_;
};

}  // namespace vesk::truffle::RuntimeValues
