#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "coordinates/module_coordinate.hpp"

namespace vesk::coordinates {

// One source file of a module: the module and the file's path inside it,
// with forward slashes ("std/logging/log.vesk").
class ModuleSourceCoordinate {
public:
    ModuleSourceCoordinate(ModuleCoordinate module, std::string relativePath);

    [[nodiscard]] const ModuleCoordinate& module() const noexcept { return module_; }
    [[nodiscard]] const std::string& relativePath() const noexcept { return relativePath_; }

    // By module, then by path in UTF-16 code-unit order.
    [[nodiscard]] std::strong_ordering operator<=>(const ModuleSourceCoordinate& other) const noexcept;
    [[nodiscard]] bool operator==(const ModuleSourceCoordinate& other) const noexcept = default;

    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "ModuleSourceCoordinate[module=ModuleCoordinate[...], relativePath=...]".
    [[nodiscard]] std::string toString() const;

private:
    ModuleCoordinate module_;
    std::string relativePath_;
};

}  // namespace vesk::coordinates

template <>
struct std::hash<vesk::coordinates::ModuleSourceCoordinate> {
    std::size_t operator()(const vesk::coordinates::ModuleSourceCoordinate& value) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
    }
};
