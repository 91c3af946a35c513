#include "truffle/values/cycle_collector.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "truffle/values/reference_tracer.hpp"

namespace vesk::truffle::RuntimeValues {

namespace {

// Objects whose last reference went away while another destruction was
// running on this thread. Destroying a container releases its elements; the
// ones that die then wait on this intrusive list instead of being destroyed
// inside the container's destructor, so destruction depth stays one whatever
// the nesting. Trivially destructible, so it works during thread exit too.
constinit thread_local const HeapObject* pendingDead = nullptr;
constinit thread_local bool draining = false;

// The room in values that the collector keeps between collections for the
// buffer it takes and for its graph (a few MB): larger room, which only a
// large collection needed, is given back after it.
constexpr std::size_t retainedValues = std::size_t{1} << 16;

}  // namespace

// ---- the heap object's lifetime

void HeapObject::destroy(const HeapObject* object) noexcept {
    if ((object->cycleMarks_.load(std::memory_order_relaxed) & buffered) != 0) {
        CycleCollector::process().forget(*object);  // before the slot's word links the dead
    }
    if (draining) {
        object->nextDead_ = pendingDead;
        pendingDead = object;
        return;
    }
    draining = true;
    delete object;
    while (pendingDead != nullptr) {
        const HeapObject* next = pendingDead;
        pendingDead = next->nextDead_;
        delete next;
    }
    draining = false;
}

void HeapObject::releaseCandidate(const HeapObject* object) noexcept {
    if (object->references_.load(std::memory_order_acquire) == 1) {
        // The only holder: no other thread can take a reference meanwhile.
        object->references_.store(0, std::memory_order_relaxed);
        destroy(object);
        return;
    }
    CycleCollector::process().releaseUnbuffered(*object);
}

void HeapObject::allocated() noexcept { CycleCollector::process().allocated(); }

void HeapObject::traceReferences(ReferenceTracer&) const {}

void HeapObject::clearReferences() noexcept {}

bool HeapObject::heldThroughHost() const noexcept { return false; }

// ---- the candidate buffer

CycleCollector& CycleCollector::process() noexcept {
    // Never destroyed: values released during the process's exit still reach it.
    static CycleCollector* const collector = new CycleCollector();
    return *collector;
}

void CycleCollector::releaseUnbuffered(const HeapObject& object) noexcept {
    std::unique_lock guard(lock_);
    // Buffered before the decrement: a thread that then drops the last
    // reference sees the mark and empties the slot under this lock.
    const bool isBuffered = buffer(object);
    if (object.references_.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        guard.unlock();
        if (isBuffered) {
            countPressure();
        }
        return;
    }
    if (isBuffered) {
        unbuffer(object);
    }
    guard.unlock();
    HeapObject::destroy(&object);
}

void CycleCollector::forget(const HeapObject& object) noexcept {
    const std::lock_guard guard(lock_);
    unbuffer(object);
}

bool CycleCollector::buffer(const HeapObject& object) noexcept {
    try {
        candidates_.push_back(&object);
    } catch (const std::bad_alloc&) {
        return false;  // not a candidate: at worst its cycle outlives this memory shortage
    }
    object.candidateSlot_ = candidates_.size() - 1;
    object.cycleMarks_.store(object.cycleMarks_.load(std::memory_order_relaxed) | HeapObject::buffered,
                             std::memory_order_relaxed);
    return true;
}

void CycleCollector::unbuffer(const HeapObject& object) noexcept {
    candidates_[object.candidateSlot_] = nullptr;
    object.cycleMarks_.store(object.cycleMarks_.load(std::memory_order_relaxed) & ~HeapObject::buffered,
                             std::memory_order_relaxed);
    // Values that become candidates and die soon after (the common case) leave
    // no trail of empty slots.
    while (!candidates_.empty() && candidates_.back() == nullptr) {
        candidates_.pop_back();
    }
}

std::size_t CycleCollector::candidateCount() {
    const std::lock_guard guard(lock_);
    return static_cast<std::size_t>(std::count_if(candidates_.begin(), candidates_.end(),
                                                  [](const HeapObject* candidate) { return candidate != nullptr; }));
}

std::span<const HeapObject* const> CycleCollector::takeCandidates() {
    taken_.clear();
    {
        const std::lock_guard guard(lock_);
        taken_.swap(candidates_);  // the buffer keeps the room of the last one taken
    }
    std::erase(taken_, nullptr);
    return taken_;
}

// Counters of the trigger: only when a collection runs depends on them, so a
// lost update between threads costs nothing but timing.
void CycleCollector::countPressure() noexcept {
    pressure_.store(pressure_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void CycleCollector::allocated() noexcept {
    countPressure();
    if (pressure_.load(std::memory_order_relaxed) >= budget_.load(std::memory_order_relaxed) && !draining) {
        static_cast<void>(collect());
    }
}

// ---- the passes

// The values a collection reached from its candidates, each at a place (its
// index here), with the references it holds as places. The gray pass traces
// every value once; the later passes work on these dense arrays alone and
// never touch a value again. No count moves and no mark is left to clear:
// trial deletion subtracts the references from traced values from a copy of
// the count beside the value (what remains are holders from outside), and a
// value is known as
// traced by its slot word (free while the collection runs: nothing is
// buffered meanwhile) naming a place whose record names the value, so stale
// slot words of other collections need no sweep.
class CycleCollector::Graph {
public:
    // Empties the graph for a collection of `candidates`, with room for them
    // and as many values again as a quarter of them: growing a graph of a
    // million values copies all its records.
    void reset(std::size_t candidates) {
        nodes_.clear();
        edges_.clear();
        garbage_.clear();
        nodes_.reserve(candidates + candidates / 4);
    }

    // Traces every value the roots reach, once. Roots are traced in their
    // buffer's order, each by itself: a root another value names is only
    // given its place then, so a chain of candidates is walked as the array
    // it sits in (whose headers can be fetched ahead) rather than link by
    // dependent link. Values that are no candidates are traced from a work
    // stack as they are found.
    void markGray(std::span<const HeapObject* const> roots) {
        for (std::size_t index = 0; index < roots.size(); ++index) {
            if (index + prefetchDistance < roots.size()) {
                __builtin_prefetch(roots[index + prefetchDistance], 1);
            }
            HeapObject& root = *const_cast<HeapObject*>(roots[index]);  // cleared if garbage
            const std::optional<Place> known = placeOf(root);
            const Place place = known.has_value() ? *known : visit(root);
            setMarks(root, marks(root) & ~HeapObject::buffered);
            trace(place);
            while (!work_.empty()) {
                const Place found = work_.back();
                work_.pop_back();
                trace(found);
            }
        }
    }

    // A value whose count exceeds its references from traced values is held
    // from outside them (a local, a host object, a transaction's journal):
    // it and all it reaches live.
    void scan() {
        for (std::size_t place = 0; place < nodes_.size(); ++place) {
            if (nodes_[place].outside > 0) {
                keepFrom(static_cast<Place>(place));
            }
        }
    }

    // The values no holder from outside reaches: garbage, referenced only by
    // each other.
    [[nodiscard]] std::span<HeapObject* const> garbage() {
        for (const Node& node : nodes_) {
            if (!node.live) {
                garbage_.push_back(node.object);
            }
        }
        return garbage_;
    }

    // Lets go of room beyond what a collection of `kept` values needs: a
    // rare large collection leaves no large graph behind.
    void trim(std::size_t kept) noexcept {
        if (std::max({nodes_.capacity(), edges_.capacity(), work_.capacity(), reached_.capacity(), garbage_.capacity()}) > kept) {
            *this = Graph();
        }
    }

    // The values traced.
    [[nodiscard]] std::size_t size() const noexcept { return nodes_.size(); }

    // Whether a root of this collection was found live (after the scan, while
    // no root was buffered again).
    [[nodiscard]] bool live(const HeapObject& root) const noexcept { return nodes_[*placeOf(root)].live; }

private:
    using Place = std::uint32_t;

    struct Node {
        HeapObject* object;
        // Its count (nothing moves it while the collection runs) less the
        // references to it from traced values.
        std::uint32_t outside;
        Place firstEdge = 0;  // its own references: edges_[firstEdge, firstEdge + edgeCount)
        Place edgeCount = 0;
        bool live = false;
    };

    // How far ahead the gray pass asks for a header.
    static constexpr std::size_t prefetchDistance = 8;

    [[nodiscard]] static std::uint8_t marks(const HeapObject& object) noexcept {
        return object.cycleMarks_.load(std::memory_order_relaxed);
    }
    static void setMarks(const HeapObject& object, unsigned value) noexcept {
        object.cycleMarks_.store(static_cast<std::uint8_t>(value), std::memory_order_relaxed);
    }
    // The value's place, if it has one in this collection.
    [[nodiscard]] std::optional<Place> placeOf(const HeapObject& object) const noexcept {
        const std::size_t slot = object.candidateSlot_;
        if (slot < nodes_.size() && nodes_[slot].object == &object) {
            return static_cast<Place>(slot);
        }
        return std::nullopt;
    }

    // Gives a value first found its place. A collection cannot stop half way
    // (the candidates' marks and slot words are moved), so running out of
    // places ends the process like running out of memory.
    Place visit(HeapObject& object) {
        if (nodes_.size() == std::numeric_limits<Place>::max()) {
            std::terminate();
        }
        const auto place = static_cast<Place>(nodes_.size());
        nodes_.push_back(Node{.object = &object, .outside = object.references_.load(std::memory_order_relaxed)});
        object.candidateSlot_ = place;
        return place;
    }

    // Logs the references of the value at `place`. A value found here for
    // the first time is traced from the work stack unless it is a root of
    // this collection (still buffered), traced in its turn.
    void trace(Place place) {
        reached_.clear();
        ReferenceTracer tracer(reached_);
        nodes_[place].object->traceReferences(tracer);
        const auto first = static_cast<Place>(edges_.size());
        for (std::size_t index = 0; index < reached_.size(); ++index) {
            if (index + prefetchDistance < reached_.size()) {
                __builtin_prefetch(reached_[index + prefetchDistance], 1);
            }
            HeapObject& named = *reached_[index];
            if ((marks(named) & HeapObject::exempt) != 0) {
                continue;  // a container whose type holds no references: it leads back to nothing
            }
            const std::optional<Place> known = placeOf(named);
            const Place target = known.has_value() ? *known : visit(named);
            if (!known.has_value() && (marks(named) & HeapObject::buffered) == 0) {
                work_.push_back(target);
            }
            --nodes_[target].outside;
            edges_.push_back(target);
        }
        nodes_[place].firstEdge = first;
        nodes_[place].edgeCount = static_cast<Place>(edges_.size() - first);
    }

    // Marks the value at `place` live with all it reaches.
    void keepFrom(Place place) {
        if (nodes_[place].live) {
            return;
        }
        nodes_[place].live = true;
        work_.push_back(place);
        while (!work_.empty()) {
            const Node& node = nodes_[work_.back()];
            work_.pop_back();
            for (Place edge = node.firstEdge; edge != node.firstEdge + node.edgeCount; ++edge) {
                Node& named = nodes_[edges_[edge]];
                if (!named.live) {
                    named.live = true;
                    work_.push_back(edges_[edge]);
                }
            }
        }
    }

    std::vector<Node> nodes_;            // by place
    std::vector<Place> edges_;           // every traced value's references, value after value
    std::vector<Place> work_;            // places to trace, then to keep
    std::vector<HeapObject*> reached_;  // the references of the value being traced
    std::vector<HeapObject*> garbage_;
};

void CycleCollector::keepBuffered(std::span<const HeapObject* const> roots, const Graph& graph) noexcept {
    const std::lock_guard guard(lock_);
    for (const HeapObject* root : roots) {
        if (graph.live(*root) && root->heldThroughHost()) {
            static_cast<void>(buffer(*root));  // else it waits for its next guest release
        }
    }
}

CycleCollector::CycleCollector() : graph_(std::make_unique<Graph>()) {}

CycleCollector::~CycleCollector() = default;

CycleCollector::Statistics CycleCollector::collect() noexcept {
    if (draining || collecting_.exchange(true, std::memory_order_relaxed)) {
        return {};
    }
    Statistics statistics;
    const std::span<const HeapObject* const> roots = takeCandidates();
    statistics.candidates = roots.size();
    Graph& graph = *graph_;
    graph.reset(roots.size());
    graph.markGray(roots);
    graph.scan();
    const std::span<HeapObject* const> garbage = graph.garbage();
    statistics.traced = graph.size();
    keepBuffered(roots, graph);
    // Candidates that stay live may die from here on.

    // Hold each garbage value (held: never buffered while it is freed), break
    // all their references and let go: each dies by its last release, as any
    // value does.
    for (const HeapObject* object : garbage) {
        object->cycleMarks_.store(HeapObject::held, std::memory_order_relaxed);
        object->retain();
    }
    for (HeapObject* object : garbage) {
        object->clearReferences();
    }
    for (const HeapObject* object : garbage) {
        object->cycleMarks_.store(0, std::memory_order_relaxed);
        object->release();
    }
    statistics.reclaimed = garbage.size();
    graph.trim(retainedValues);
    if (taken_.capacity() > retainedValues) {
        taken_ = {};
    }

    last_ = statistics;
    budget_.store(std::max(minimumBudget, statistics.traced), std::memory_order_relaxed);
    pressure_.store(0, std::memory_order_relaxed);
    collecting_.store(false, std::memory_order_relaxed);
    return statistics;
}

}  // namespace vesk::truffle::RuntimeValues
