#pragma once

#include <cstddef>

#include "truffle/nodes/node.hpp"
#include "truffle/nodes/value_copy.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/runtime_object_state.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

namespace vesk::truffle {

// Stores one value into one field of a guest object: the one path by which
// the interpreter assigns a field. Brings the object's state to the layout,
// stores a copy of the value through the validated raw write, and leaves the
// host mirror and the observers to the commit. A support node without state
// of its own. Only an observed object has its previous value read (one test
// of its registry otherwise).
class FieldWriteNode final : public Node {
public:
    // With the object's layout for the run (`info`), which the direct path
    // does not look up. `value` is the field's own copy already (the caller
    // made it, handing a computed value over as it is).
    [[gnu::always_inline]] void execute(RuntimeValues::ObjectValue& object, const RuntimeValues::FieldKey& key,
                                        RuntimeValues::Value&& value, const execution::ExecutionState& state,
                                        std::size_t position) const {
        if (!object.hasHost() && storedDirectly(object.directCell(key, state, position), value)) [[likely]] {
            return;
        }
        writeChecked(object, key, std::move(value), state, object.info(state), position);
    }
    // The same storing a copy of `value`.
    [[gnu::always_inline]] void execute(RuntimeValues::ObjectValue& object, const RuntimeValues::FieldKey& key,
                                        const RuntimeValues::Value& value, const execution::ExecutionState& state,
                                        std::size_t position) const {
        execute(object, key, copyValue(value), state, position);
    }
    // `position` finds the field plan without comparing every plan's key:
    // the field's index in its declaring type's layout (the same in every
    // layout that inherits it); any other position only costs a scan. A key
    // without a plan is an internal failure, raised after the layout check.
    // When the object mirrors a host instance, the stored copy is written to
    // that instance's field after the commit (at once outside a transaction)
    // through the run's host side; a failure there is the commit's.
    //
    // Inline up to the direct path: a cell that needs no layout check, no
    // configuration and no observer, no host mirror, and a value whose
    // run-time type the cell already knows as its own (for a plain value a
    // test of its tag). A null or empty value, a type not met before and
    // everything else take the checked write. Forced inline: GCC otherwise
    // keeps one out-of-line copy for its two callers.
    [[gnu::always_inline]] void execute(RuntimeValues::ObjectValue& object, const RuntimeValues::FieldKey& key,
                 const RuntimeValues::Value& value, const execution::ExecutionState& state,
                 const RuntimeValues::AggregateInfoPtr& layout, std::size_t position) const {
        RuntimeValues::Value copy = copyValue(value);
        if (!object.hasHost() && storedDirectly(object.directCell(key, layout, position), copy)) [[likely]] {
            return;
        }
        writeChecked(object, key, std::move(copy), state, layout, position);
    }

private:
    // Stores `copy` into `cell` when there is one and the value fits it by a
    // type it knows; whether it did (`copy` is left empty then).
    [[gnu::always_inline]] static bool storedDirectly(RuntimeObjectState::Cell* cell, RuntimeValues::Value& copy) {
        if (cell != nullptr && fitsKnown(*cell, copy)) [[likely]] {
            cell->store(RuntimeObjectState::CellValue::of(std::move(copy)));
            return true;
        }
        return false;
    }
    // Whether `value` fits `cell` by what the cell's type knows: the guest
    // null a nullable field, else a run-time type found to fit before (the
    // direct cell's layout is the one in force, so it lives).
    [[nodiscard]] static bool fitsKnown(const RuntimeObjectState::Cell& cell, const RuntimeValues::Value& value) {
        return value.isHeap() ? fitsKnownHeap(cell, value) : cell.fitsKnown(value.kind());
    }
    [[nodiscard]] static bool fitsKnownHeap(const RuntimeObjectState::Cell& cell, const RuntimeValues::Value& value);
    // The write with every check, the host mirror and the observers.
    void writeChecked(RuntimeValues::ObjectValue& object, const RuntimeValues::FieldKey& key,
                      RuntimeValues::Value copy, const execution::ExecutionState& state,
                      const RuntimeValues::AggregateInfoPtr& layout, std::size_t position) const;
};

}  // namespace vesk::truffle
