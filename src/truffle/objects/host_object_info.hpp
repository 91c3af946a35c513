#pragma once

#include <utility>

#include "truffle/objects/aggregate_info.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::RuntimeValues {

// What an opaque value knows of its host type: the layout whose method table
// serves method calls on it.
class HostObjectInfo {
public:
    explicit HostObjectInfo(AggregateInfoPtr layout) noexcept : layout_(std::move(layout)) {}

    [[nodiscard]] const AggregateInfoPtr& layout() const noexcept { return layout_; }

private:
    const AggregateInfoPtr layout_;
};

}  // namespace vesk::truffle::RuntimeValues
