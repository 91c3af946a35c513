#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_type.hpp"
#include "core/definition_link.hpp"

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

    [[nodiscard]] bool operator==(const CoreAnnotationValue& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "CoreAnnotationValue[type=" + type + ", value=" + content + "]".
    [[nodiscard]] std::string toString() const;

private:
    CoreTypePtr type_;
    ContentPtr value_;
};

// What an annotation argument holds: a literal, a list of values, the null
// value, or a reference to a declaration. A closed family; references form the
// sub-family CoreAnnotationReference.
class CoreAnnotationValue::Content {
public:
    enum class Kind { Literal, ListValue, Null, ClassReference, CallableReference, FieldReference, EnumReference };

    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] bool isReference() const noexcept { return kind_ >= Kind::ClassReference; }

    // Literals by text, lists element by element, the null content only to
    // itself, references component by component.
    [[nodiscard]] bool operator==(const Content& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    [[nodiscard]] std::string toString() const;

protected:
    explicit Content(Kind kind) noexcept : kind_(kind) {}
    ~Content() = default;

private:
    Kind kind_;
};

[[nodiscard]] std::string_view name(CoreAnnotationValue::Content::Kind kind) noexcept;

// A literal argument held as text; the value's declared type says how to read it.
// Prints "Literal[value=...]".
class CoreAnnotationValue::Literal final : public Content {
    struct Token {
        explicit Token() = default;
    };

public:
    [[nodiscard]] static std::shared_ptr<const Literal> make(std::string value) {
        return std::make_shared<const Literal>(Token{}, std::move(value));
    }
    Literal(Token, std::string value) : Content(Kind::Literal), value_(std::move(value)) {}

    [[nodiscard]] const std::string& value() const noexcept { return value_; }

private:
    std::string value_;
};

// A list argument, each element with its own type. Prints "ListValue[values=[...]]".
class CoreAnnotationValue::ListValue final : public Content {
    struct Token {
        explicit Token() = default;
    };

public:
    [[nodiscard]] static std::shared_ptr<const ListValue> make(std::vector<CoreAnnotationValue> values) {
        return std::make_shared<const ListValue>(Token{}, std::move(values));
    }
    ListValue(Token, std::vector<CoreAnnotationValue> values) : Content(Kind::ListValue), values_(std::move(values)) {}

    [[nodiscard]] const std::vector<CoreAnnotationValue>& values() const noexcept { return values_; }

private:
    std::vector<CoreAnnotationValue> values_;
};

// The one null content, INSTANCE; prints "INSTANCE".
class CoreAnnotationValue::Null final : public Content {
    struct Token {
        explicit Token() = default;
    };

public:
    explicit Null(Token) noexcept : Content(Kind::Null) {}
    [[nodiscard]] static const std::shared_ptr<const Null>& instance();
};

// A reference to a declaration: the sub-family of the content.
class CoreAnnotationReference : public CoreAnnotationValue::Content {
public:
    class ClassReference;
    class CallableReference;
    class FieldReference;
    class EnumReference;

protected:
    using Content::Content;
    ~CoreAnnotationReference() = default;
};

// A class literal: the declared type named. Prints "ClassReference[reflectedType=...]".
class CoreAnnotationReference::ClassReference final : public CoreAnnotationReference {
    struct Token {
        explicit Token() = default;
    };

public:
    // An absent type fails with the missing-value error "reflectedType".
    [[nodiscard]] static std::shared_ptr<const ClassReference> make(CoreTypePtr reflectedType);
    ClassReference(Token, CoreTypePtr reflectedType);

    [[nodiscard]] const CoreTypePtr& reflectedType() const noexcept { return reflectedType_; }

private:
    CoreTypePtr reflectedType_;
};

// A reference to a function or method declaration: the callable's link, the
// type arguments of its receiver, its reified type arguments, and whether it is
// dispatched virtually.
class CoreAnnotationReference::CallableReference final : public CoreAnnotationReference {
    struct Token {
        explicit Token() = default;
    };

public:
    // Checks: `callable` absent: missing-value error "callable"; an absent type in
    // either list: missing-value error without message.
    [[nodiscard]] static std::shared_ptr<const CallableReference> make(CoreDefinitionLinkPtr callable,
                                                                       std::vector<CoreTypePtr> receiverTypeArguments,
                                                                       std::vector<CoreTypePtr> reifiedArguments,
                                                                       bool isVirtual);
    CallableReference(Token, CoreDefinitionLinkPtr callable, std::vector<CoreTypePtr> receiverTypeArguments,
                      std::vector<CoreTypePtr> reifiedArguments, bool isVirtual);

    [[nodiscard]] const CoreDefinitionLinkPtr& callable() const noexcept { return callable_; }
    [[nodiscard]] const std::vector<CoreTypePtr>& receiverTypeArguments() const noexcept {
        return receiverTypeArguments_;
    }
    [[nodiscard]] const std::vector<CoreTypePtr>& reifiedArguments() const noexcept { return reifiedArguments_; }
    [[nodiscard]] bool isVirtual() const noexcept { return virtual_; }

private:
    CoreDefinitionLinkPtr callable_;
    std::vector<CoreTypePtr> receiverTypeArguments_;
    std::vector<CoreTypePtr> reifiedArguments_;
    bool virtual_;
};

// A reference to a field by its ordinal in its owner type.
class CoreAnnotationReference::FieldReference final : public CoreAnnotationReference {
    struct Token {
        explicit Token() = default;
    };

public:
    // Checks, in order: `ownerType` absent: "ownerType"; `valueType` absent: "valueType".
    [[nodiscard]] static std::shared_ptr<const FieldReference> make(std::int32_t ordinal, CoreTypePtr ownerType,
                                                                    CoreTypePtr valueType);
    FieldReference(Token, std::int32_t ordinal, CoreTypePtr ownerType, CoreTypePtr valueType);

    [[nodiscard]] std::int32_t ordinal() const noexcept { return ordinal_; }
    [[nodiscard]] const CoreTypePtr& ownerType() const noexcept { return ownerType_; }
    [[nodiscard]] const CoreTypePtr& valueType() const noexcept { return valueType_; }

private:
    std::int32_t ordinal_;
    CoreTypePtr ownerType_;
    CoreTypePtr valueType_;
};

// A reference to an enum declaration (no variant key) or to one of its constants.
class CoreAnnotationReference::EnumReference final : public CoreAnnotationReference {
    struct Token {
        explicit Token() = default;
    };

public:
    // An absent type fails with the missing-value error "enumType".
    [[nodiscard]] static std::shared_ptr<const EnumReference> make(CoreTypePtr enumType,
                                                                   std::optional<std::string> variantKey);
    EnumReference(Token, CoreTypePtr enumType, std::optional<std::string> variantKey);

    [[nodiscard]] const CoreTypePtr& enumType() const noexcept { return enumType_; }
    [[nodiscard]] const std::optional<std::string>& variantKey() const noexcept { return variantKey_; }

private:
    CoreTypePtr enumType_;
    std::optional<std::string> variantKey_;
};

}  // namespace vesk::core
