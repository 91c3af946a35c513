#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/named_constants.hpp"
#include "coordinates/module_source_coordinate.hpp"

namespace vesk::core {

// The grammar in which the build writes authored keys, the stable text
// identity of each declaration. The runtime only stores, compares and hashes
// keys; it never parses them. Every part is a netstring NS(x): the length of x
// in UTF-16 code units in decimal, a colon, and x.
class CoreAuthoredKey {
public:
    // What a top-level declaration is; written "aggregate", "interface",
    // "enum", "function" (functions and extensions).
#define VESK_CORE_DECLARATION_KINDS(X) \
    X(AGGREGATE, "aggregate") X(INTERFACE, "interface") X(ENUM, "enum") X(FUNCTION, "function")
    enum class DeclarationKind { VESK_CORE_DECLARATION_KINDS(VESK_TEXT_CONSTANT) };
    // What a member is; written by its name ("CONSTRUCTOR", "METHOD",
    // "INTERFACE_METHOD", "FIELD"; a field key only owns initializers).
#define VESK_CORE_MEMBER_KINDS(X) X(CONSTRUCTOR) X(METHOD) X(INTERFACE_METHOD) X(FIELD)
    enum class MemberKind { VESK_CORE_MEMBER_KINDS(VESK_CONSTANT) };

    // One step of a lambda's path: the syntax slot ("implementation",
    // "arguments"), the node there ("Lambda", "function:build()"), "unique" or
    // 64 hexadecimal digits, and the ordinal that tells equal nodes apart.
    struct PathSegment {
        std::string property;
        std::string label;
        std::string discriminator;
        std::int32_t ordinal = 0;
    };

    CoreAuthoredKey() = delete;

    [[nodiscard]] static std::string netstring(std::string_view text);
    // NS(module name) NS(module version) NS(path relative to the module).
    [[nodiscard]] static std::string source(const coordinates::ModuleSourceCoordinate& file);
    // `name`, then the parameter types in parentheses, comma-separated without
    // blanks: "enabled(Boolean)".
    [[nodiscard]] static std::string signature(std::string_view name, std::span<const std::string> parameterTypes);

    // "authored/" NS(source) NS(namespace) NS(kind) NS(name) NS(signature); a
    // type's signature is its name again.
    [[nodiscard]] static std::string declaration(const coordinates::ModuleSourceCoordinate& file, std::string_view space,
                                                 DeclarationKind kind, std::string_view name,
                                                 std::string_view signature);
    // "authored/" NS(owner key) NS(member kind) NS(name) NS(signature); the
    // owner is the declaring aggregate's or interface's key without suffix.
    [[nodiscard]] static std::string member(std::string_view ownerKey, MemberKind kind, std::string_view name,
                                            std::string_view signature);

    // The suffixed forms; suffixes chain.
    [[nodiscard]] static std::string implicitConstructor(std::string_view aggregateKey);
    [[nodiscard]] static std::string defaultImplementation(std::string_view interfaceMethodKey);
    [[nodiscard]] static std::string fieldInitializer(std::string_view fieldKey);
    [[nodiscard]] static std::string parameterDefault(std::string_view ownerKey, std::int32_t position);
    // enclosing key + "/lambda/" + the segments, each "/" NS(property)
    // NS(label) NS(discriminator) ":" ordinal. A path has at least one segment
    // (argument error "lambda path must not be empty").
    [[nodiscard]] static std::string lambda(std::string_view enclosingKey, std::span<const PathSegment> path);

    // The member name of a built-in conformance: "std.core.Number : java.base.io.Serializable".
    [[nodiscard]] static std::string conformanceName(std::string_view typeName, std::string_view interfaceName);
};

[[nodiscard]] std::string_view name(CoreAuthoredKey::DeclarationKind kind) noexcept;
[[nodiscard]] std::string_view name(CoreAuthoredKey::MemberKind kind) noexcept;

}  // namespace vesk::core
