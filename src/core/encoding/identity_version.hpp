#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vesk::core {

// The version of the IR schema that enters every content hash: V1 .. V22, each
// carrying its number.
enum class CoreSchemaVersion : std::uint8_t {
    V1 = 1, V2, V3, V4, V5, V6, V7, V8, V9, V10, V11, V12, V13, V14, V15, V16, V17, V18, V19, V20, V21, V22,
};

// The version of the language semantics that enters every content hash: V1 .. V15.
enum class LanguageSemanticsVersion : std::uint8_t {
    V1 = 1, V2, V3, V4, V5, V6, V7, V8, V9, V10, V11, V12, V13, V14, V15,
};

[[nodiscard]] constexpr std::int32_t number(CoreSchemaVersion version) noexcept {
    return static_cast<std::int32_t>(version);
}
[[nodiscard]] constexpr std::int32_t number(LanguageSemanticsVersion version) noexcept {
    return static_cast<std::int32_t>(version);
}
// "V1" .. "V22" and "V1" .. "V15".
[[nodiscard]] std::string_view name(CoreSchemaVersion version) noexcept;
[[nodiscard]] std::string_view name(LanguageSemanticsVersion version) noexcept;

// The pair of versions under which a program's identities are hashed.
class CoreIdentityVersion {
public:
    constexpr CoreIdentityVersion(CoreSchemaVersion schema, LanguageSemanticsVersion semantics) noexcept
        : schema_(schema), semantics_(semantics) {}

    // (V22, V15), under which the built-in program was identified.
    [[nodiscard]] static constexpr CoreIdentityVersion current() noexcept {
        return {CoreSchemaVersion::V22, LanguageSemanticsVersion::V15};
    }

    [[nodiscard]] constexpr CoreSchemaVersion schema() const noexcept { return schema_; }
    [[nodiscard]] constexpr LanguageSemanticsVersion semantics() const noexcept { return semantics_; }

    [[nodiscard]] constexpr bool operator==(const CoreIdentityVersion&) const noexcept = default;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "CoreIdentityVersion[schema=V22, semantics=V15]".
    [[nodiscard]] std::string toString() const;

private:
    CoreSchemaVersion schema_;
    LanguageSemanticsVersion semantics_;
};

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::CoreIdentityVersion> {
    std::size_t operator()(const vesk::core::CoreIdentityVersion& value) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
    }
};
