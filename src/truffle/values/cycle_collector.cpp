#include "truffle/values/cycle_collector.hpp"

#include <algorithm>
#include <mutex>
#include <new>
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

// One traversal of the trial deletion: what each pass does with a reference
// the traced value names. Counts move by plain loads and stores: nothing else
// touches guest values while a collection runs.
class CycleCollector::Pass final : public ReferenceTracer {
public:
    static constexpr std::size_t prefetchDistance = 8;
    enum class Step { MarkGray, Scan, ScanBlack, CollectWhite, Restore };
    enum Colour : std::uint8_t { Black = 0, Gray = 1, White = 2 };

    [[nodiscard]] static Colour colour(const HeapObject& object) noexcept {
        return static_cast<Colour>(object.cycleMarks_.load(std::memory_order_relaxed) & HeapObject::colourMask);
    }
    // Also takes the buffered mark away: only candidates taken out of the
    // buffer for this collection carry one while it paints.
    static void paint(const HeapObject& object, Colour colour, std::uint8_t flags = 0) noexcept {
        const auto kept = static_cast<std::uint8_t>(~(HeapObject::colourMask | HeapObject::buffered));
        const auto marks =
            static_cast<std::uint8_t>((object.cycleMarks_.load(std::memory_order_relaxed) & kept) | colour | flags);
        object.cycleMarks_.store(marks, std::memory_order_relaxed);
    }
    // Candidates lie anywhere in memory: the root loops ask for the header a
    // few candidates ahead.
    static void prefetch(const std::vector<HeapObject*>& roots, std::size_t index) noexcept {
        if (index + prefetchDistance < roots.size()) {
            __builtin_prefetch(roots[index + prefetchDistance]);
        }
    }
    [[nodiscard]] static std::uint32_t count(const HeapObject& object) noexcept {
        return object.references_.load(std::memory_order_relaxed);
    }
    static void adjust(const HeapObject& object, std::int32_t delta) noexcept {
        object.references_.store(count(object) + static_cast<std::uint32_t>(delta), std::memory_order_relaxed);
    }
    static void trace(const HeapObject& object, ReferenceTracer& tracer) { object.traceReferences(tracer); }
    static void clear(HeapObject& object) noexcept { object.clearReferences(); }

    Pass(Step step, std::vector<HeapObject*>& work, std::vector<HeapObject*>* found = nullptr) noexcept
        : step_(step), work_(work), found_(found) {}

    // Traces every value on the work stack until it is empty.
    void drain() {
        while (!work_.empty()) {
            HeapObject* object = work_.back();
            work_.pop_back();
            trace(*object, *this);
        }
    }

    // The values the gray pass painted.
    [[nodiscard]] std::size_t painted() const noexcept { return painted_; }

private:
    void reached(HeapObject& object) override {
        switch (step_) {
            case Step::MarkGray:
                adjust(object, -1);
                if (colour(object) != Gray) {
                    paint(object, Gray);
                    ++painted_;
                    work_.push_back(&object);
                }
                return;
            case Step::Scan:
                if (colour(object) == Gray) {
                    work_.push_back(&object);
                }
                return;
            case Step::ScanBlack:
                adjust(object, 1);
                if (colour(object) != Black) {
                    paint(object, Black);
                    work_.push_back(&object);
                }
                return;
            case Step::CollectWhite:
                if (colour(object) == White) {
                    paint(object, Black, HeapObject::held);
                    found_->push_back(&object);
                    work_.push_back(&object);
                }
                return;
            case Step::Restore:
                adjust(object, 1);
                return;
        }
    }

    const Step step_;
    std::vector<HeapObject*>& work_;
    std::vector<HeapObject*>* found_;
    std::size_t painted_ = 0;
};

CycleCollector::Statistics CycleCollector::collect() noexcept {
    if (draining || collecting_.exchange(true, std::memory_order_relaxed)) {
        return {};
    }
    using Step = Pass::Step;
    Statistics statistics;
    std::vector<HeapObject*> roots = takeCandidates();
    statistics.candidates = roots.size();
    std::vector<HeapObject*> work;

    // Trial deletion of every reference among the values the candidates reach.
    Pass markGray(Step::MarkGray, work);
    for (std::size_t index = 0; index < roots.size(); ++index) {
        Pass::prefetch(roots, index);
        HeapObject* root = roots[index];
        if (Pass::colour(*root) != Pass::Gray) {
            Pass::paint(*root, Pass::Gray);
            ++statistics.traced;
            work.push_back(root);
            markGray.drain();
        }
    }
    statistics.traced += markGray.painted();

    // Values still referenced are held from outside: restore them and all
    // they reach. The others turn white.
    std::vector<HeapObject*> blackWork;
    Pass scan(Step::Scan, work);
    Pass scanBlack(Step::ScanBlack, blackWork);
    std::size_t whites = 0;
    for (std::size_t index = 0; index < roots.size(); ++index) {
        Pass::prefetch(roots, index);
        work.push_back(roots[index]);
        while (!work.empty()) {
            HeapObject* object = work.back();
            work.pop_back();
            if (Pass::colour(*object) != Pass::Gray) {
                continue;
            }
            if (Pass::count(*object) > 0) {
                Pass::paint(*object, Pass::Black);
                blackWork.push_back(object);
                scanBlack.drain();
            } else {
                Pass::paint(*object, Pass::White);
                ++whites;
                Pass::trace(*object, scan);
            }
        }
    }

    // The white values are garbage, referenced only by each other.
    std::vector<HeapObject*> garbage;
    Pass collectWhite(Step::CollectWhite, work, &garbage);
    for (std::size_t index = 0; whites != 0 && index < roots.size(); ++index) {
        HeapObject* root = roots[index];
        if (Pass::colour(*root) == Pass::White) {
            Pass::paint(*root, Pass::Black, HeapObject::held);
            garbage.push_back(root);
            work.push_back(root);
            collectWhite.drain();
        }
    }
    roots.clear();  // candidates that stay live may die from here on

    // Give back the references among them, hold each, break every reference
    // and let go: each dies by its last release, as any value does.
    Pass restore(Step::Restore, work);
    for (HeapObject* object : garbage) {
        Pass::trace(*object, restore);
    }
    for (HeapObject* object : garbage) {
        Pass::adjust(*object, 1);
    }
    for (HeapObject* object : garbage) {
        Pass::clear(*object);
    }
    for (HeapObject* object : garbage) {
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
