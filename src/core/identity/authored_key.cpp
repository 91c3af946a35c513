/*
 * Builds authored keys by plain concatenation, with no state kept between calls. A declaration or
 * member key is a fixed prefix followed by netstrings, and a finished key can become a part of the
 * next one: the source goes into the declaration key, and that key into the keys of its members.
 * The remaining forms append readable suffixes to a finished key.
 */
#include "core/identity/authored_key.hpp"

#include <array>

#include "base/failure.hpp"
#include "base/text.hpp"

namespace vesk::core {
namespace {

constexpr std::string_view prefix = "authored/";

std::string suffixed(std::string_view key, std::string_view suffix) {
    std::string out(key);
    out += suffix;
    return out;
}

}  // namespace

// The enum and this array expand from the same macro list, so an enumerator's value is also its
// index here. The index is not checked, so `kind` must be a declared enumerator.
std::string_view name(CoreAuthoredKey::DeclarationKind kind) noexcept {
    constexpr std::array names{VESK_CORE_DECLARATION_KINDS(VESK_CONSTANT_TEXT)};
    return names[static_cast<std::size_t>(kind)];
}

std::string_view name(CoreAuthoredKey::MemberKind kind) noexcept {
    constexpr std::array names{VESK_CORE_MEMBER_KINDS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(kind)];
}

std::string CoreAuthoredKey::netstring(std::string_view text) {
    // The count is in UTF-16 units, not in bytes of `text`: a character beyond U+FFFF counts as 2.
    // "std" becomes "3:std".
    std::string out = std::to_string(base::utf16Length(text));
    out += ':';
    out += text;
    return out;
}

std::string CoreAuthoredKey::source(const coordinates::ModuleSourceCoordinate& file) {
    // The lengths mark where parts end, so no separator is needed: module "std", version 1, path
    // "a.vk" give "3:std1:14:a.vk".
    return netstring(file.module().name()) + netstring(std::to_string(file.module().version())) +
           netstring(file.relativePath());
}

std::string CoreAuthoredKey::signature(std::string_view name, std::span<const std::string> parameterTypes) {
    std::string out(name);
    out += '(';
    for (std::size_t i = 0; i < parameterTypes.size(); ++i) {
        out += i == 0 ? "" : ",";
        out += parameterTypes[i];
    }
    return out + ')';
}

std::string CoreAuthoredKey::declaration(const coordinates::ModuleSourceCoordinate& file, std::string_view space,
                                         DeclarationKind kind, std::string_view name, std::string_view signature) {
    // The source is wrapped once more, so its three netstrings count as one part. `core::name`
    // must stay qualified, because the parameter `name` hides the function.
    return std::string(prefix) + netstring(source(file)) + netstring(space) + netstring(core::name(kind)) +
           netstring(name) + netstring(signature);
}

std::string CoreAuthoredKey::member(std::string_view ownerKey, MemberKind kind, std::string_view name,
                                    std::string_view signature) {
    return std::string(prefix) + netstring(ownerKey) + netstring(core::name(kind)) + netstring(name) +
           netstring(signature);
}

std::string CoreAuthoredKey::implicitConstructor(std::string_view aggregateKey) {
    return suffixed(aggregateKey, "/constructor");
}

std::string CoreAuthoredKey::defaultImplementation(std::string_view interfaceMethodKey) {
    return suffixed(interfaceMethodKey, "/default");
}

std::string CoreAuthoredKey::fieldInitializer(std::string_view fieldKey) {
    return suffixed(fieldKey, "/initializer");
}

std::string CoreAuthoredKey::parameterDefault(std::string_view ownerKey, std::int32_t position) {
    return suffixed(ownerKey, "/argument/" + std::to_string(position));
}

std::string CoreAuthoredKey::lambda(std::string_view enclosingKey, std::span<const PathSegment> path) {
    if (path.empty()) {
        throw base::ArgumentError(std::string("lambda path must not be empty"));
    }
    // This suffix ends in a slash and each segment starts with one, so two slashes meet: key K
    // with one segment gives "K/lambda//14:implementation6:Lambda6:unique:0".
    std::string out = suffixed(enclosingKey, "/lambda/");
    for (const PathSegment& segment : path) {
        out += '/';
        out += netstring(segment.property);
        out += netstring(segment.label);
        out += netstring(segment.discriminator);
        out += ':';
        out += std::to_string(segment.ordinal);
    }
    return out;
}

std::string CoreAuthoredKey::conformanceName(std::string_view typeName, std::string_view interfaceName) {
    std::string out(typeName);
    out += " : ";
    out += interfaceName;
    return out;
}

}  // namespace vesk::core
