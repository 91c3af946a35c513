#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "truffle/values/value_kind.hpp"
#include "truffle/values/value_visitor.hpp"

// The run-time slot of every Vesk value: a 16-byte tagged union. Plain kinds
// live inline and never allocate; every other kind is a reference-counted heap
// object (intrusive count). The kind is the exact representation: an Integer
// never equals a Long, a list never equals an array.
namespace vesk::truffle::RuntimeValues {

// Whether values of the kind can own guest values that may lead back to them,
// so that they can be part of a reference cycle. Only these kinds are cycle
// candidates and only these are traced by the cycle collector
// (cycle_collector.hpp). Strings, builders, ranges, reflected values and host
// wrappers own no guest value the collector follows (a host object that holds
// guest values keeps them alive).
struct HoldsReferences : ValueVisitor<HoldsReferences, bool, ValueKind> {
    static constexpr bool visitValue(ValueKind) noexcept { return false; }
    static constexpr bool visitContainer(ValueKind) noexcept { return true; }
    static constexpr bool visitBuilder(ValueKind) noexcept { return false; }
    static constexpr bool visitClosure(ValueKind) noexcept { return true; }
    static constexpr bool visitEnum(ValueKind) noexcept { return true; }
    static constexpr bool visitObject(ValueKind) noexcept { return true; }
};

[[nodiscard]] constexpr bool holdsReferences(ValueKind kind) noexcept { return HoldsReferences().visit(kind); }

class ReferenceTracer;
class CycleCollector;

// The base of every heap kind. The count is atomic because values cross threads
// (task results, host callbacks) even though guest code runs under one lock.
// The last release does not destroy recursively: a 100,000-deep nested list is
// freed by an explicit loop (destroy, in cycle_collector.cpp), never by nested
// destructors.
//
// Reference counting alone cannot free a cycle. A release that leaves a value
// of a kind that holds references (holdsReferences) still referenced makes it
// a cycle candidate, buffered once until the next collection; the cycle
// collector then looks for garbage cycles among the candidates by trial
// deletion (cycle_collector.hpp, docs/memory.md). Other kinds pay one test of
// their marks: they are exempt for life.
class HeapObject {
public:
    HeapObject(const HeapObject&) = delete;
    HeapObject& operator=(const HeapObject&) = delete;

    [[nodiscard]] ValueKind kind() const noexcept { return kind_; }

    void retain() const noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
    // Whether the caller's reference is the only one, so that no other
    // holder on any thread can reach the object (acquire: the releases of
    // earlier holders come before whatever the caller does next).
    [[nodiscard]] bool soleReference() const noexcept {
        return references_.load(std::memory_order_acquire) == 1;
    }
    void release() const noexcept {
        // One test of the marks (a kind that holds no references carries
        // `exempt` for life), read before the decrement: afterwards another
        // thread may free the object.
        if ((cycleMarks_.load(std::memory_order_relaxed) & skipsBuffer) == 0) {
            releaseCandidate(this);
            return;
        }
        // A sole holder frees without the atomic decrement: no other thread
        // holds a reference, so none can take one meanwhile (acquire: the
        // releases of earlier holders come before the destruction).
        if (references_.load(std::memory_order_acquire) == 1 ||
            references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            destroy(this);
        }
    }

protected:
    explicit HeapObject(ValueKind kind) noexcept : HeapObject(kind, holdsReferences(kind)) {}
    // `cyclic`: whether this value can take part in a cycle; false for a
    // value of a kind that holds references whose type says it never holds
    // one (a List<Integer>), exempt like a string.
    HeapObject(ValueKind kind, bool cyclic) noexcept : kind_(kind), cycleMarks_(cyclic ? 0 : exempt) {
        if (cyclic) {
            allocated();
        }
    }
    virtual ~HeapObject() = default;

    // Ends an exemption given at construction: from now on the value is a
    // cycle candidate like any of its kind (an object whose layout changed to
    // one with fields that may hold references). Only while no collection
    // runs: guest code holds the run's lock, as the collector does.
    void becomeCyclic() const noexcept {
        cycleMarks_.fetch_and(static_cast<std::uint8_t>(~exempt), std::memory_order_relaxed);
    }

private:
    friend class CycleCollector;
    template <typename>
    friend class Ref;

    // The first reference to an object just made, which nothing else can
    // reach yet: a plain store, not an atomic increment.
    void firstReference() const noexcept { references_.store(1, std::memory_order_relaxed); }

    // cycleMarks_: flags. A buffered, held or exempt object is not buffered (again).
    static constexpr std::uint8_t buffered = 0x1;  // in the candidate buffer, at candidateSlot_
    static constexpr std::uint8_t held = 0x2;      // being freed by the collector
    static constexpr std::uint8_t exempt = 0x4;    // never in a cycle: never buffered or traced
    static constexpr std::uint8_t skipsBuffer = buffered | held | exempt;

    static void destroy(const HeapObject* object) noexcept;
    // The release of a value that holds references and is not buffered: it
    // becomes a candidate when it stays referenced (cycle_collector.cpp).
    static void releaseCandidate(const HeapObject* object) noexcept;
    // Counts an allocation of a kind that holds references towards the next
    // collection, and runs it when due (cycle_collector.cpp).
    static void allocated() noexcept;

    // Kinds that hold references name every guest value they own (their
    // stored contents, not a transaction's copies) and drop them all when the
    // collector frees them as part of a garbage cycle.
    virtual void traceReferences(ReferenceTracer& tracer) const;
    virtual void clearReferences() noexcept;
    // Whether host code holds a host object through which the value holds
    // guest values (an application object's state). A live candidate that
    // says so stays buffered: host code letting go of the host object is no
    // guest release, so nothing else would offer the value again.
    [[nodiscard]] virtual bool heldThroughHost() const noexcept;

    mutable std::atomic<std::uint32_t> references_{0};
    const ValueKind kind_;
    mutable std::atomic<std::uint8_t> cycleMarks_;
    union {
        // The object's place in the candidate buffer while buffered, and in
        // the graph of a running collection, which tells its own places from
        // stale ones (cycle_collector.cpp).
        mutable std::size_t candidateSlot_ = 0;
        // Links objects that died during another destruction on this thread.
        mutable const HeapObject* nextDead_;
    };
};

static_assert(sizeof(HeapObject) == 24, "the collector's marks fit the header's padding");

// An owning intrusive pointer to a heap object.
template <typename T>
class Ref {
public:
    Ref() noexcept = default;
    explicit Ref(T* object) noexcept : object_(object) {
        if (object_ != nullptr) {
            object_->retain();
        }
    }
    Ref(const Ref& other) noexcept : Ref(other.object_) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(Ref<U> other)
    noexcept : object_(other.detach()) {}
    ~Ref() {
        if (object_ != nullptr) {
            object_->release();
        }
    }
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    template <typename... Args>
    [[nodiscard]] static Ref make(Args&&... args) {
        return Ref(new T(std::forward<Args>(args)...));
    }
    // Takes the first reference to `object`, just made by the caller; its
    // constructor must not have handed out a reference to it.
    [[nodiscard]] static Ref adoptNew(T* object) noexcept {
        object->firstReference();
        Ref adopted;
        adopted.object_ = object;
        return adopted;
    }

    [[nodiscard]] T* get() const noexcept { return object_; }
    [[nodiscard]] T& operator*() const noexcept { return *object_; }
    [[nodiscard]] T* operator->() const noexcept { return object_; }
    [[nodiscard]] explicit operator bool() const noexcept { return object_ != nullptr; }
    [[nodiscard]] bool operator==(const Ref& other) const noexcept = default;

    // Gives up ownership without releasing.
    [[nodiscard]] T* detach() noexcept { return std::exchange(object_, nullptr); }

private:
    T* object_ = nullptr;
};

// A value slot. Every byte is defined (unused payload bytes are zero), so two
// slots with equal bytes are the same value in the sense of reference identity:
// the same heap object, or the same plain value. A NaN Float or Double carries
// an identity stamp so that a NaN equals itself (and its copies) but not a NaN
// computed separately, as boxed floating-point values behave.
//
// The slot is two 64-bit words, the payload and the tag (kind in the low byte,
// stamp in the high half), each written and copied whole: a slot made moments
// before is then copied without waiting on partial stores (store forwarding).
class Value {
public:
    Value() noexcept = default;

    [[nodiscard]] static Value null() noexcept { return Value(ValueKind::Null, 0); }
    [[nodiscard]] static Value ofBoolean(bool value) noexcept {
        return Value(ValueKind::Boolean, value ? 1 : 0);
    }
    [[nodiscard]] static Value ofInteger(std::int32_t value) noexcept {
        return Value(ValueKind::Integer, std::bit_cast<std::uint32_t>(value));
    }
    [[nodiscard]] static Value ofLong(std::int64_t value) noexcept {
        return Value(ValueKind::Long, std::bit_cast<std::uint64_t>(value));
    }
    [[nodiscard]] static Value ofFloat(float value) noexcept {
        return Value(ValueKind::Float, std::bit_cast<std::uint32_t>(value), value != value ? nextNanStamp() : 0);
    }
    [[nodiscard]] static Value ofDouble(double value) noexcept {
        return Value(ValueKind::Double, std::bit_cast<std::uint64_t>(value), value != value ? nextNanStamp() : 0);
    }
    // A code point already checked by CodePointValue::of.
    [[nodiscard]] static Value ofCheckedCodePoint(std::int32_t value) noexcept {
        return Value(ValueKind::CodePoint, std::bit_cast<std::uint32_t>(value));
    }
    // Takes one reference to `object` (which may be null: the empty value).
    template <typename T>
    Value(Ref<T> object) noexcept {  // NOLINT(google-explicit-constructor): a heap value is a value
        if (T* raw = object.detach(); raw != nullptr) {
            payload_ = std::bit_cast<std::uintptr_t>(static_cast<HeapObject*>(raw));
            tag_ = static_cast<std::uint64_t>(raw->kind());
        }
    }

    Value(const Value& other) noexcept : payload_(wordOf(other.payload_)), tag_(wordOf(other.tag_)) {
        if (isHeap()) {
            heap()->retain();
        }
    }
    Value(Value&& other) noexcept
        : payload_(wordOf(std::exchange(other.payload_, 0))), tag_(wordOf(std::exchange(other.tag_, 0))) {}
    Value& operator=(const Value& other) noexcept {
        Value copy(other);
        swap(copy);
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        Value moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~Value() {
        if (isHeap()) {
            heap()->release();
        }
    }

    // Stores `other` over this value when both are plain (no heap kind):
    // nothing to retain or release, so just the two words.
    void assignPlain(const Value& other) noexcept {
        payload_ = wordOf(other.payload_);
        tag_ = wordOf(other.tag_);
    }

    void swap(Value& other) noexcept {
        const std::uint64_t payload = wordOf(payload_);
        const std::uint64_t tag = wordOf(tag_);
        payload_ = wordOf(other.payload_);
        tag_ = wordOf(other.tag_);
        other.payload_ = payload;
        other.tag_ = tag;
    }

    // Word access for a slot that other threads load without a lock: a field
    // cell's value under its sequence lock (state/sequence_lock.hpp). Each
    // word is one atomic access, stores with release and loads with acquire
    // order (plain moves on x86), so a lock-free reader sees whole words and,
    // with any word a writer stored, the writer's sequence count. The slot's
    // 16-byte layout and its word-at-a-time copies are unchanged.
    struct Words {
        std::uint64_t payload;
        std::uint64_t tag;
    };
    // Both words, for a copy that is used only once a sequence check has
    // shown it whole and ofPlainWords has been told its kind is plain.
    [[nodiscard]] Words loadShared() const noexcept {
        // std::atomic_ref takes a non-const object; a load writes nothing.
        return {std::atomic_ref(const_cast<std::uint64_t&>(payload_)).load(std::memory_order_acquire),
                std::atomic_ref(const_cast<std::uint64_t&>(tag_)).load(std::memory_order_acquire)};
    }
    [[nodiscard]] static constexpr ValueKind kindOf(const Words& words) noexcept {
        return static_cast<ValueKind>(words.tag & kindMask);
    }
    // The value of words loaded whole whose kind is plain (nothing to retain).
    [[nodiscard]] static Value ofPlainWords(const Words& words) noexcept { return Value(words); }
    // Exchanges this shared slot with `other`, a slot of the caller's own.
    // The caller excludes other writers of this slot (holds its lock), so
    // its own words are read plainly.
    void swapShared(Value& other) noexcept {
        const std::uint64_t payload = payload_;
        const std::uint64_t tag = tag_;
        std::atomic_ref(payload_).store(wordOf(other.payload_), std::memory_order_release);
        std::atomic_ref(tag_).store(wordOf(other.tag_), std::memory_order_release);
        other.payload_ = payload;
        other.tag_ = tag;
    }

    [[nodiscard]] ValueKind kind() const noexcept { return static_cast<ValueKind>(tag_ & kindMask); }
    [[nodiscard]] bool isEmpty() const noexcept { return kind() == ValueKind::Empty; }
    [[nodiscard]] bool isNull() const noexcept { return kind() == ValueKind::Null; }
    [[nodiscard]] bool isHeap() const noexcept { return isHeapKind(kind()); }

    // Unchecked accessors: the caller has tested kind().
    [[nodiscard]] bool asBoolean() const noexcept { return payload_ != 0; }
    [[nodiscard]] std::int32_t asInteger() const noexcept {
        return std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(payload_));
    }
    [[nodiscard]] std::int64_t asLong() const noexcept { return std::bit_cast<std::int64_t>(payload_); }
    [[nodiscard]] float asFloat() const noexcept {
        return std::bit_cast<float>(static_cast<std::uint32_t>(payload_));
    }
    [[nodiscard]] double asDouble() const noexcept { return std::bit_cast<double>(payload_); }
    [[nodiscard]] std::int32_t asCodePoint() const noexcept { return asInteger(); }
    [[nodiscard]] HeapObject* heap() const noexcept { return std::bit_cast<HeapObject*>(payload_); }
    template <typename T>
    [[nodiscard]] T& as() const noexcept {
        return static_cast<T&>(*heap());
    }

    // Reference identity: the first step of equality.
    [[nodiscard]] bool sameReference(const Value& other) const noexcept {
        return payload_ == other.payload_ && tag_ == other.tag_;
    }

private:
    static constexpr std::uint64_t kindMask = 0xFF;
    static constexpr int stampShift = 32;

    Value(ValueKind kind, std::uint64_t payload, std::uint32_t stamp = 0) noexcept
        : payload_(payload),
          tag_(static_cast<std::uint64_t>(kind) | (static_cast<std::uint64_t>(stamp) << stampShift)) {}

    explicit Value(const Words& words) noexcept : payload_(words.payload), tag_(words.tag) {}

    static std::uint32_t nextNanStamp() noexcept;

    // A word read on its own, in a general register. Left alone, the compiler
    // reads both words of a slot with one 16-byte load, which cannot take its
    // data from the two 8-byte stores that just wrote the slot and waits for
    // them to retire (a store-forwarding stall on every copy of a fresh value).
    [[nodiscard]] static std::uint64_t wordOf(std::uint64_t word) noexcept {
#if defined(__GNUC__)
        asm("" : "+r"(word));
#endif
        return word;
    }

    std::uint64_t payload_ = 0;
    std::uint64_t tag_ = 0;
};

static_assert(sizeof(Value) == 16, "a value slot is 16 bytes");

[[nodiscard]] inline ValueKind visitedKind(const Value& value) noexcept { return value.kind(); }

}  // namespace vesk::truffle::RuntimeValues
