#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "truffle/objects/field_key.hpp"
#include "truffle/state/object_migration_context.hpp"
#include "truffle/state/runtime_object_state.hpp"
#include "truffle/state/runtime_state_transaction.hpp"

namespace vesk::truffle {

// The object side of a state transaction: the values it staged for field
// cells, the migration context it staged per object state, every context made
// in it (or handed up by a committed child) in creation order, and the fields
// whose initializer is running. The maps are keyed by identity and retain
// what they key, so a key's address cannot be reused while the entry lives.
class RuntimeStateTransaction::ObjectJournal {
public:
    using ContextPtr = RuntimeObjectState::MigrationContextPtr;

    ObjectJournal();

    // The value staged for `cell` in `transaction` or its nearest ancestor
    // that staged one, else null.
    [[nodiscard]] static const RuntimeObjectState::CellValue* findCell(const RuntimeStateTransaction& transaction,
                                                                       const RuntimeObjectState::Cell& cell);
    // The context staged for `state` in `transaction` or its nearest ancestor
    // that staged one, else null.
    [[nodiscard]] static RuntimeObjectState::MigrationContext* findMigration(
        const RuntimeStateTransaction& transaction, const RuntimeObjectState& state);
    // Whether `key` of `view` is being initialized in `transaction` or an ancestor.
    [[nodiscard]] static bool isInitializing(const RuntimeStateTransaction& transaction,
                                             const RuntimeObjectState::ViewMap& view,
                                             const RuntimeValues::FieldKey& key);

    // The context this journal staged for `state`, or null.
    [[nodiscard]] const ContextPtr* ownMigration(const RuntimeObjectState& state) const;

    // Stages `value` for the cell, replacing a value staged before.
    void stageCell(const RuntimeObjectState::CellPtr& cell, RuntimeObjectState::CellValue value);
    // Stages the context for its state, replacing one staged before: its
    // candidate view becomes the state's view in this transaction's chain.
    // The context joins the creation-ordered list.
    void stageMigration(ContextPtr context);

    // Marks `key` of `view` as being initialized; unmarks when the guard dies.
    class Initializing {
    public:
        Initializing(ObjectJournal& journal, RuntimeObjectState::ViewPtr view, RuntimeValues::FieldKey key);
        Initializing(const Initializing&) = delete;
        Initializing& operator=(const Initializing&) = delete;
        ~Initializing();

    private:
        ObjectJournal& journal_;
        const RuntimeObjectState::ViewMap* view_;
        RuntimeValues::FieldKey key_;
    };

    // Commit, first step: every listed context's coverage, in order.
    void validateCoverage() const;
    // Commit of an outermost transaction: every candidate view can be
    // published (its layout is alive), checked before anything is applied.
    void checkPublishable() const;
    // Commit: hand the staged cells to `parent`, or store them when it is null.
    void commitCells(ObjectJournal* parent);
    // Commit: hand the contexts to `parent`, or publish each candidate view
    // when it is null.
    void commitMigrations(ObjectJournal* parent);
    // Close: every context still listed here refuses its guarded operations.
    void closeContexts() noexcept;

private:
    struct StagedCell {
        RuntimeObjectState::CellPtr cell;
        RuntimeObjectState::CellValue value;
    };
    struct InitializingKeys {
        RuntimeObjectState::ViewPtr view;
        std::vector<RuntimeValues::FieldKey> keys;
    };

    std::unordered_map<const RuntimeObjectState::Cell*, StagedCell> cellWrites_;
    std::unordered_map<const RuntimeObjectState*, ContextPtr> migrations_;
    std::vector<ContextPtr> contexts_;
    std::unordered_map<const RuntimeObjectState::ViewMap*, InitializingKeys> initializing_;
};

}  // namespace vesk::truffle
