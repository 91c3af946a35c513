#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/core_type.hpp"

namespace vesk::core {

// A declared type parameter of a generic definition.
class CoreTypeParameter {
public:
    // A negative index fails with "type parameter index must not be negative".
    CoreTypeParameter(std::int32_t index, std::optional<CoreTypePtr> upperBound, std::optional<CoreTypePtr> defaultType);

    [[nodiscard]] std::int32_t index() const noexcept { return index_; }
    [[nodiscard]] const std::optional<CoreTypePtr>& upperBound() const noexcept { return upperBound_; }
    [[nodiscard]] const std::optional<CoreTypePtr>& defaultType() const noexcept { return defaultType_; }

    [[nodiscard]] bool operator==(const CoreTypeParameter& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    [[nodiscard]] std::string toString() const;

private:
    std::int32_t index_;
    std::optional<CoreTypePtr> upperBound_;
    std::optional<CoreTypePtr> defaultType_;
};

}  // namespace vesk::core
