#pragma once

#include <cstddef>

#include "truffle/nodes/node.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/objects/object_value.hpp"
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
    // With the object's layout for the run (`info`).
    void execute(RuntimeValues::ObjectValue& object, const RuntimeValues::FieldKey& key,
                 const RuntimeValues::Value& value, const execution::ExecutionState& state,
                 std::size_t position) const {
        execute(object, key, value, state, object.info(state), position);
    }
    // `position` finds the field plan without comparing every plan's key:
    // the field's index in its declaring type's layout (the same in every
    // layout that inherits it); any other position only costs a scan. A key
    // without a plan is an internal failure, raised after the layout check.
    // When the object mirrors a host instance, the stored copy is written to
    // that instance's field after the commit (at once outside a transaction)
    // through the run's host side; a failure there is the commit's.
    void execute(RuntimeValues::ObjectValue& object, const RuntimeValues::FieldKey& key,
                 const RuntimeValues::Value& value, const execution::ExecutionState& state,
                 const RuntimeValues::AggregateInfoPtr& layout, std::size_t position) const;
};

}  // namespace vesk::truffle
