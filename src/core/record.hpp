#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "base/failure.hpp"
#include "base/family.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"
#include "core/component.hpp"

// The machinery shared by the records of the core IR. Each record kind is
// declared once, as a table of its components (type, accessor, check) in
// declaration order:
//
//     #define VESK_CORE_LOCAL_READ(X)
//         X(std::int32_t, nodeIndex, check::NodeIndex)
//         X(std::int32_t, localIndex, check::LocalIndex)
//         X(CoreTypePtr, type, check::Required)
//     VESK_CORE_SHARED_RECORD(CoreExpression::LocalRead, LocalRead, CoreExpression,
//                             CoreExpression::Kind::LocalRead, VESK_CORE_LOCAL_READ);
//
// (the table's lines continued with backslashes) and gets its aggregate
// `Fields`, one accessor per component, a factory that runs the checks in
// declaration order (then the record's own `validate`, when it declares one)
// before anything is built, equality and a hash over all components, and the
// text "Name[a=1, b=x]". An accessor that would be a C++
// keyword ends in '_' (`operator_`, `virtual_`); its text keeps the plain name.
namespace vesk::core {

namespace detail {

// A string literal usable as a template argument (the fixed messages).
template <std::size_t N>
struct FixedString {
    constexpr FixedString(const char (&text)[N]) noexcept { std::copy_n(text, N, chars); }
    [[nodiscard]] constexpr std::string_view view() const noexcept { return {chars, N - 1}; }
    char chars[N]{};
};

[[nodiscard]] constexpr std::string_view componentName(std::string_view accessor) noexcept {
    return accessor.ends_with('_') ? accessor.substr(0, accessor.size() - 1) : accessor;
}

// The root of the records shared through std::shared_ptr<const T>: equality
// by kind and components, a hash computed once at construction, a text.
class Record {
public:
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    virtual ~Record() = default;

    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_; }
    [[nodiscard]] virtual std::string toString() const = 0;

    [[nodiscard]] friend bool operator==(const Record& left, const Record& right) noexcept {
        return &left == &right ||
               (left.hash_ == right.hash_ && typeid(left) == typeid(right) && left.equalsSameKind(right));
    }

protected:
    explicit Record(std::int32_t hash) noexcept : hash_(hash) {}
    // `other` is of the receiver's own final type.
    [[nodiscard]] virtual bool equalsSameKind(const Record& other) const noexcept = 0;

private:
    std::int32_t hash_;
};

template <typename Fields>
[[nodiscard]] std::int32_t hashFields(std::int32_t seed, const Fields& fields) {
    std::int32_t hash = seed;
    fields.forEach([&](std::string_view, const auto& value, auto) {
        hash = base::hashCombine(hash, component::hash(value));
    });
    return hash;
}

template <typename Fields>
[[nodiscard]] bool equalFields(const Fields& left, const Fields& right) {
    return Fields::allPairs(left, right, [](const auto& a, const auto& b) { return component::equal(a, b); });
}

template <typename Fields>
[[nodiscard]] std::string fieldsText(std::string_view simpleName, const Fields& fields) {
    base::RecordText text(simpleName);
    fields.forEach([&](std::string_view name, const auto& value, auto) { text.field(name, component::text(value)); });
    return text.str();
}

// Runs every component's check in declaration order, then the record's own.
template <typename T>
void validateFields(const typename T::Fields& fields) {
    fields.forEach([](std::string_view name, const auto& value, auto check) { decltype(check)::apply(value, name); });
    if constexpr (requires { T::validate(fields); }) {
        T::validate(fields);
    }
}

template <typename T>
[[nodiscard]] std::int32_t seedOf() noexcept {
    return static_cast<std::int32_t>(T::staticKind) + 1;
}

template <typename T, typename Token>
[[nodiscard]] std::shared_ptr<const T> makeShared(Token token, typename T::Fields fields) {
    validateFields<T>(fields);
    const std::int32_t hash = hashFields(seedOf<T>(), fields);
    return std::make_shared<const T>(token, std::move(fields), hash);
}

// Accessors return scalars by value, everything else by const reference.
template <typename T>
using AccessorResult = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

}  // namespace detail

// Component checks. Each `apply(value, name)` throws the component's failure.
namespace check {

struct Unchecked {
    template <typename T>
    static void apply(const T&, std::string_view) noexcept {}
};

// A shared record (or a value record, a literal value) must be present; an
// optional one, when present, too.
struct Required {
    template <typename T>
    static void apply(const T& value, std::string_view name) {
        if constexpr (component::IsOptional<T>::value) {
            if (value) {
                apply(*value, name);
            }
        } else if (!value) {
            throw base::MissingValueError(std::string(name));
        }
    }
};

// The list copy: an absent element (a null record, an absent value record)
// is a missing-value error without message.
struct Elements {
    template <typename T>
    static void apply(const T& values, std::string_view) {
        using Element = typename T::value_type;
        if constexpr (std::is_class_v<Element> && std::is_constructible_v<bool, const Element&>) {
            base::requireElementsPresent(values);
        }
    }
};

template <detail::FixedString Message>
struct NonNegative {
    static void apply(std::int32_t value, std::string_view) {
        if (value < 0) {
            throw base::ArgumentError(std::string(Message.view()));
        }
    }
    static void apply(const std::optional<std::int32_t>& value, std::string_view name) {
        if (value) {
            apply(*value, name);
        }
    }
};

template <detail::FixedString Message>
struct NotBlank {
    static void apply(const std::string& value, std::string_view) {
        if (base::isBlank(value)) {
            throw base::ArgumentError(std::string(Message.view()));
        }
    }
};

// The list copy, then at least one element.
template <detail::FixedString Message>
struct NonEmpty {
    template <typename T>
    static void apply(const T& values, std::string_view name) {
        Elements::apply(values, name);
        if (values.empty()) {
            throw base::ArgumentError(std::string(Message.view()));
        }
    }
};

using NodeIndex = NonNegative<"node index must not be negative">;
using LocalIndex = NonNegative<"local index must not be negative">;

}  // namespace check

}  // namespace vesk::core

// --- Generators --------------------------------------------------------------

#define VESK_CORE_FIELD_MEMBER(Type, accessor, Check) Type accessor{};
#define VESK_CORE_FIELD_VISIT(Type, accessor, Check) \
    visit(::vesk::core::detail::componentName(#accessor), accessor, Check{});
#define VESK_CORE_FIELD_PAIR(Type, accessor, Check) &&same(left.accessor, right.accessor)
#define VESK_CORE_FIELD_TRANSFORM(Type, accessor, Check) map(accessor),
#define VESK_CORE_FIELD_ACCESSOR(Type, accessor, Check)                                      \
    [[nodiscard]] ::vesk::core::detail::AccessorResult<Type> accessor() const noexcept { \
        return fields_.accessor;                                                          \
    }

// The kind accessor of a family base and the tests and casts to its members:
// `is<T>()`, and `as<T>()`, which fails with the state error "core record is
// not T" for another kind. The base keeps its kind in `kind_`.
#define VESK_CORE_FAMILY_KIND(KindType, accessor) VESK_FAMILY_BASE(KindType, accessor, "core record")

// The aggregate of a record's components, with visits over them.
#define VESK_CORE_FIELDS(COMPONENTS)                                                  \
    struct Fields {                                                                   \
        COMPONENTS(VESK_CORE_FIELD_MEMBER)                                            \
        template <typename Visit>                                                     \
        void forEach(Visit&& visit) const {                                           \
            COMPONENTS(VESK_CORE_FIELD_VISIT)                                         \
        }                                                                             \
        template <typename Same>                                                      \
        [[nodiscard]] static bool allPairs(const Fields& left, const Fields& right, \
                                           Same&& same) {                             \
            static_cast<void>(left);                                                  \
            static_cast<void>(right);                                                 \
            static_cast<void>(same);                                                  \
            return true COMPONENTS(VESK_CORE_FIELD_PAIR);                             \
        }                                                                             \
        /* New components, each `map(component)`, in declaration order. */            \
        template <typename Map>                                                       \
        [[nodiscard]] Fields transform(Map&& map) const {                             \
            return Fields{COMPONENTS(VESK_CORE_FIELD_TRANSFORM)};                     \
        }                                                                             \
    }

// A record shared as std::shared_ptr<const Qualified>, a final member of the
// family `Base`, whose constructor takes (kind, hash). Further declarations
// of the record (its `validate`, its own operations) follow as the last
// arguments.
#define VESK_CORE_SHARED_RECORD(Qualified, Simple, Base, KindValue, COMPONENTS, ...)                        \
    class Qualified final : public Base {                                                                   \
        struct Token {                                                                                      \
            explicit Token() = default;                                                                     \
        };                                                                                                  \
                                                                                                            \
    public:                                                                                                 \
        VESK_CORE_FIELDS(COMPONENTS);                                                                       \
        VESK_FAMILY_MEMBER(KindValue)                                                                 \
        static constexpr std::string_view simpleName = #Simple;                                             \
                                                                                                            \
        /* Checks the components in declaration order; throws before anything is built. */                \
        [[nodiscard]] static std::shared_ptr<const Qualified> make(Fields fields) {                         \
            return ::vesk::core::detail::makeShared<Qualified>(Token{}, std::move(fields));                 \
        }                                                                                                   \
        Simple(Token, Fields&& fields, std::int32_t hash) : Base(staticKind, hash), fields_(std::move(fields)) {}    \
                                                                                                            \
        COMPONENTS(VESK_CORE_FIELD_ACCESSOR)                                                                \
        [[nodiscard]] const Fields& components() const noexcept { return fields_; }                             \
        [[nodiscard]] std::string toString() const override {                                               \
            return ::vesk::core::detail::fieldsText(simpleName, fields_);                                   \
        }                                                                                                   \
        __VA_ARGS__                                                                                         \
                                                                                                            \
    private:                                                                                                \
        [[nodiscard]] bool equalsSameKind(const ::vesk::core::detail::Record& other) const noexcept override { \
            return ::vesk::core::detail::equalFields(fields_, static_cast<const Qualified&>(other).fields_); \
        }                                                                                                   \
        Fields fields_;                                                                                     \
    }

// A copyable value record, constructed from its Fields and checked the same
// way. A default-constructed record is absent (the missing value of a
// presence check); it prints "null".
#define VESK_CORE_VALUE_RECORD(Name, COMPONENTS, ...)                                                  \
    class Name {                                                                                       \
    public:                                                                                            \
        VESK_CORE_FIELDS(COMPONENTS);                                                                  \
        static constexpr std::string_view simpleName = #Name;                                          \
                                                                                                       \
        Name() noexcept = default;                                                                     \
        /* Checks the components in declaration order. */                                             \
        explicit Name(Fields fields) : fields_(checked(std::move(fields))), present_(true) {}          \
                                                                                                       \
        [[nodiscard]] explicit operator bool() const noexcept { return present_; }                     \
        COMPONENTS(VESK_CORE_FIELD_ACCESSOR)                                                           \
        [[nodiscard]] const Fields& components() const noexcept { return fields_; }                    \
        [[nodiscard]] bool operator==(const Name& other) const noexcept {                              \
            return present_ == other.present_ && ::vesk::core::detail::equalFields(fields_, other.fields_); \
        }                                                                                              \
        [[nodiscard]] std::int32_t hashCode() const noexcept {                                         \
            return present_ ? ::vesk::core::detail::hashFields(0, fields_) : 0;                        \
        }                                                                                              \
        [[nodiscard]] std::string toString() const {                                                   \
            return present_ ? ::vesk::core::detail::fieldsText(simpleName, fields_) : std::string("null"); \
        }                                                                                              \
        __VA_ARGS__                                                                                    \
                                                                                                       \
    private:                                                                                           \
        static Fields checked(Fields fields) {                                                         \
            ::vesk::core::detail::validateFields<Name>(fields);                                        \
            return fields;                                                                             \
        }                                                                                              \
        Fields fields_;                                                                                \
        bool present_ = false;                                                                         \
    }
