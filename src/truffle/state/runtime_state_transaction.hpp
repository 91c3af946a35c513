#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "execution/state_migration.hpp"
#include "truffle/state/storage_base.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
class GuestCallbackScheduler;
}  // namespace vesk::execution

namespace vesk::truffle {

// The per-thread, nesting state transaction. The first write of a storage
// inside a transaction makes a private copy; later reads on this thread see
// the copy; a nested commit hands its copies to the parent and the outermost
// commit applies them in place; a close without commit drops them. Object
// field cells and staged migration contexts live in its object journal
// (object_journal.hpp), made on first use. An object's configured fields are
// a storage like a container's, so they need no journal of their own: a
// configuration only read is never copied nor written back.
//
// Object preparation (object_preparation.hpp) brings a guest object to a
// layout inside a transaction. The retained values it is given as roots are
// transformed at its commit (state_transform.hpp) to the types they are
// retained as. After-commit actions run once the outermost transaction has
// committed and closed.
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

    // Opens a transaction nested in the thread's current one and makes it
    // current. With an execution, the thread counts as migrating for that
    // run's scheduler while the transaction is open.
    [[nodiscard]] static std::unique_ptr<RuntimeStateTransaction> open(execution::ExecutionState* execution = nullptr);

    // The run that owns the transaction, or null.
    [[nodiscard]] execution::ExecutionState* execution() const noexcept { return execution_; }

    // This transaction's copy of the storage, else the nearest ancestor's, else null.
    [[nodiscard]] const std::shared_ptr<void>* find(const RuntimeCollections::StorageBase& storage) const;
    // This transaction's private copy, made from the chain's view on first use.
    [[nodiscard]] const std::shared_ptr<void>& write(RuntimeCollections::StorageBase& storage);

    void afterCommit(Action action);

    // Adds retained values for the commit to transform, after refusing (the
    // state stays as it is) while an active iterator among the values they
    // reach yields elements of a type whose shape changes.
    void include(std::span<const RuntimeValues::Value> roots);

    // This transaction's object journal, or null while it has staged nothing.
    [[nodiscard]] const ObjectJournal* objectJournal() const noexcept { return objects_.get(); }
    // This transaction's object journal, made on first use.
    [[nodiscard]] ObjectJournal& objectJournalForWrite();

    // Transforms the roots (each may bring more: the list is walked to its
    // end) and validates every context's coverage, then hands the staged
    // cells, copies and migration contexts to the parent, or, when outermost,
    // stores the cells, applies the copies and publishes the candidate views;
    // then marks the transaction committed. Only the transformation and the
    // validation fail: nothing is applied before every check has passed.
    void commit();
    // Ends the transaction (again: nothing). Restores the parent as current.
    // After a commit: the actions move to the parent, or run in order when
    // outermost; every action runs, and the first failure leaves close with
    // the later ones suppressed in it. Closes the contexts unless a parent
    // took them.
    void close();

    [[nodiscard]] RuntimeStateTransaction* parent() const noexcept { return parent_; }
    [[nodiscard]] bool committed() const noexcept { return committed_; }
    [[nodiscard]] bool closed() const noexcept { return closed_; }

private:
    explicit RuntimeStateTransaction(execution::ExecutionState* execution) noexcept;

    struct StorageCopy {
        RuntimeCollections::StorageBase* storage;
        RuntimeValues::Ref<const RuntimeValues::HeapObject> owner;  // keeps the storage alive
        std::shared_ptr<void> copy;
    };
    static constinit inline thread_local RuntimeStateTransaction* currentSlot = nullptr;

    RuntimeStateTransaction* parent_;
    execution::ExecutionState* execution_;
    std::optional<execution::StateMigrationMark> migrationMark_;
    std::unordered_map<const RuntimeCollections::StorageBase*, StorageCopy> storageCopies_;
    std::unique_ptr<ObjectJournal> objects_;
    std::vector<Action> afterCommit_;
    std::vector<RuntimeValues::Value> pendingRoots_;
    bool committed_ = false;
    bool closed_ = false;
};

namespace RuntimeValues {

// Runs the action now when the thread has no transaction, else defers it to
// the outermost commit (dropped if a transaction of the chain rolls back).
void afterStateCommit(RuntimeStateTransaction::Action action);

// Whether the thread's innermost transaction belongs to the run of `scheduler`.
[[nodiscard]] bool migrating(const execution::GuestCallbackScheduler& scheduler) noexcept;

// Opens a transaction for a state update of `execution` (may be null),
// nested in the current one, and includes `roots` in it. Its caller
// prepares, commits and closes it; a failing inclusion leaves none open.
[[nodiscard]] std::unique_ptr<RuntimeStateTransaction> prepareState(std::span<const Value> roots,
                                                                    execution::ExecutionState* execution);

}  // namespace RuntimeValues

}  // namespace vesk::truffle
