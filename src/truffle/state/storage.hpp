#pragma once

#include <memory>

#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {
class ReferenceTracer;
}  // namespace vesk::truffle::RuntimeValues

// The unit of retained container state that a transaction views, copies on
// first write and applies in place at the outermost commit.
namespace vesk::truffle::RuntimeCollections {

// RuntimeCollections$Storage over one host value of type T. `Functions`
// supplies the stateless copy and apply functions of the collection kind:
//   static T copy(const T& source);                 // shallow, same order
//   static void apply(T& stored, const T& copy);    // in place; `stored` keeps its identity
// and, for host values that hold guest values, what the cycle collector needs:
//   static void trace(const T& stored, RuntimeValues::ReferenceTracer& tracer);
//   static void clear(T& stored) noexcept;          // drops every guest value
// The storage lives inside its owning heap value, which a transaction retains
// while it holds a copy.
template <typename T, typename Functions>
class Storage final : public StorageBase {
public:
    template <typename... Args>
    explicit Storage(const RuntimeValues::HeapObject& owner, Args&&... args)
        : StorageBase(owner), stored_(std::forward<Args>(args)...) {}

    // stateView: the value as the calling thread's transaction chain sees it.
    [[nodiscard]] const T& view() const {
        RuntimeStateTransaction* transaction = RuntimeStateTransaction::current();
        if (transaction == nullptr) [[likely]] {
            return stored_;
        }
        const std::shared_ptr<void>* copy = transaction->find(*this);
        return copy == nullptr ? stored_ : *static_cast<const T*>(copy->get());
    }

    // stateWrite: the value to mutate in place; a private copy inside a
    // transaction. Not to be kept across operations.
    [[nodiscard]] T& write() {
        RuntimeStateTransaction* transaction = RuntimeStateTransaction::current();
        if (transaction == nullptr) [[likely]] {
            return stored_;
        }
        return *static_cast<T*>(transaction->write(*this).get());
    }

    // The view together with what keeps it alive: an iterator made over a
    // transaction's copy keeps iterating it after the transaction moved on.
    [[nodiscard]] std::shared_ptr<const T> viewHolder() const {
        RuntimeStateTransaction* transaction = RuntimeStateTransaction::current();
        const std::shared_ptr<void>* copy = transaction == nullptr ? nullptr : transaction->find(*this);
        if (copy == nullptr) {
            return {std::shared_ptr<const T>(), &stored_};  // non-owning; the owner is retained separately
        }
        return std::static_pointer_cast<const T>(*copy);
    }

    // The stored value itself, bypassing any transaction.
    [[nodiscard]] const T& stored() const noexcept { return stored_; }
    // The same to change in place, for a caller that found no transaction
    // open (what write() then gives, without its test and call).
    [[nodiscard]] T& storedOutsideTransaction() noexcept { return stored_; }

    // The cycle collector's view: the stored value's guest values, and their
    // release when the owner is freed with a garbage cycle. A transaction's
    // copies are not the owner's: the journal holds them, and what they hold
    // stays alive through it.
    void traceStored(RuntimeValues::ReferenceTracer& tracer) const { Functions::trace(stored_, tracer); }
    void clearStored() noexcept { Functions::clear(stored_); }

private:
    [[nodiscard]] std::shared_ptr<void> copyOf(const void* source) const override {
        const T& from = source == nullptr ? stored_ : *static_cast<const T*>(source);
        return std::make_shared<T>(Functions::copy(from));
    }
    void apply(const void* copy) override { Functions::apply(stored_, *static_cast<const T*>(copy)); }

    T stored_;
};

}  // namespace vesk::truffle::RuntimeCollections
