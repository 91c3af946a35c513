#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "truffle/state/storage_base.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle {

// The per-thread, nesting state transaction: its storage side. The first write
// of a storage inside a transaction makes a private copy; later reads on this
// thread see the copy; a nested commit hands its copies to the parent and the
// outermost commit applies them in place; a close without commit drops them.
// After-commit actions run once the outermost transaction has committed and
// closed. Object cells, configuration maps, migration contexts and roots join
// this class with the object field state.
class RuntimeStateTransaction {
public:
    using Action = std::function<void()>;

    RuntimeStateTransaction(const RuntimeStateTransaction&) = delete;
    RuntimeStateTransaction& operator=(const RuntimeStateTransaction&) = delete;
    // A transaction destroyed while open is closed without committing.
    ~RuntimeStateTransaction();

    // The thread's innermost open transaction, or null: the one thread-local
    // load on every state access.
    [[nodiscard]] static RuntimeStateTransaction* current() noexcept { return currentSlot; }

    // Opens a transaction nested in the thread's current one and makes it current.
    [[nodiscard]] static std::unique_ptr<RuntimeStateTransaction> open();

    // This transaction's copy of the storage, else the nearest ancestor's, else null.
    [[nodiscard]] const std::shared_ptr<void>* find(const RuntimeCollections::StorageBase& storage) const;
    // This transaction's private copy, made from the chain's view on first use.
    [[nodiscard]] const std::shared_ptr<void>& write(RuntimeCollections::StorageBase& storage);

    void afterCommit(Action action);

    // Hands the copies and actions to the parent, or applies the copies when
    // outermost; then marks the transaction committed.
    void commit();
    // Ends the transaction (again: nothing). Restores the parent as current.
    // After a commit: the actions move to the parent, or run in order when
    // outermost (a failing one ends the loop and leaves close with its failure).
    void close();

    [[nodiscard]] RuntimeStateTransaction* parent() const noexcept { return parent_; }
    [[nodiscard]] bool committed() const noexcept { return committed_; }
    [[nodiscard]] bool closed() const noexcept { return closed_; }

private:
    RuntimeStateTransaction() noexcept;

    struct StorageCopy {
        RuntimeCollections::StorageBase* storage;
        RuntimeValues::Ref<const RuntimeValues::HeapObject> owner;  // keeps the storage alive
        std::shared_ptr<void> copy;
    };

    static constinit inline thread_local RuntimeStateTransaction* currentSlot = nullptr;

    RuntimeStateTransaction* parent_;
    std::unordered_map<const RuntimeCollections::StorageBase*, StorageCopy> storageCopies_;
    std::vector<Action> afterCommit_;
    bool committed_ = false;
    bool closed_ = false;
};

namespace RuntimeValues {

// Runs the action now when the thread has no transaction, else defers it to
// the outermost commit (dropped if a transaction of the chain rolls back).
void afterStateCommit(RuntimeStateTransaction::Action action);

}  // namespace RuntimeValues

}  // namespace vesk::truffle
