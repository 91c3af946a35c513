/*
 * Gives version enumerators their text and the version pair its hash and printed form.
 */
#include "core/encoding/identity_version.hpp"

#include <array>

#include "base/hash.hpp"
#include "base/record_text.hpp"

namespace vesk::core {
namespace {

// Both name overloads share this table, so it must reach the highest number of the longer enum:
// schema V22 reads slot 21, while semantics V15 stops at slot 14.
constexpr std::array<std::string_view, 22> versionNames{
    "V1",  "V2",  "V3",  "V4",  "V5",  "V6",  "V7",  "V8",  "V9",  "V10", "V11",
    "V12", "V13", "V14", "V15", "V16", "V17", "V18", "V19", "V20", "V21", "V22",
};

}  // namespace

std::string_view name(CoreSchemaVersion version) noexcept {
    return versionNames[static_cast<std::size_t>(number(version) - 1)];
}

std::string_view name(LanguageSemanticsVersion version) noexcept {
    return versionNames[static_cast<std::size_t>(number(version) - 1)];
}

std::int32_t CoreIdentityVersion::hashCode() const noexcept {
    return base::hashCombine(base::hashCombine(0, number(schema_)), number(semantics_));
}

std::string CoreIdentityVersion::toString() const {
    return base::RecordText("CoreIdentityVersion").field("schema", schema_).field("semantics", semantics_).str();
}

}  // namespace vesk::core
