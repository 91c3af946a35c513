#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vesk::execution {

// A fresh identity for a per-thread slot; never reused within the process.
[[nodiscard]] std::uint64_t newThreadSlotId() noexcept;

// One value per thread for one owner object. Plain `thread_local` is one per thread for the whole
// process; several schedulers or context slots may exist at once (tests, one
// per run), so each slot keys its per-thread values by an identity of its own.
// A value is only ever touched by its own thread.
template <typename T>
class ThreadLocalSlot {
public:
    ThreadLocalSlot() : id_(newThreadSlotId()) {}
    ThreadLocalSlot(const ThreadLocalSlot&) = delete;
    ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;

    // The current thread's value, or nullptr when it has none.
    [[nodiscard]] const T* get() const {
        for (auto& [id, value] : threadValues()) {
            if (id == id_) {
                return &value;
            }
        }
        return nullptr;
    }

    void set(T value) const {
        auto& values = threadValues();
        for (auto& [id, held] : values) {
            if (id == id_) {
                held = std::move(value);
                return;
            }
        }
        values.emplace_back(id_, std::move(value));
    }

    void clear() const {
        auto& values = threadValues();
        for (auto& entry : values) {
            if (entry.first == id_) {
                entry = std::move(values.back());
                values.pop_back();
                return;
            }
        }
    }

    // Binds a value on the current thread until the binding ends; the value in
    // force before (or none) is in force again afterwards.
    class Binding {
    public:
        Binding(const ThreadLocalSlot& slot, T value) : slot_(slot) {
            if (const T* current = slot.get()) {
                previous_ = *current;
                hadPrevious_ = true;
            }
            slot.set(std::move(value));
        }
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;
        ~Binding() {
            if (hadPrevious_) {
                slot_.set(std::move(previous_));
            } else {
                slot_.clear();
            }
        }

    private:
        const ThreadLocalSlot& slot_;
        T previous_{};
        bool hadPrevious_ = false;
    };

private:
    // A thread has values for few slots at a time, so a small vector beats a
    // hash map, and it keeps its capacity, so setting and clearing a value on
    // the host-call path allocates nothing.
    static std::vector<std::pair<std::uint64_t, T>>& threadValues() {
        thread_local std::vector<std::pair<std::uint64_t, T>> values;
        return values;
    }

    std::uint64_t id_;
};

}  // namespace vesk::execution
