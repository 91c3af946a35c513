#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>

namespace vesk::truffle {

// One allocation that several shared objects made together are placed in,
// each with its reference counts (allocate_shared with a RoomAllocator): a
// new object state and its first cells, view and published record cost one
// allocation instead of four. Only the memory is shared: each piece keeps
// its own owners and dies when they are gone; the room is freed with the
// last piece placed through it. A piece that finds the room full is
// allocated on its own, and still holds the room until it dies (so the
// allocator in its counts can always ask the room whether it holds it).
// As a memory resource it places a container's storage the same way (the
// first view's vector of cells).
class SharedRoom final : public std::pmr::memory_resource {
public:
    // A room of `bytes`, held by the caller until it calls release().
    [[nodiscard]] static SharedRoom* open(std::size_t bytes) {
        return new (::operator new(sizeof(SharedRoom) + bytes)) SharedRoom(bytes);
    }

    SharedRoom(const SharedRoom&) = delete;
    SharedRoom& operator=(const SharedRoom&) = delete;

    // `bytes` at `alignment` from the room, or null when it has no such room
    // left; either way the piece holds the room until give() or release().
    [[nodiscard]] void* take(std::size_t bytes, std::size_t alignment) noexcept {
        pieces_.fetch_add(1, std::memory_order_relaxed);
        const std::size_t start = (used_ + alignment - 1) / alignment * alignment;
        if (alignment > alignof(SharedRoom) || start + bytes > size_) {
            return nullptr;
        }
        used_ = start + bytes;
        return base() + start;
    }
    [[nodiscard]] bool holds(const void* place) const noexcept {
        const auto address = reinterpret_cast<std::uintptr_t>(place);
        const auto first = reinterpret_cast<std::uintptr_t>(base());
        return address >= first && address < first + size_;
    }
    // The room whose first piece `place` is (take()'s first answer): a piece
    // that is no shared object, such as the guest object that owns the
    // state placed after it, finds its room by its own address.
    [[nodiscard]] static SharedRoom& ofFirstPiece(void* place) noexcept {
        return *(static_cast<SharedRoom*>(place) - 1);
    }
    // Lets go of one hold: a piece's, or the maker's.
    void release() noexcept {
        if (pieces_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            this->~SharedRoom();
            ::operator delete(static_cast<void*>(this));
        }
    }

private:
    explicit SharedRoom(std::size_t size) noexcept : size_(size) {}
    ~SharedRoom() override = default;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (void* place = take(bytes, alignment); place != nullptr) {
            return place;
        }
        try {
            return ::operator new(bytes, std::align_val_t(alignment));
        } catch (...) {
            release();
            throw;
        }
    }
    void do_deallocate(void* place, std::size_t /*bytes*/, std::size_t alignment) override {
        if (!holds(place)) {
            ::operator delete(place, std::align_val_t(alignment));
        }
        release();
    }
    [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    [[nodiscard]] std::byte* base() noexcept { return reinterpret_cast<std::byte*>(this + 1); }
    [[nodiscard]] const std::byte* base() const noexcept { return reinterpret_cast<const std::byte*>(this + 1); }

    std::atomic<std::size_t> pieces_{1};
    const std::size_t size_;
    std::size_t used_ = 0;  // only while the maker places pieces, on its thread
};

// The allocator that places pieces in a room (allocate_shared keeps a copy
// of it in each piece's counts, and frees through it).
template <typename T>
class RoomAllocator {
public:
    using value_type = T;

    explicit RoomAllocator(SharedRoom& room) noexcept : room_(&room) {}
    template <typename U>
    RoomAllocator(const RoomAllocator<U>& other) noexcept : room_(other.room()) {}  // NOLINT: rebinding

    [[nodiscard]] T* allocate(std::size_t count) {
        if (void* place = room_->take(count * sizeof(T), alignof(T)); place != nullptr) {
            return static_cast<T*>(place);
        }
        try {
            return std::allocator<T>().allocate(count);
        } catch (...) {
            room_->release();
            throw;
        }
    }
    void deallocate(T* place, std::size_t count) noexcept {
        if (!room_->holds(place)) {
            std::allocator<T>().deallocate(place, count);
        }
        room_->release();
    }

    [[nodiscard]] SharedRoom* room() const noexcept { return room_; }
    template <typename U>
    [[nodiscard]] bool operator==(const RoomAllocator<U>& other) const noexcept {
        return room_ == other.room();
    }

private:
    SharedRoom* room_;
};

}  // namespace vesk::truffle
