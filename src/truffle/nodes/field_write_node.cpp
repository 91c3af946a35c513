#include "truffle/nodes/field_write_node.hpp"

#include <string>
#include <utility>

#include "base/failure.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/host_application.hpp"
#include "truffle/nodes/value_copy.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {

namespace {

bool plans(const RuntimeValues::FieldPlan& plan, const RuntimeValues::FieldKey& key) {
    return plan.key() == key;
}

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

void FieldWriteNode::execute(RuntimeValues::ObjectValue& object, const RuntimeValues::FieldKey& key,
                             const RuntimeValues::Value& value, const execution::ExecutionState& state,
                             const RuntimeValues::AggregateInfoPtr& layout, std::size_t position) const {
    // The direct path: a cell that needs no layout check, no configuration
    // and no observer, no host mirror, and a value whose run-time type the
    // cell already knows as its own (a null or empty value, or a type not
    // met before, takes the full check below).
    if (object.host() == nullptr) [[likely]] {
        if (RuntimeObjectState::Cell* cell = object.directCell(key, layout, position);
            cell != nullptr && !value.isEmpty() && !value.isNull() &&
            cell->isKnownEqual(RuntimeValues::runtimeType(value).type())) [[likely]] {
            cell->store(RuntimeObjectState::CellValue::of(copyValue(value)));
            return;
        }
    }
    object.ensureLayout(layout);
    const RuntimeValues::FieldPlan& plan = planOf(*layout, key, position);
    RuntimeValues::Value copy = copyValue(value);
    if (object.observations() == nullptr) [[likely]] {
        object.writeRawField(key, copy, layout, position);
    } else {
        writeObserved(object, key, copy, layout, position);
    }
    if (std::dynamic_pointer_cast<const HostApplicationInstance>(object.host()) != nullptr) {
        RuntimeValues::afterStateCommit(
            [state = &state, host = object.host(), name = plan.name(), copy = std::move(copy)] {
                HostApplicationCalls::of(*state).writeField(
                    *state, static_cast<const HostApplicationInstance&>(*host), name, copy);
            });
    }
}

}  // namespace vesk::truffle
