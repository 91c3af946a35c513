#include "truffle/values/cycle_collector.hpp"

#include <algorithm>
#include <mutex>
#include <new>
#include <span>
#include <utility>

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

std::vector<HeapObject*> CycleCollector::takeCandidates() {
    std::vector<const HeapObject*> taken;
    {
        const std::lock_guard guard(lock_);
        taken.swap(candidates_);
    }
    // Their buffered marks go when the gray pass paints them (every
    // candidate is painted): touching each one here would cost a cache miss
    // per candidate.
    std::vector<HeapObject*> roots;
    roots.reserve(taken.size());
    for (const HeapObject* candidate : taken) {
        if (candidate != nullptr) {
            roots.push_back(const_cast<HeapObject*>(candidate));
        }
    }
    return roots;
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

// The values a collection reached from its candidates, with the references
// each holds. The gray pass traces every value once and logs its references;
// the later passes follow the log, touching only the headers of the values
// named, never a value's contents again. While a collection runs, a value's
// slot word (free: nothing is buffered meanwhile) holds its place in the log.
// Counts move by plain loads and stores: nothing else touches guest values
// while a collection runs.
class CycleCollector::Graph final : public ReferenceTracer {
public:
    enum Colour : std::uint8_t { Black = 0, Gray = 1, White = 2 };

    [[nodiscard]] static Colour colour(const HeapObject& object) noexcept {
        return static_cast<Colour>(object.cycleMarks_.load(std::memory_order_relaxed) & HeapObject::colourMask);
    }
    // Also takes the buffered mark away: only candidates taken out of the
    // buffer for this collection carry one while it paints, and every one of
    // them is painted.
    static void paint(const HeapObject& object, Colour colour, std::uint8_t flags = 0) noexcept {
        const auto kept = static_cast<std::uint8_t>(~(HeapObject::colourMask | HeapObject::buffered));
        const auto marks =
            static_cast<std::uint8_t>((object.cycleMarks_.load(std::memory_order_relaxed) & kept) | colour | flags);
        object.cycleMarks_.store(marks, std::memory_order_relaxed);
    }
    [[nodiscard]] static std::uint32_t count(const HeapObject& object) noexcept {
        return object.references_.load(std::memory_order_relaxed);
    }
    static void adjust(const HeapObject& object, std::int32_t delta) noexcept {
        object.references_.store(count(object) + static_cast<std::uint32_t>(delta), std::memory_order_relaxed);
    }

    // Trial deletion: every reference among the values the roots reach is
    // subtracted from the count of the value it names.
    void markGray(const std::vector<HeapObject*>& roots) {
        for (std::size_t index = 0; index < roots.size(); ++index) {
            prefetch(roots, index);
            HeapObject* root = roots[index];
            if (colour(*root) != Gray) {
                paint(*root, Gray);
                work_.push_back(root);
                while (!work_.empty()) {
                    prefetchBelowTop(work_);
                    HeapObject* object = work_.back();
                    work_.pop_back();
                    object->candidateSlot_ = starts_.size();
                    starts_.push_back(references_.size());
                    object->traceReferences(*this);
                }
            }
        }
        starts_.push_back(references_.size());
    }

    // Values still referenced are held from outside: they and all they reach
    // are restored. The others turn white.
    void scan(const std::vector<HeapObject*>& roots) {
        for (std::size_t index = 0; index < roots.size(); ++index) {
            prefetch(roots, index);
            work_.push_back(roots[index]);
            while (!work_.empty()) {
                HeapObject* object = work_.back();
                work_.pop_back();
                if (colour(*object) != Gray) {
                    continue;
                }
                if (count(*object) > 0) {
                    scanBlack(*object);
                    continue;
                }
                paint(*object, White);
                ++whites_;
                for (HeapObject* named : referencesOf(*object)) {
                    if (colour(*named) == Gray) {
                        work_.push_back(named);
                    }
                }
            }
        }
    }

    // The white values: garbage, referenced only by each other. Each is
    // marked held (never buffered while the collector frees it).
    [[nodiscard]] std::vector<HeapObject*> collectWhite(const std::vector<HeapObject*>& roots) {
        std::vector<HeapObject*> garbage;
        for (std::size_t index = 0; whites_ != 0 && index < roots.size(); ++index) {
            if (colour(*roots[index]) != White) {
                continue;
            }
            paint(*roots[index], Black, HeapObject::held);
            garbage.push_back(roots[index]);
            work_.push_back(roots[index]);
            while (!work_.empty()) {
                HeapObject* object = work_.back();
                work_.pop_back();
                for (HeapObject* named : referencesOf(*object)) {
                    if (colour(*named) == White) {
                        paint(*named, Black, HeapObject::held);
                        garbage.push_back(named);
                        work_.push_back(named);
                    }
                }
            }
        }
        return garbage;
    }

    // Gives the garbage values' references back to the values they name.
    void restore(const std::vector<HeapObject*>& garbage) const noexcept {
        for (const HeapObject* object : garbage) {
            for (const HeapObject* named : referencesOf(*object)) {
                adjust(*named, 1);
            }
        }
    }

    // The values traced.
    [[nodiscard]] std::size_t size() const noexcept { return starts_.empty() ? 0 : starts_.size() - 1; }

private:
    static constexpr std::size_t prefetchDistance = 8;

    // Candidates lie anywhere in memory: the root loops ask for the header a
    // few candidates ahead.
    static void prefetch(const std::vector<HeapObject*>& roots, std::size_t index) noexcept {
        if (index + prefetchDistance < roots.size()) {
            __builtin_prefetch(roots[index + prefetchDistance]);
        }
    }
    // Likewise down a work stack: a wide value (a list of a million objects)
    // pushes all it names at once.
    static void prefetchBelowTop(const std::vector<HeapObject*>& work) noexcept {
        if (work.size() > prefetchDistance) {
            __builtin_prefetch(work[work.size() - 1 - prefetchDistance]);
        }
    }

    void reached(HeapObject& object) override {
        references_.push_back(&object);
        adjust(object, -1);
        if (colour(object) != Gray) {
            paint(object, Gray);
            work_.push_back(&object);
        }
    }

    [[nodiscard]] std::span<HeapObject* const> referencesOf(const HeapObject& object) const noexcept {
        const std::size_t place = object.candidateSlot_;
        return {references_.data() + starts_[place], references_.data() + starts_[place + 1]};
    }

    void scanBlack(HeapObject& from) {
        paint(from, Black);
        blackWork_.push_back(&from);
        while (!blackWork_.empty()) {
            prefetchBelowTop(blackWork_);
            const HeapObject* object = blackWork_.back();
            blackWork_.pop_back();
            for (HeapObject* named : referencesOf(*object)) {
                adjust(*named, 1);
                if (colour(*named) != Black) {
                    paint(*named, Black);
                    blackWork_.push_back(named);
                }
            }
        }
    }

    std::vector<HeapObject*> work_;
    std::vector<HeapObject*> blackWork_;
    std::vector<HeapObject*> references_;  // every traced value's references, value after value
    std::vector<std::size_t> starts_;       // where each traced value's references begin; then the end
    std::size_t whites_ = 0;
};

CycleCollector::Statistics CycleCollector::collect() noexcept {
    if (draining || collecting_.exchange(true, std::memory_order_relaxed)) {
        return {};
    }
    Statistics statistics;
    std::vector<HeapObject*> garbage;
    {
        const std::vector<HeapObject*> roots = takeCandidates();
        statistics.candidates = roots.size();
        Graph graph;
        graph.markGray(roots);
        graph.scan(roots);
        garbage = graph.collectWhite(roots);
        statistics.traced = graph.size();
        graph.restore(garbage);
    }  // candidates that stay live may die from here on

    // Hold each garbage value, break all their references and let go: each
    // dies by its last release, as any value does.
    for (const HeapObject* object : garbage) {
        Graph::adjust(*object, 1);
    }
    for (HeapObject* object : garbage) {
        object->clearReferences();
    }
    for (const HeapObject* object : garbage) {
        object->cycleMarks_.store(0, std::memory_order_relaxed);
        object->release();
    }
    statistics.reclaimed = garbage.size();

    last_ = statistics;
    budget_.store(std::max(minimumBudget, statistics.traced), std::memory_order_relaxed);
    pressure_.store(0, std::memory_order_relaxed);
    collecting_.store(false, std::memory_order_relaxed);
    return statistics;
}

}  // namespace vesk::truffle::RuntimeValues
