#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/component.hpp"

namespace vesk::core {

// Core records use the shared component rules of the base layer.
namespace component = base::component;

// Hasher and equality for unordered containers keyed by shared records
// (`std::shared_ptr<const T>` of any core record or type): by value, not by
// address.
struct ByValueHash {
    template <typename T>
    [[nodiscard]] std::size_t operator()(const std::shared_ptr<T>& record) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(component::hash(record)));
    }
};

struct ByValueEqual {
    template <typename T>
    [[nodiscard]] bool operator()(const std::shared_ptr<T>& left, const std::shared_ptr<T>& right) const noexcept {
        return component::equal(left, right);
    }
};

}  // namespace vesk::core
