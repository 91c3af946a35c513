#pragma once

#include <utility>

#include "truffle/objects/object_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/reflection_values.hpp"

namespace vesk::truffle::RuntimeValues {

// The host object of a `FieldHandle<T>` (`this::field`): one field of one
// guest object. It holds the object, so a handle stored in its own object's
// field is a cycle the collector cannot see.
class FieldHandle final : public HostObject {
public:
    FieldHandle(Ref<ObjectValue> object, Ref<const FieldValue> field) noexcept
        : object_(std::move(object)), field_(std::move(field)) {}

    [[nodiscard]] ObjectValue& object() const noexcept { return *object_; }
    [[nodiscard]] const FieldValue& field() const noexcept { return *field_; }

private:
    const Ref<ObjectValue> object_;
    const Ref<const FieldValue> field_;
};

}  // namespace vesk::truffle::RuntimeValues
