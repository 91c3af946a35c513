/*
 * Stacks uncommitted state per thread: a new transaction remembers the one that was current as its
 * parent, so reads search from the innermost outward while writes touch only the innermost map.
 * Callers open, include or write, commit, then close. Commit moves the staged state one level up,
 * or into the storages when there is no parent; close unlinks the transaction and then passes on
 * or runs the deferred actions. Transactions share currentSlot and must end in reverse order of
 * opening, because ending one puts its own parent back without checking what is current.
 */
#include "truffle/state/runtime_state_transaction.hpp"

#include "execution/execution_state.hpp"
#include "execution/suppression.hpp"
#include "truffle/state/object_journal.hpp"
#include "truffle/state/state_transform.hpp"

namespace vesk::truffle {

namespace {
// Identity maps start with room for this many storages.
constexpr std::size_t initialJournalRoom = 32;
}  // namespace

RuntimeStateTransaction::RuntimeStateTransaction(execution::ExecutionState* execution) noexcept
    : parent_(currentSlot), execution_(execution) {}

RuntimeStateTransaction::~RuntimeStateTransaction() {
    if (!closed_) {
        // Unwinding past an open transaction: roll back (or, after a commit,
        // drop the actions, which must not throw from a destructor).
        closed_ = true;
        currentSlot = parent_;
        if (objects_ != nullptr) {
            objects_->closeContexts();
        }
    }
}

std::unique_ptr<RuntimeStateTransaction> RuntimeStateTransaction::open(execution::ExecutionState* execution) {
    std::unique_ptr<RuntimeStateTransaction> transaction(new RuntimeStateTransaction(execution));
    transaction->storageCopies_.reserve(initialJournalRoom);
    if (execution != nullptr) {
        transaction->migrationMark_.emplace(execution->callbacks());
    }
    // Made current only after the steps that can throw. If one does, the destructor writes back
    // the parent, which the slot still holds.
    currentSlot = transaction.get();
    return transaction;
}

// The result points into a map entry, so it is valid only until that transaction commits or is
// destroyed. A child's commit may replace the copy it points to.
const std::shared_ptr<void>* RuntimeStateTransaction::find(const RuntimeCollections::StorageBase& storage) const {
    for (const RuntimeStateTransaction* transaction = this; transaction != nullptr;
         transaction = transaction->parent_) {
        if (auto found = transaction->storageCopies_.find(&storage); found != transaction->storageCopies_.end()) {
            return &found->second.copy;
        }
    }
    return nullptr;
}

const std::shared_ptr<void>& RuntimeStateTransaction::write(RuntimeCollections::StorageBase& storage) {
    if (auto found = storageCopies_.find(&storage); found != storageCopies_.end()) {
        return found->second.copy;
    }
    // The new copy starts from the nearest ancestor's pending copy, so it includes uncommitted
    // outer changes; null tells copyOf that no ancestor has one.
    const std::shared_ptr<void>* inherited = parent_ == nullptr ? nullptr : parent_->find(storage);
    std::shared_ptr<void> copy = storage.copyOf(inherited == nullptr ? nullptr : inherited->get());
    auto [entry, inserted] = storageCopies_.emplace(
        &storage,
        StorageCopy{&storage, RuntimeValues::Ref<const RuntimeValues::HeapObject>(&storage.owner()), std::move(copy)});
    return entry->second.copy;
}

void RuntimeStateTransaction::afterCommit(Action action) { afterCommit_.push_back(std::move(action)); }

void RuntimeStateTransaction::include(std::span<const RuntimeValues::Value> roots) {
    StateTransform::checkRoots(*this, roots);
    pendingRoots_.insert(pendingRoots_.end(), roots.begin(), roots.end());
}

RuntimeStateTransaction::ObjectJournal& RuntimeStateTransaction::objectJournalForWrite() {
    if (objects_ == nullptr) {
        objects_ = std::make_unique<ObjectJournal>();
    }
    return *objects_;
}

void RuntimeStateTransaction::commit() {
    // Everything that can fail comes first: a commit applies all or nothing.
    if (!pendingRoots_.empty()) {
        StateTransform::Transform transform(*this);
        // Preparing a root's values may include more roots.
        for (std::size_t index = 0; index < pendingRoots_.size(); ++index) {
            // The root is copied out and the size reread because include may grow and reallocate
            // the vector. With two roots where the first adds one, index 2 is visited as well.
            const RuntimeValues::Value root = pendingRoots_[index];
            transform.root(root);
        }
        pendingRoots_.clear();
    }
    if (objects_ != nullptr) {
        objects_->validateCoverage();
        if (parent_ == nullptr) {
            objects_->checkPublishable();
        }
    }
    ObjectJournal* parentObjects = nullptr;
    if (objects_ != nullptr && parent_ != nullptr) {
        // Creating the parent's journal can allocate, so it happens before any cell moves.
        parentObjects = &parent_->objectJournalForWrite();
    }
    if (objects_ != nullptr) {
        objects_->commitCells(parentObjects);
    }
    if (parent_ != nullptr) {
        for (auto& [storage, copy] : storageCopies_) {
            // The child's copy replaces the parent's outright: it was seeded from the chain, so it
            // already carries the outer changes.
            parent_->storageCopies_.insert_or_assign(storage, std::move(copy));
        }
    } else {
        for (auto& [key, copy] : storageCopies_) {
            copy.storage->apply(copy.copy.get());
        }
    }
    // After a hand-over these entries hold moved-from, null copies; clearing them lets find fall
    // through to the parent.
    storageCopies_.clear();
    if (objects_ != nullptr) {
        objects_->commitMigrations(parentObjects);
    }
    committed_ = true;
}

void RuntimeStateTransaction::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // Restored before any action runs, so an action of the outermost transaction that calls
    // afterStateCommit runs its argument at once instead of queuing it here.
    currentSlot = parent_;
    migrationMark_.reset();
    // Contexts a committed child handed up stay active until the parent closes.
    if (objects_ != nullptr) {
        objects_->closeContexts();
    }
    if (!committed_) {
        return;
    }
    std::vector<Action> actions = std::move(afterCommit_);
    afterCommit_.clear();
    if (parent_ != nullptr) {
        for (Action& action : actions) {
            // Appending keeps registration order: a parent holding a, given b and c, later runs a,
            // b, c.
            parent_->afterCommit_.push_back(std::move(action));
        }
        return;
    }
    // The state is applied: one failing action must not keep the others
    // from running.
    execution::FailureCollector failures;
    for (Action& action : actions) {
        failures.run(action);
    }
    failures.rethrow();
}

void RuntimeValues::afterStateCommit(RuntimeStateTransaction::Action action) {
    // A transaction stays current between commit and close, so an action added then is still
    // queued and handled by close.
    if (RuntimeStateTransaction* transaction = RuntimeStateTransaction::current(); transaction != nullptr) {
        transaction->afterCommit(std::move(action));
        return;
    }
    action();
}

bool RuntimeValues::migrating(const execution::GuestCallbackScheduler& scheduler) noexcept {
    const RuntimeStateTransaction* transaction = RuntimeStateTransaction::current();
    return transaction != nullptr && transaction->execution() != nullptr &&
           &transaction->execution()->callbacks() == &scheduler;
}

std::unique_ptr<RuntimeStateTransaction> RuntimeValues::prepareState(std::span<const Value> roots,
                                                                      execution::ExecutionState* execution) {
    std::unique_ptr<RuntimeStateTransaction> transaction = RuntimeStateTransaction::open(execution);
    transaction->include(roots);  // on failure, destroying the transaction rolls it back
    return transaction;
}

}  // namespace vesk::truffle
