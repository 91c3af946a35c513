#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

// Equality, hashing and text of the component values that records hold:
// integers, flags, strings, enum constants, shared immutable records (compared
// by value, not by address), optionals and lists of any of these, and value
// records with `operator==`, `hashCode()` and `toString()`.
namespace vesk::base::component {

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
struct IsSet : std::false_type {};
template <typename T>
struct IsSet<std::set<T>> : std::true_type {};

template <typename T>
concept HasHashCode = requires(const T& value) {
    { value.hashCode() } -> std::convertible_to<std::int32_t>;
};

template <typename T>
[[nodiscard]] bool equal(const T& left, const T& right) {
    if constexpr (IsSharedPtr<T>::value) {
        return left == right || (left && right && *left == *right);
    } else if constexpr (IsOptional<T>::value) {
        return left.has_value() == right.has_value() && (!left || equal(*left, *right));
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        if (left.size() != right.size()) {
            return false;
        }
        auto other = right.begin();
        for (const auto& element : left) {
            if (!equal(element, *other++)) {
                return false;
            }
        }
        return true;
    } else {
        return left == right;
    }
}

// Hashes follow the host runtime's rules (an empty optional 0, a list the
// 31-polynomial from 1); nothing depends on particular values except where a
// record says so.
template <typename T>
[[nodiscard]] std::int32_t hash(const T& value) {
    if constexpr (IsSharedPtr<T>::value) {
        return value ? value->hashCode() : 0;
    } else if constexpr (IsOptional<T>::value) {
        return value ? hash(*value) : 0;
    } else if constexpr (IsVector<T>::value) {
        std::int32_t result = 1;
        for (const auto& element : value) {
            result = hashCombine(result, hash(element));
        }
        return result;
    } else if constexpr (IsSet<T>::value) {
        std::uint32_t sum = 0;  // a set hashes as the sum of its elements' hashes
        for (const auto& element : value) {
            sum += static_cast<std::uint32_t>(hash(element));
        }
        return static_cast<std::int32_t>(sum);
    } else if constexpr (std::is_same_v<T, bool>) {
        return hashOf(value);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return value;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        return stringHash(std::string_view(value));
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<std::int32_t>(value);
    } else {
        static_assert(HasHashCode<T>, "component without a hash");
        return value.hashCode();
    }
}

template <typename T>
[[nodiscard]] std::string text(const T& value) {
    if constexpr (IsSharedPtr<T>::value) {
        return value ? value->toString() : std::string("null");
    } else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) {
        return optionalIntText(value);
    } else if constexpr (IsOptional<T>::value) {
        return value ? "Optional[" + text(*value) + "]" : std::string("Optional.empty");
    } else if constexpr (IsVector<T>::value || IsSet<T>::value) {
        std::string out = "[";
        bool first = true;
        for (const auto& element : value) {
            out += first ? "" : ", ";
            first = false;
            out += text(element);
        }
        return out + "]";
    } else {
        return textOf(value);
    }
}

// The presence check of a required component, where the value itself is not
// needed: a missing-value error named after the component.
template <typename P>
void checkPresent(const P& value, const char* component) {
    static_cast<void>(requirePresent(value, component));
}

// Copies a list of shared records, refusing an absent element with a
// missing-value error without message.
template <typename T>
[[nodiscard]] std::vector<T> copyPresent(std::vector<T> elements) {
    requireElementsPresent(elements);
    return elements;
}

// A record's hash over its components in declaration order: from 0, each
// component combined with the 31-polynomial.
template <typename... Components>
[[nodiscard]] std::int32_t recordHash(const Components&... components) {
    std::int32_t result = 0;
    ((result = hashCombine(result, hash(components))), ...);
    return result;
}

}  // namespace vesk::base::component
