#include "truffle/state/object_journal.hpp"

#include "base/component.hpp"
#include "base/failure.hpp"

namespace vesk::truffle {

namespace {
// Identity maps start with room for this many entries.
constexpr std::size_t initialJournalRoom = 32;
}  // namespace

RuntimeStateTransaction::ObjectJournal::ObjectJournal() {
    cellWrites_.reserve(initialJournalRoom);
    migrations_.reserve(initialJournalRoom);
}

const RuntimeObjectState::CellValue* RuntimeStateTransaction::ObjectJournal::findCell(
    const RuntimeStateTransaction& transaction, const RuntimeObjectState::Cell& cell) {
    for (const RuntimeStateTransaction* link = &transaction; link != nullptr; link = link->parent()) {
        if (const ObjectJournal* journal = link->objectJournal(); journal != nullptr) {
            if (auto found = journal->cellWrites_.find(&cell); found != journal->cellWrites_.end()) {
                return &found->second.value;
            }
        }
    }
    return nullptr;
}

const RuntimeObjectState::MigrationContext* RuntimeStateTransaction::ObjectJournal::findMigration(
    const RuntimeStateTransaction& transaction, const RuntimeObjectState& state) {
    for (const RuntimeStateTransaction* link = &transaction; link != nullptr; link = link->parent()) {
        if (const ObjectJournal* journal = link->objectJournal(); journal != nullptr) {
            if (auto found = journal->migrations_.find(&state); found != journal->migrations_.end()) {
                return found->second.get();
            }
        }
    }
    return nullptr;
}

void RuntimeStateTransaction::ObjectJournal::stageCell(const RuntimeObjectState::CellPtr& cell,
                                                       RuntimeObjectState::CellValue value) {
    const RuntimeObjectState::Cell* key = base::requirePresent(cell, "cell").get();
    cellWrites_.insert_or_assign(key, StagedCell{cell, std::move(value)});
}

void RuntimeStateTransaction::ObjectJournal::stageMigration(RuntimeObjectState::MigrationContextPtr context) {
    base::component::checkPresent(context, "context");
    const RuntimeObjectState* key = base::requirePresent(context->state(), "state").get();
    migrations_.insert_or_assign(key, std::move(context));
}

void RuntimeStateTransaction::ObjectJournal::commitCells(ObjectJournal* parent) {
    if (parent != nullptr) {
        for (auto& [key, staged] : cellWrites_) {
            parent->cellWrites_.insert_or_assign(key, std::move(staged));
        }
    } else {
        for (auto& [key, staged] : cellWrites_) {
            staged.cell->store(std::move(staged.value));
        }
    }
    cellWrites_.clear();
}

void RuntimeStateTransaction::ObjectJournal::commitMigrations(ObjectJournal* parent) {
    if (parent != nullptr) {
        for (auto& [key, context] : migrations_) {
            parent->migrations_.insert_or_assign(key, std::move(context));
        }
    } else {
        for (auto& [key, context] : migrations_) {
            context->state()->publish(context->candidateView());
        }
    }
    migrations_.clear();
}

}  // namespace vesk::truffle
