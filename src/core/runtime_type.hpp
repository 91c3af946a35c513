#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/core_type.hpp"

namespace vesk::core {

// Type parameter `typeParameterIndex` is available at run time as a reified
// type held in local `localIndex`.
class CoreTypeCapture {
public:
    constexpr CoreTypeCapture(std::int32_t typeParameterIndex, std::int32_t localIndex) noexcept
        : typeParameterIndex_(typeParameterIndex), localIndex_(localIndex) {}

    [[nodiscard]] constexpr std::int32_t typeParameterIndex() const noexcept { return typeParameterIndex_; }
    [[nodiscard]] constexpr std::int32_t localIndex() const noexcept { return localIndex_; }

    [[nodiscard]] constexpr bool operator==(const CoreTypeCapture& other) const noexcept = default;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    [[nodiscard]] std::string toString() const;

private:
    std::int32_t typeParameterIndex_;
    std::int32_t localIndex_;
};

// A type made concrete at run time: `template` with the parameters of its
// captures replaced by the reified types read from their locals. The captures
// are kept sorted by type parameter index, each index at most once. A
// default-constructed runtime type is absent (the missing value of a presence
// check); it prints "null".
class CoreRuntimeType {
public:
    CoreRuntimeType() noexcept = default;
    // Checks: template present ("template"); captures unique by type
    // parameter index ("runtime type captures must be unique").
    CoreRuntimeType(CoreTypePtr templateType, std::vector<CoreTypeCapture> captures);

    // `template` is a C++ keyword; the component prints as "template".
    [[nodiscard]] const CoreTypePtr& template_() const noexcept { return template_type_; }
    [[nodiscard]] const std::vector<CoreTypeCapture>& captures() const noexcept { return captures_; }
    [[nodiscard]] explicit operator bool() const noexcept { return template_type_ != nullptr; }

    [[nodiscard]] bool operator==(const CoreRuntimeType& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    [[nodiscard]] std::string toString() const;

private:
    CoreTypePtr template_type_;
    std::vector<CoreTypeCapture> captures_;
};

}  // namespace vesk::core
