#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vesk::coordinates {

// The identity of a Vesk module: its dotted name ("std", "ui.desktop.kit")
// and its version.
class ModuleCoordinate {
public:
    // The empty coordinate (no name, version 0), for records built piece by piece.
    ModuleCoordinate() = default;
    ModuleCoordinate(std::string name, std::int32_t version);

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] std::int32_t version() const noexcept { return version_; }

    // Names in UTF-16 code-unit order (a proper prefix first), then versions.
    [[nodiscard]] std::strong_ordering operator<=>(const ModuleCoordinate& other) const noexcept;
    [[nodiscard]] bool operator==(const ModuleCoordinate& other) const noexcept = default;

    // 31 * stringHash(name) + version.
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "ModuleCoordinate[name=std, version=1]".
    [[nodiscard]] std::string toString() const;

private:
    std::string name_;
    std::int32_t version_ = 0;
};

}  // namespace vesk::coordinates

template <>
struct std::hash<vesk::coordinates::ModuleCoordinate> {
    std::size_t operator()(const vesk::coordinates::ModuleCoordinate& value) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
    }
};
