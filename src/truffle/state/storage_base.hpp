#pragma once

#include <memory>

#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeCollections {

// What a state transaction needs of any storage, whatever its host value:
// make a private copy and write a copy back in place. Storage<T, Functions>
// (storage.hpp) is the one implementation.
class StorageBase {
public:
    StorageBase(const StorageBase&) = delete;
    StorageBase& operator=(const StorageBase&) = delete;

    // The heap value that embeds this storage; a transaction retains it while
    // it holds a copy, so the storage outlives the journal entry.
    [[nodiscard]] const RuntimeValues::HeapObject& owner() const noexcept { return owner_; }

    // A new, independent host value equal to `source` (the stored value when
    // `source` is null).
    [[nodiscard]] virtual std::shared_ptr<void> copyOf(const void* source) const = 0;
    // Makes the stored value equal to `copy`, keeping its identity.
    virtual void apply(const void* copy) = 0;

protected:
    explicit StorageBase(const RuntimeValues::HeapObject& owner) noexcept : owner_(owner) {}
    ~StorageBase() = default;

private:
    const RuntimeValues::HeapObject& owner_;
};

}  // namespace vesk::truffle::RuntimeCollections
