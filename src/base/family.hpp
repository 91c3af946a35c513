#pragma once

#include <string>
#include <string_view>

#include "base/failure.hpp"

// Tests and casts over a closed family of classes, in the manner of LLVM's `isa`/`cast`: every member answers
// `classof(const Base&)`, and the base names the family for the failure of a cast. A family writes only its
// kinds: `VESK_FAMILY_BASE` in the base and `VESK_FAMILY_MEMBER` in each member give the rest.
namespace vesk::base {

namespace detail {

// The member's name in a failed cast: its record name where it has one, else the name of its kind.
template <typename T>
[[nodiscard]] constexpr std::string_view familyMemberName() noexcept {
    if constexpr (requires { T::simpleName; }) {
        return T::simpleName;
    } else {
        return name(T::staticKind);
    }
}

}  // namespace detail

template <typename T, typename Base>
[[nodiscard]] constexpr bool isa(const Base& value) noexcept {
    return T::classof(value);
}

// The member T of `value`; any other member fails with the state error "<family> is not <member>".
template <typename T, typename Base>
[[nodiscard]] const T& cast(const Base& value) {
    if (!isa<T>(value)) {
        throw StateError(std::string(Base::familyName) + " is not " + std::string(detail::familyMemberName<T>()));
    }
    return static_cast<const T&>(value);
}

}  // namespace vesk::base

// In a family base that keeps its kind in `kind_`: the kind accessor, the kind its members test (the same value;
// a base whose accessor has another name still answers `familyKind`), and `is<T>()`/`as<T>()`.
#define VESK_FAMILY_BASE(KindType, accessor, family)                            \
    static constexpr std::string_view familyName = family;                        \
    [[nodiscard]] KindType accessor() const noexcept { return kind_; }            \
    [[nodiscard]] KindType familyKind() const noexcept { return kind_; }          \
    template <typename T>                                                         \
    [[nodiscard]] bool is() const noexcept {                                      \
        return ::vesk::base::isa<T>(*this);                                       \
    }                                                                             \
    template <typename T>                                                         \
    [[nodiscard]] const T& as() const {                                           \
        return ::vesk::base::cast<T>(*this);                                      \
    }

// In a member of a family: its kind and its test. The test takes any base of the member whose kind is of the same
// kind type (a sub-family shares its base's kinds); against a base with other kinds it does not compile. A
// member's own `classof` hides the one of a base it derives from, so a test never answers for a whole sub-family.
#define VESK_FAMILY_MEMBER(kindValue)                                   \
    static constexpr auto staticKind = kindValue;                       \
    template <typename FamilyBase>                                      \
    [[nodiscard]] static bool classof(const FamilyBase& value) noexcept { \
        return value.familyKind() == staticKind;                        \
    }
