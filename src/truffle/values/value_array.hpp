#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

// The growable element array of guest lists and arrays. It knows whether it
// may hold heap values (a flag set by every store of one, cleared only when
// the array is emptied); while it holds plain values only, copying it is one
// block copy and destroying it releases nothing. Slots are written only
// through the methods below, so the flag cannot be bypassed. Value slots are
// moved by byte copies: a slot has no self-references.
class ValueArray {
public:
    ValueArray() noexcept = default;
    // Takes the elements over.
    explicit ValueArray(std::vector<Value>&& values) {
        reserve(values.size());
        for (Value& value : values) {
            push_back(std::move(value));
        }
    }
    ValueArray(std::initializer_list<Value> values) {
        reserve(values.size());
        for (const Value& value : values) {
            push_back(value);
        }
    }
    ValueArray(const ValueArray& other) : mayHoldHeap_(other.mayHoldHeap_) {
        if (other.size_ == 0) {
            return;
        }
        data_ = allocate(other.size_);
        capacity_ = other.size_;
        std::memcpy(static_cast<void*>(data_), other.data_, other.size_ * sizeof(Value));
        size_ = other.size_;
        if (mayHoldHeap_) {
            for (std::size_t index = 0; index < size_; ++index) {
                if (data_[index].isHeap()) {
                    data_[index].heap()->retain();
                }
            }
        }
    }
    ValueArray(ValueArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          mayHoldHeap_(std::exchange(other.mayHoldHeap_, false)) {}
    ValueArray& operator=(ValueArray other) noexcept {
        swap(other);
        return *this;
    }
    ~ValueArray() {
        destroyElements(0);
        ::operator delete(static_cast<void*>(data_));
    }

    void swap(ValueArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(mayHoldHeap_, other.mayHoldHeap_);
    }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] const Value* data() const noexcept { return data_; }
    [[nodiscard]] const Value* begin() const noexcept { return data_; }
    [[nodiscard]] const Value* end() const noexcept { return data_ + size_; }
    [[nodiscard]] const Value& operator[](std::size_t index) const noexcept { return data_[index]; }
    [[nodiscard]] bool mayHoldHeap() const noexcept { return mayHoldHeap_; }

    void reserve(std::size_t capacity) {
        if (capacity > capacity_) {
            reallocate(capacity);
        }
    }

    void push_back(Value value) {
        if (size_ == capacity_) {
            reallocate(capacity_ == 0 ? 4 : capacity_ * 2);
        }
        place(data_ + size_, std::move(value));
        ++size_;
    }

    void insert(std::size_t index, Value value) {
        if (size_ == capacity_) {
            reallocate(capacity_ == 0 ? 4 : capacity_ * 2);
        }
        std::memmove(static_cast<void*>(data_ + index + 1), data_ + index, (size_ - index) * sizeof(Value));
        place(data_ + index, std::move(value));
        ++size_;
    }

    // Stores a plain value over a plain slot: the two words, nothing to
    // retain or release. Whether the slot was plain and took the value.
    [[nodiscard, gnu::always_inline]] bool storePlain(std::size_t index, const Value& value) noexcept {
        Value& slot = data_[index];
        if (slot.isHeap()) {
            return false;
        }
        slot.assignPlain(value);
        return true;
    }

    // Replaces the slot; returns what it held.
    Value set(std::size_t index, Value value) {
        mayHoldHeap_ = mayHoldHeap_ || value.isHeap();
        std::swap(data_[index], value);
        return value;
    }

    // Removes the slot and returns what it held.
    Value erase(std::size_t index) {
        Value removed = std::move(data_[index]);
        data_[index].~Value();
        std::memmove(static_cast<void*>(data_ + index), data_ + index + 1, (size_ - index - 1) * sizeof(Value));
        --size_;
        return removed;
    }

    // Drops the slots from `size` on.
    void truncate(std::size_t size) noexcept {
        if (size < size_) {
            destroyElements(size);
            size_ = size;
        }
    }

    void clear() noexcept {
        truncate(0);
        mayHoldHeap_ = false;
    }

private:
    [[nodiscard]] static Value* allocate(std::size_t count) {
        return static_cast<Value*>(::operator new(count * sizeof(Value)));
    }

    void place(Value* slot, Value value) {
        mayHoldHeap_ = mayHoldHeap_ || value.isHeap();
        new (slot) Value(std::move(value));
    }

    void reallocate(std::size_t capacity) {
        Value* data = allocate(capacity);
        if (size_ != 0) {
            std::memcpy(static_cast<void*>(data), data_, size_ * sizeof(Value));
        }
        ::operator delete(static_cast<void*>(data_));
        data_ = data;
        capacity_ = capacity;
    }

    void destroyElements(std::size_t from) noexcept {
        if (!mayHoldHeap_) {
            return;  // plain slots need no destruction
        }
        for (std::size_t index = from; index < size_; ++index) {
            data_[index].~Value();
        }
    }

    Value* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mayHoldHeap_ = false;
};

}  // namespace vesk::truffle::RuntimeValues
