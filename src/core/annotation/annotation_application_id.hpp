#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

#include "coordinates/module_source_coordinate.hpp"

namespace vesk::core {

// One annotation application as written in a source file: the file and the
// application's number within it (dense from 0 per file).
class CoreAnnotationApplicationId {
public:
    CoreAnnotationApplicationId(coordinates::ModuleSourceCoordinate source, std::int32_t ordinal)
        : source_(std::move(source)), ordinal_(ordinal) {}

    [[nodiscard]] const coordinates::ModuleSourceCoordinate& source() const noexcept { return source_; }
    [[nodiscard]] std::int32_t ordinal() const noexcept { return ordinal_; }

    // By source file (module, then relative path), then by ordinal.
    [[nodiscard]] std::strong_ordering operator<=>(const CoreAnnotationApplicationId&) const noexcept = default;
    [[nodiscard]] bool operator==(const CoreAnnotationApplicationId&) const noexcept = default;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "CoreAnnotationApplicationId[source=ModuleSourceCoordinate[...], ordinal=0]".
    [[nodiscard]] std::string toString() const;

private:
    coordinates::ModuleSourceCoordinate source_;
    std::int32_t ordinal_;
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::CoreAnnotationApplicationId> {
    std::size_t operator()(const vesk::core::CoreAnnotationApplicationId& id) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(id.hashCode()));
    }
};
