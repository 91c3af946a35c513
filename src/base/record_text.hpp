/*
 * Turns values into the text shown inside records by choosing a textOf overload from the value's
 * static type. Containers, optionals and shared pointers call textOf again on what they hold, so
 * nested values are printed by the same rules at any depth. RecordText chains field() calls, each
 * sending its value through textOf, and str() gives the finished text.
 */
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Text forms of records: "Name[a=1, b=x]", lists "[a, b]", optionals
// "Optional[x]" / "Optional.empty", optional ints "OptionalInt[3]" /
// "OptionalInt.empty", enum constants by name.
namespace vesk::base {

template <typename T>
concept HasToString = requires(const T& value) {
    { value.toString() } -> std::convertible_to<std::string>;
};

// An enum prints through `name(constant)`, found by argument-dependent lookup.
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires(E constant) {
    { name(constant) } -> std::convertible_to<std::string_view>;
};

inline std::string textOf(std::string_view value) { return std::string(value); }
inline std::string textOf(const std::string& value) { return value; }
// Without this overload a string literal would become a bool, since the pointer-to-bool conversion
// is a standard one and beats the user-defined conversions to std::string and std::string_view;
// "x" would print as "true".
inline std::string textOf(const char* value) { return std::string(value); }
inline std::string textOf(bool value) { return value ? "true" : "false"; }
inline std::string textOf(std::int32_t value) { return std::to_string(value); }
inline std::string textOf(std::int64_t value) { return std::to_string(value); }
// The templates are declared before the bodies because a nested call, such as the one for a vector
// of optionals, finds only overloads visible at the template's definition: argument-dependent
// lookup looks in std, not in vesk::base.
template <HasToString T>
std::string textOf(const T& value);
template <NamedEnum E>
std::string textOf(E constant);
template <typename T>
std::string textOf(const std::shared_ptr<T>& value);
template <typename T>
std::string textOf(const std::optional<T>& value);
template <typename T>
std::string textOf(const std::vector<T>& values);

template <HasToString T>
std::string textOf(const T& value) {
    return value.toString();
}

template <NamedEnum E>
std::string textOf(E constant) {
    return std::string(name(constant));
}

template <typename T>
std::string textOf(const std::shared_ptr<T>& value) {
    return value ? textOf(*value) : std::string("null");
}

template <typename T>
std::string textOf(const std::optional<T>& value) {
    return value ? "Optional[" + textOf(*value) + "]" : std::string("Optional.empty");
}

template <typename T>
std::string textOf(const std::vector<T>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += textOf(values[i]);
    }
    out += "]";
    return out;
}

[[nodiscard]] inline std::string optionalIntText(const std::optional<std::int32_t>& value) {
    return value ? "OptionalInt[" + std::to_string(*value) + "]" : std::string("OptionalInt.empty");
}

// Builds "Name[a=1, b=x]" component by component.
class RecordText {
public:
    explicit RecordText(std::string_view recordName) : text_(recordName) { text_ += '['; }

    template <typename T>
    RecordText& field(std::string_view componentName, const T& value) {
        if (!first_) {
            text_ += ", ";
        }
        first_ = false;
        text_ += componentName;
        text_ += '=';
        text_ += textOf(value);
        return *this;
    }

    // Adds the closing bracket to a copy, so text_ stays open and further fields can still follow.
    [[nodiscard]] std::string str() const { return text_ + ']'; }

private:
    std::string text_;
    bool first_ = true;
};

}  // namespace vesk::base
