/*
 * Keeps what a state transaction has staged for guest objects and moves it on at commit. Lookups
 * walk from the given transaction up through its parents, and the nearest journal holding an entry
 * answers. Commit works one level at a time: with a parent, entries are merged into the parent's
 * maps; without one, cells are stored and candidate views published. The two checks must run
 * before the commit steps, because those move the entries out and clear the maps the checks read.
 * Contexts must also still be open when their coverage is validated.
 */
#include "truffle/state/object_journal.hpp"

#include <algorithm>

#include "base/component.hpp"
#include "base/failure.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/object_migration_context.hpp"

namespace vesk::truffle {

namespace {
// Identity maps start with room for this many entries.
constexpr std::size_t initialJournalRoom = 32;
}  // namespace

RuntimeStateTransaction::ObjectJournal::ObjectJournal() {
    cellWrites_.reserve(initialJournalRoom);
    migrations_.reserve(initialJournalRoom);
}

// An inner staged value hides an outer one: with 1 staged in the parent and 2 in the child, a
// lookup from the child gives 2 and one from the parent gives 1. The returned pointer refers into
// that journal's map, so it must not be kept across commitCells, which clears the map.
const RuntimeObjectState::CellValue* RuntimeStateTransaction::ObjectJournal::findCell(
    const RuntimeStateTransaction& transaction, const RuntimeObjectState::Cell& cell) {
    for (const RuntimeStateTransaction* link = &transaction; link != nullptr; link = link->parent()) {
        // A transaction may have no journal; the walk then simply goes on to its parent.
        if (const ObjectJournal* journal = link->objectJournal(); journal != nullptr) {
            if (auto found = journal->cellWrites_.find(&cell); found != journal->cellWrites_.end()) {
                return &found->second.value;
            }
        }
    }
    return nullptr;
}

RuntimeObjectState::MigrationContext* RuntimeStateTransaction::ObjectJournal::findMigration(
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

// Marks add up along the chain instead of hiding each other: a link that marks other keys of the
// same view does not end the search, so an initializer started in an outer transaction is still
// seen from an inner one.
bool RuntimeStateTransaction::ObjectJournal::isInitializing(const RuntimeStateTransaction& transaction,
                                                            const RuntimeObjectState::ViewMap& view,
                                                            const RuntimeValues::FieldKey& key) {
    for (const RuntimeStateTransaction* link = &transaction; link != nullptr; link = link->parent()) {
        if (const ObjectJournal* journal = link->objectJournal(); journal != nullptr) {
            if (auto found = journal->initializing_.find(&view);
                found != journal->initializing_.end() && std::ranges::find(found->second.keys, key) !=
                                                             found->second.keys.end()) {
                return true;
            }
        }
    }
    return false;
}

const RuntimeStateTransaction::ObjectJournal::ContextPtr* RuntimeStateTransaction::ObjectJournal::ownMigration(
    const RuntimeObjectState& state) const {
    const auto found = migrations_.find(&state);
    return found == migrations_.end() ? nullptr : &found->second;
}

void RuntimeStateTransaction::ObjectJournal::stageCell(const RuntimeObjectState::CellPtr& cell,
                                                       RuntimeObjectState::CellValue value) {
    const RuntimeObjectState::Cell* key = base::requirePresent(cell, "cell").get();
    cellWrites_.insert_or_assign(key, StagedCell{cell, std::move(value)});
}

// The key is taken before the context is moved away. A context replaced in the map stays in the
// list, so it is still checked for coverage and closed with the others.
void RuntimeStateTransaction::ObjectJournal::stageMigration(ContextPtr context) {
    base::component::checkPresent(context, "context");
    const RuntimeObjectState* key = base::requirePresent(context->state(), "state").get();
    contexts_.push_back(context);
    migrations_.insert_or_assign(key, std::move(context));
}

RuntimeStateTransaction::ObjectJournal::Initializing::Initializing(ObjectJournal& journal,
                                                                   RuntimeObjectState::ViewPtr view,
                                                                   RuntimeValues::FieldKey key)
    : journal_(journal), view_(view.get()), key_(std::move(key)) {
    InitializingKeys& entry = journal_.initializing_[view_];
    entry.view = std::move(view);
    entry.keys.push_back(key_);
}

// Takes the key out again, also when the initializer leaves by an exception. The entry goes with
// its last key, which releases the view it retained.
RuntimeStateTransaction::ObjectJournal::Initializing::~Initializing() {
    const auto found = journal_.initializing_.find(view_);
    if (found == journal_.initializing_.end()) {
        return;
    }
    std::erase(found->second.keys, key_);
    if (found->second.keys.empty()) {
        journal_.initializing_.erase(found);
    }
}

void RuntimeStateTransaction::ObjectJournal::validateCoverage() const {
    for (const ContextPtr& context : contexts_) {
        context->validateCoverage();
    }
}

void RuntimeStateTransaction::ObjectJournal::checkPublishable() const {
    for (const auto& [state, context] : migrations_) {
        // The schema holds its layout weakly, so the layout can die while the context is staged.
        // Failing here, before the commit steps, leaves cells and published states as they were.
        if (context->candidateView()->schema()->layout().expired()) {
            throw base::MissingValueError("current runtime state schema owner");
        }
    }
}

void RuntimeStateTransaction::ObjectJournal::commitCells(ObjectJournal* parent) {
    if (parent != nullptr) {
        // The child's value is the later one, so it overwrites what the parent staged for the same
        // cell.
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
        // The child's contexts go behind the parent's own, keeping their order among themselves.
        parent->contexts_.insert(parent->contexts_.end(), contexts_.begin(), contexts_.end());
    } else {
        for (auto& [key, context] : migrations_) {
            if (const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(context->object())) {
                object->admitSchema(*context->candidateView()->schema());
            }
            context->state()->publish(context->candidateView());
        }
    }
    migrations_.clear();
    // Handed-up contexts are dropped here so that closing this journal leaves them usable for the
    // parent. After an outermost commit the list is kept, because closeContexts still has to reach
    // them.
    if (parent != nullptr) {
        contexts_.clear();
    }
}

void RuntimeStateTransaction::ObjectJournal::closeContexts() noexcept {
    for (const ContextPtr& context : contexts_) {
        context->close();
    }
}

}  // namespace vesk::truffle
