#pragma once

#include <unordered_map>

#include "truffle/state/runtime_object_state.hpp"
#include "truffle/state/runtime_state_transaction.hpp"

namespace vesk::truffle {

// The object side of a state transaction: the values it staged for field
// cells and the migration context it staged per object state. Both are keyed
// by identity and retain what they key, so a key's address cannot be reused
// while the entry lives.
class RuntimeStateTransaction::ObjectJournal {
public:
    ObjectJournal();

    // The value staged for `cell` in `transaction` or its nearest ancestor
    // that staged one, else null.
    [[nodiscard]] static const RuntimeObjectState::CellValue* findCell(const RuntimeStateTransaction& transaction,
                                                                       const RuntimeObjectState::Cell& cell);
    // The context staged for `state` in `transaction` or its nearest ancestor
    // that staged one, else null.
    [[nodiscard]] static const RuntimeObjectState::MigrationContext* findMigration(
        const RuntimeStateTransaction& transaction, const RuntimeObjectState& state);

    // Stages `value` for the cell, replacing a value staged before.
    void stageCell(const RuntimeObjectState::CellPtr& cell, RuntimeObjectState::CellValue value);
    // Stages the context for its state, replacing one staged before: its
    // candidate view becomes the state's view in this transaction's chain.
    void stageMigration(RuntimeObjectState::MigrationContextPtr context);

    // Commit: hand the staged cells to `parent`, or store them when it is null.
    void commitCells(ObjectJournal* parent);
    // Commit: hand the contexts to `parent`, or publish each candidate view
    // when it is null.
    void commitMigrations(ObjectJournal* parent);

private:
    struct StagedCell {
        RuntimeObjectState::CellPtr cell;
        RuntimeObjectState::CellValue value;
    };

    std::unordered_map<const RuntimeObjectState::Cell*, StagedCell> cellWrites_;
    std::unordered_map<const RuntimeObjectState*, RuntimeObjectState::MigrationContextPtr> migrations_;
};

}  // namespace vesk::truffle
