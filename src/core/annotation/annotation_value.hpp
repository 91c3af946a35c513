#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/named_constants.hpp"
#include "core/core_type.hpp"
#include "core/definition_link.hpp"
#include "core/record.hpp"

namespace vesk::core {

// One argument value with its declared type.
class CoreAnnotationValue {
public:
    class Content;
    class Literal;
    class ListValue;
    class Null;
    using ContentPtr = std::shared_ptr<const Content>;

    // Checks, in order: `type` absent: missing-value error "type"; `value`
    // absent: missing-value error "value".
    CoreAnnotationValue(CoreTypePtr type, ContentPtr value);

    [[nodiscard]] const CoreTypePtr& type() const noexcept { return type_; }
    [[nodiscard]] const ContentPtr& value() const noexcept { return value_; }

    // Both the type and the content equal.
    [[nodiscard]] bool operator==(const CoreAnnotationValue& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "CoreAnnotationValue[type=" + type + ", value=" + content + "]".
    [[nodiscard]] std::string toString() const;

private:
    CoreTypePtr type_;
    ContentPtr value_;
};

// What an annotation argument holds: a literal, a list of values, the null
// value, or a reference to a declaration. A closed family; the references form
// the sub-family CoreAnnotationReference. Literals compare by text, lists
// element by element, the null content only to itself, references component by
// component; each prints as its simple name and components.
class CoreAnnotationValue::Content : public detail::Record {
public:
#define VESK_CORE_ANNOTATION_CONTENT_KINDS(X) \
        X(Literal) \
        X(ListValue) \
        X(Null) \
        X(ClassReference) \
        X(CallableReference) \
        X(FieldReference) \
        X(EnumReference)
    enum class Kind { VESK_CORE_ANNOTATION_CONTENT_KINDS(VESK_CONSTANT) };

    VESK_CORE_FAMILY_KIND(Kind, kind)

    [[nodiscard]] bool isReference() const noexcept { return kind_ >= Kind::ClassReference; }

protected:
    Content(Kind kind, std::int32_t hash) noexcept : Record(hash), kind_(kind) {}

private:
    Kind kind_;
};

[[nodiscard]] std::string_view name(CoreAnnotationValue::Content::Kind kind) noexcept;

// A reference to a declaration: the sub-family of the content.
class CoreAnnotationReference : public CoreAnnotationValue::Content {
public:
    class ClassReference;
    class CallableReference;
    class FieldReference;
    class EnumReference;

protected:
    using Content::Content;
};

// A literal argument held as text; the value's declared type says how to read
// it. Prints "Literal[value=...]".
#define VESK_CORE_ANNOTATION_LITERAL(X) X(std::string, value, check::Unchecked)
VESK_CORE_SHARED_RECORD(CoreAnnotationValue::Literal, Literal, CoreAnnotationValue::Content,
                        CoreAnnotationValue::Content::Kind::Literal, VESK_CORE_ANNOTATION_LITERAL);
#undef VESK_CORE_ANNOTATION_LITERAL

// A list argument, each element with its own type. Prints "ListValue[values=[...]]".
#define VESK_CORE_ANNOTATION_LIST(X) X(std::vector<CoreAnnotationValue>, values, check::Unchecked)
VESK_CORE_SHARED_RECORD(CoreAnnotationValue::ListValue, ListValue, CoreAnnotationValue::Content,
                        CoreAnnotationValue::Content::Kind::ListValue, VESK_CORE_ANNOTATION_LIST);
#undef VESK_CORE_ANNOTATION_LIST

// The one null content, `instance()`; prints "INSTANCE".
class CoreAnnotationValue::Null final : public Content {
    struct Token {
        explicit Token() = default;
    };

public:
    VESK_FAMILY_MEMBER(Kind::Null)

    [[nodiscard]] static const std::shared_ptr<const Null>& instance();
    explicit Null(Token) noexcept : Content(staticKind, static_cast<std::int32_t>(staticKind) + 1) {}

    [[nodiscard]] std::string toString() const override { return "INSTANCE"; }

private:
    [[nodiscard]] bool equalsSameKind(const detail::Record&) const noexcept override { return true; }
};

// A class literal: the declared type named.
#define VESK_CORE_CLASS_REFERENCE(X) X(CoreTypePtr, reflectedType, check::Required)
VESK_CORE_SHARED_RECORD(CoreAnnotationReference::ClassReference, ClassReference, CoreAnnotationReference,
                        CoreAnnotationValue::Content::Kind::ClassReference, VESK_CORE_CLASS_REFERENCE);
#undef VESK_CORE_CLASS_REFERENCE

// A reference to a function or method declaration: the callable's link, the
// type arguments of its receiver, its reified type arguments, and whether it is
// dispatched virtually.
#define VESK_CORE_CALLABLE_REFERENCE(X)                                     \
    X(CoreDefinitionLinkPtr, callable, check::Required)                     \
    X(std::vector<CoreTypePtr>, receiverTypeArguments, check::Elements)     \
    X(std::vector<CoreTypePtr>, reifiedArguments, check::Elements)          \
    X(bool, virtual_, check::Unchecked)
VESK_CORE_SHARED_RECORD(CoreAnnotationReference::CallableReference, CallableReference, CoreAnnotationReference,
                        CoreAnnotationValue::Content::Kind::CallableReference, VESK_CORE_CALLABLE_REFERENCE);
#undef VESK_CORE_CALLABLE_REFERENCE

// A reference to a field by its ordinal in its owner type.
#define VESK_CORE_FIELD_REFERENCE_VALUE(X)          \
    X(std::int32_t, ordinal, check::Unchecked)      \
    X(CoreTypePtr, ownerType, check::Required)      \
    X(CoreTypePtr, valueType, check::Required)
VESK_CORE_SHARED_RECORD(CoreAnnotationReference::FieldReference, FieldReference, CoreAnnotationReference,
                        CoreAnnotationValue::Content::Kind::FieldReference, VESK_CORE_FIELD_REFERENCE_VALUE);
#undef VESK_CORE_FIELD_REFERENCE_VALUE

// A reference to an enum declaration (no variant key) or to one of its constants.
#define VESK_CORE_ENUM_REFERENCE(X)                             \
    X(CoreTypePtr, enumType, check::Required)                   \
    X(std::optional<std::string>, variantKey, check::Unchecked)
VESK_CORE_SHARED_RECORD(CoreAnnotationReference::EnumReference, EnumReference, CoreAnnotationReference,
                        CoreAnnotationValue::Content::Kind::EnumReference, VESK_CORE_ENUM_REFERENCE);
#undef VESK_CORE_ENUM_REFERENCE

}  // namespace vesk::core
