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
// closed. Object field cells and staged migration contexts live in its object
// journal (object_journal.hpp), made on first use. Configuration maps,
// migration roots and object preparation join this class with the full
// migration machinery.
class RuntimeStateTransaction {
public:
    using Action = std::function<void()>;
    class ObjectJournal;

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

    // This transaction's object journal, or null while it has staged nothing.
    [[nodiscard]] const ObjectJournal* objectJournal() const noexcept { return objects_.get(); }
    // This transaction's object journal, made on first use.
    [[nodiscard]] ObjectJournal& objectJournalForWrite();

    // Hands the staged cells, copies and migration contexts to the parent, or,
    // when outermost, stores the cells, applies the copies and publishes the
    // candidate views; then marks the transaction committed.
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
    std::unique_ptr<ObjectJournal> objects_;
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
