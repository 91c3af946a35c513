#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/core_enums.hpp"
#include "coordinates/module_coordinate.hpp"

namespace vesk::core {

// The nominal identity of a user type. A private type also carries the path
// of the file that declares it, so equal names in two files stay apart.
// A default-constructed key is absent (the missing value of a presence check).
class CoreNominalTypeKey {
public:
    CoreNominalTypeKey() = default;
    CoreNominalTypeKey(coordinates::ModuleCoordinate module, std::string packageName, std::string name,
                       CoreVisibility visibility, std::optional<std::string> privateSourcePath);

    [[nodiscard]] const coordinates::ModuleCoordinate& module() const noexcept { return module_; }
    [[nodiscard]] const std::string& packageName() const noexcept { return packageName_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] CoreVisibility visibility() const noexcept { return visibility_; }
    [[nodiscard]] const std::optional<std::string>& privateSourcePath() const noexcept { return privateSourcePath_; }

    [[nodiscard]] explicit operator bool() const noexcept { return present_; }

    // `name` alone for the empty package, else "package.name".
    [[nodiscard]] std::string qualifiedName() const;

    [[nodiscard]] bool operator==(const CoreNominalTypeKey& other) const noexcept = default;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "CoreNominalTypeKey[module=..., packageName=..., name=..., visibility=...,
    // privateSourcePath=Optional[...]]"; other layers put it in messages.
    [[nodiscard]] std::string toString() const;

private:
    coordinates::ModuleCoordinate module_;
    std::string packageName_;
    std::string name_;
    CoreVisibility visibility_ = CoreVisibility::PUBLIC;
    std::optional<std::string> privateSourcePath_;
    bool present_ = false;
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::CoreNominalTypeKey> {
    std::size_t operator()(const vesk::core::CoreNominalTypeKey& value) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
    }
};
