/*
 * Carries the field writes that cannot go straight into a cell: the object is brought to the
 * layout, the field's plan is found, and the value goes through the raw write, with the old value
 * reported if the object has observations. For an object that mirrors a host instance, the host
 * write is queued only after the raw write has succeeded. The test of heap values for the direct
 * path is here too.
 */
#include "truffle/nodes/field_write_node.hpp"

#include <string>
#include <utility>

#include "base/failure.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/host_application.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {

namespace {

bool plans(const RuntimeValues::FieldPlan& plan, const RuntimeValues::FieldKey& key) {
    return plan.key() == key;
}

// The position is only a hint. With position 2, the plan at index 2 is taken if its key matches; a
// mismatch, or a layout of two fields, leads to a scan in layout order.
const RuntimeValues::FieldPlan& planOf(const RuntimeValues::AggregateInfo& layout, const RuntimeValues::FieldKey& key,
                                       std::size_t position) {
    const auto& fields = layout.fields();
    if (position < fields.size() && plans(fields[position], key)) {
        return fields[position];
    }
    for (const RuntimeValues::FieldPlan& plan : fields) {
        if (plans(plan, key)) {
            return plan;
        }
    }
    internalFailure("runtime field plan is absent: " + key.toString());
}

// The observed write: the previous value is read raw before the store and
// handed to the change report, which runs after the commit.
[[gnu::noinline]] void writeObserved(RuntimeValues::ObjectValue& object, const RuntimeValues::FieldKey& key,
                                     const RuntimeValues::Value& copy, const RuntimeValues::AggregateInfoPtr& layout,
                                     std::size_t position) {
    RuntimeValues::Value previous = object.rawField(key, layout);
    object.writeRawField(key, copy, layout, position);
    object.fieldChanged(key, layout, std::move(previous));
}

}  // namespace

// A heap value's run-time type has to be worked out first, where a plain value is tested by its
// kind alone.
bool FieldWriteNode::fitsKnownHeap(const RuntimeObjectState::Cell& cell, const RuntimeValues::Value& value) {
    return cell.fitsKnown(RuntimeValues::runtimeType(value).type());
}

void FieldWriteNode::writeChecked(RuntimeValues::ObjectValue& object, const RuntimeValues::FieldKey& key,
                                  RuntimeValues::Value copy, const execution::ExecutionState& state,
                                  const RuntimeValues::AggregateInfoPtr& layout, std::size_t position) const {
    object.ensureLayout(layout);
    // Found before the store, so a key without a plan fails with the field still unwritten.
    const RuntimeValues::FieldPlan& plan = planOf(*layout, key, position);
    if (object.observations() == nullptr) [[likely]] {
        object.writeRawField(key, copy, layout, position);
    } else {
        writeObserved(object, key, copy, layout, position);
    }
    if (std::dynamic_pointer_cast<const HostApplicationInstance>(object.host()) != nullptr) {
        // The action holds the host and the value itself but only points at the state, which must
        // therefore outlive the commit. Moving the value is fine here because the store above took
        // it by const reference.
        RuntimeValues::afterStateCommit(
            [state = &state, host = object.host(), name = plan.name(), copy = std::move(copy)] {
                HostApplicationCalls::of(*state).writeField(
                    *state, static_cast<const HostApplicationInstance&>(*host), name, copy);
            });
    }
}

}  // namespace vesk::truffle
