#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "truffle/state/spin_lock.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

// Frees reference cycles of guest values: synchronous trial deletion over the
// cycle candidates (docs/memory.md). A release that leaves a value of a kind
// that holds references still referenced buffers it as a candidate, once until
// the next collection. A collection then
//   - marks gray: from each candidate, traces every value reached once,
//     counting for each the references that traced values hold to it;
//   - scans: a value whose count exceeds those references is held from
//     outside the traced values (a local, a host object, a transaction's
//     journal) and lives, with everything it reaches;
//   - frees the rest: their references are only each other's.
// Values reachable from a live local, a host object or an open transaction are
// therefore never freed, without any root being registered.
//
// Collections run on the thread whose allocation makes one due, or through
// collect(). Either way the thread must hold the run lock: trial deletion
// moves reference counts, so no other thread may touch guest values while one
// runs. Buffering itself is safe from any thread.
class CycleCollector {
public:
    struct Statistics {
        std::size_t candidates = 0;  // buffered values examined as possible roots
        std::size_t traced = 0;      // values the trial deletion visited
        std::size_t reclaimed = 0;   // values freed as parts of garbage cycles
    };

    // A collection is due once allocations of kinds that hold references and
    // new candidates together reach the budget: at least this many, else as
    // many as the last collection traced, so that collecting costs a bounded
    // share of the work that made it due, however large the live heap.
    static constexpr std::size_t minimumBudget = 10'000;

    // The process's collector: guest values form one heap.
    [[nodiscard]] static CycleCollector& process() noexcept;

    CycleCollector(const CycleCollector&) = delete;
    CycleCollector& operator=(const CycleCollector&) = delete;

    // Collects now (the caller holds the run lock). Inside a collection or a
    // destruction on this thread it does nothing and reports zeros.
    Statistics collect() noexcept;

    // The values buffered as candidates now.
    [[nodiscard]] std::size_t candidateCount();
    // The figures of the last collection.
    [[nodiscard]] Statistics lastCollection() const noexcept { return last_; }

private:
    friend class HeapObject;
    class Graph;

    CycleCollector();
    ~CycleCollector();

    // The release of a value that holds references and is not buffered.
    void releaseUnbuffered(const HeapObject& object) noexcept;
    // A buffered value dies: its slot is emptied.
    void forget(const HeapObject& object) noexcept;
    // An allocation of a kind that holds references.
    void allocated() noexcept;

    // Appends the candidate; false when the buffer cannot grow. Under lock_.
    bool buffer(const HeapObject& object) noexcept;
    // Empties the slot of a buffered value. Under lock_.
    void unbuffer(const HeapObject& object) noexcept;
    // The candidates, taken out of the buffer (still marked buffered: the
    // gray pass takes each mark away in the candidate's turn).
    [[nodiscard]] std::span<const HeapObject* const> takeCandidates();
    // Buffers again the live roots that host code holds through their host
    // objects (HeapObject::heldThroughHost): their pairs are offered again at
    // each collection until host code lets go.
    void keepBuffered(std::span<const HeapObject* const> roots, const Graph& graph) noexcept;
    void countPressure() noexcept;

    SpinLock lock_;
    std::vector<const HeapObject*> candidates_;  // guarded by lock_; null where a candidate died
    std::atomic<std::size_t> pressure_{0};
    std::atomic<std::size_t> budget_{minimumBudget};
    std::atomic<bool> collecting_{false};
    Statistics last_;
    // Kept from one collection to the next (collections run one at a time):
    // the buffer taken and the graph, their room kept up to a bound, so that
    // the frequent small collections allocate nothing.
    std::vector<const HeapObject*> taken_;
    std::unique_ptr<Graph> graph_;
};

}  // namespace vesk::truffle::RuntimeValues
