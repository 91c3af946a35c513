#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "coordinates/module_coordinate.hpp"

// Vesk types as host interop names them, and back: a builtin type by its
// builtin id, any other type by module, package and simple name. The host
// bridge translates these references to and from its own class references.
namespace vesk::truffle {

class ProgramAnnotationRuntime;

struct HostClassReference {
    // The builtin id ("std.core.String"); empty for a nominal reference.
    std::string builtinId;
    // A nominal reference's module, package and simple name.
    coordinates::ModuleCoordinate module;
    std::string packageName;
    std::string name;

    [[nodiscard]] bool isBuiltin() const noexcept { return !builtinId.empty(); }
    [[nodiscard]] bool operator==(const HostClassReference&) const = default;
    // "Builtin[typeId=...]" or "Nominal[module=..., packageName=..., name=...]".
    [[nodiscard]] std::string toString() const;
};

class HostClassMapping {
public:
    // Every type definition of the program (aggregates, interfaces, enums)
    // by its nominal reference.
    explicit HostClassMapping(const ProgramAnnotationRuntime& annotations);

    // The reference of a declared type; type arguments and nullability do
    // not enter it. Argument error "Vesk type has no Java class mapping: " +
    // the type's text for any other kind of type.
    [[nodiscard]] HostClassReference classReference(const core::CoreType& type) const;

    // The type a reference names: one of the eight mapped builtins, or the
    // declared type with one wildcard argument per type parameter. Argument
    // errors "Java class maps to an unavailable Vesk builtin: " + id,
    // "Java class maps to an unavailable Vesk declaration: " + reference.
    [[nodiscard]] core::CoreTypePtr reflectedType(const HostClassReference& reference) const;

    // The concrete type a returned host object is wrapped as: the first
    // candidate aggregate or enum the expected type accepts (with the
    // expected type's arguments when their count fits), else the first
    // candidate interface it accepts: the expected interface itself with its
    // arguments, a narrower one with open arguments. Argument errors "reflected
    // type must be declared", "Java reference has no concrete Vesk
    // implementation for " + the expected type's text.
    [[nodiscard]] core::CoreTypePtr referenceType(const core::CoreTypePtr& expected,
                                                  std::span<const HostClassReference> candidates) const;

private:
    struct ReferenceHash {
        [[nodiscard]] std::size_t operator()(const HostClassReference& reference) const noexcept;
    };
    struct Entry {
        core::DefinitionId id;
        core::CoreDefinitionPtr definition;
    };

    const ProgramAnnotationRuntime& annotations_;
    std::unordered_map<HostClassReference, Entry, ReferenceHash> classes_;
};

}  // namespace vesk::truffle
