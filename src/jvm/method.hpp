#pragma once

#include <span>
#include <string>

#include "jvm/object.hpp"

namespace vesk::jvm {

// How a method of an interface (or of the root class) is declared.
enum class MethodKind {
    ABSTRACT,  // an interface's abstract method: a proxy hands it to its handler
    DEFAULT,   // an interface's default method, with its own body
    ROOT,      // declared by the host root class (equals, hashCode, toString)
};

// The interface's own implementation of a default method, run on `self`.
using DefaultBody = Ref (*)(Object& self, std::span<const Ref> args);

// One method as a proxy handler sees it: declaring class, name, descriptor.
// Methods are static descriptions; proxies compare them by address.
class Method {
public:
    constexpr Method(const char* declaringClass, const char* name, const char* descriptor, MethodKind kind,
                     DefaultBody body = nullptr) noexcept
        : declaringClass_(declaringClass), name_(name), descriptor_(descriptor), kind_(kind), body_(body) {}

    [[nodiscard]] constexpr std::string_view declaringClass() const noexcept { return declaringClass_; }
    [[nodiscard]] constexpr std::string_view name() const noexcept { return name_; }
    [[nodiscard]] constexpr std::string_view descriptor() const noexcept { return descriptor_; }
    [[nodiscard]] constexpr MethodKind kind() const noexcept { return kind_; }

    // Runs the default body; a state error for any other kind.
    Ref invokeDefault(Object& self, std::span<const Ref> args) const;

    // declaring class + "." + name + descriptor.
    [[nodiscard]] std::string toString() const;

    [[nodiscard]] static const Method& rootEquals() noexcept;
    [[nodiscard]] static const Method& rootHashCode() noexcept;
    [[nodiscard]] static const Method& rootToString() noexcept;

private:
    const char* declaringClass_;
    const char* name_;
    const char* descriptor_;
    MethodKind kind_;
    DefaultBody body_;
};

}  // namespace vesk::jvm
