#include "core/annotation/annotation_value.hpp"

#include "core/component.hpp"

namespace vesk::core {
namespace {

using Kind = CoreAnnotationValue::Content::Kind;
using ClassReference = CoreAnnotationReference::ClassReference;
using CallableReference = CoreAnnotationReference::CallableReference;
using FieldReference = CoreAnnotationReference::FieldReference;
using EnumReference = CoreAnnotationReference::EnumReference;

template <typename T>
const T& as(const CoreAnnotationValue::Content& content) noexcept {
    return static_cast<const T&>(content);
}

}  // namespace

std::string_view name(CoreAnnotationValue::Content::Kind kind) noexcept {
    switch (kind) {
        case Kind::Literal: return "Literal";
        case Kind::ListValue: return "ListValue";
        case Kind::Null: return "Null";
        case Kind::ClassReference: return "ClassReference";
        case Kind::CallableReference: return "CallableReference";
        case Kind::FieldReference: return "FieldReference";
        case Kind::EnumReference: return "EnumReference";
    }
    return "";
}

bool CoreAnnotationValue::Content::operator==(const Content& other) const noexcept {
    if (this == &other) {
        return true;
    }
    if (kind_ != other.kind_) {
        return false;
    }
    switch (kind_) {
        case Kind::Literal: return as<Literal>(*this).value() == as<Literal>(other).value();
        case Kind::ListValue: return as<ListValue>(*this).values() == as<ListValue>(other).values();
        case Kind::Null: return true;  // the one instance
        case Kind::ClassReference:
            return component::equal(as<ClassReference>(*this).reflectedType(),
                                    as<ClassReference>(other).reflectedType());
        case Kind::CallableReference: {
            const auto& left = as<CallableReference>(*this);
            const auto& right = as<CallableReference>(other);
            return component::equal(left.callable(), right.callable()) &&
                   component::equal(left.receiverTypeArguments(), right.receiverTypeArguments()) &&
                   component::equal(left.reifiedArguments(), right.reifiedArguments()) &&
                   left.isVirtual() == right.isVirtual();
        }
        case Kind::FieldReference: {
            const auto& left = as<FieldReference>(*this);
            const auto& right = as<FieldReference>(other);
            return left.ordinal() == right.ordinal() && component::equal(left.ownerType(), right.ownerType()) &&
                   component::equal(left.valueType(), right.valueType());
        }
        case Kind::EnumReference: {
            const auto& left = as<EnumReference>(*this);
            const auto& right = as<EnumReference>(other);
            return component::equal(left.enumType(), right.enumType()) && left.variantKey() == right.variantKey();
        }
    }
    return false;
}

std::int32_t CoreAnnotationValue::Content::hashCode() const noexcept {
    const std::int32_t seed = static_cast<std::int32_t>(kind_);
    switch (kind_) {
        case Kind::Literal: return base::hashCombine(seed, component::hash(as<Literal>(*this).value()));
        case Kind::ListValue: return base::hashCombine(seed, component::hash(as<ListValue>(*this).values()));
        case Kind::Null: return seed;
        case Kind::ClassReference:
            return base::hashCombine(seed, as<ClassReference>(*this).reflectedType()->hashCode());
        case Kind::CallableReference: {
            const auto& reference = as<CallableReference>(*this);
            std::int32_t hash = base::hashCombine(seed, reference.callable()->hashCode());
            hash = base::hashCombine(hash, component::hash(reference.receiverTypeArguments()));
            hash = base::hashCombine(hash, component::hash(reference.reifiedArguments()));
            return base::hashCombine(hash, base::hashOf(reference.isVirtual()));
        }
        case Kind::FieldReference: {
            const auto& reference = as<FieldReference>(*this);
            std::int32_t hash = base::hashCombine(seed, reference.ordinal());
            hash = base::hashCombine(hash, reference.ownerType()->hashCode());
            return base::hashCombine(hash, reference.valueType()->hashCode());
        }
        case Kind::EnumReference: {
            const auto& reference = as<EnumReference>(*this);
            return base::hashCombine(base::hashCombine(seed, reference.enumType()->hashCode()),
                                     component::hash(reference.variantKey()));
        }
    }
    return seed;
}

std::string CoreAnnotationValue::Content::toString() const {
    switch (kind_) {
        case Kind::Literal: return base::RecordText("Literal").field("value", as<Literal>(*this).value()).str();
        case Kind::ListValue: return base::RecordText("ListValue").field("values", as<ListValue>(*this).values()).str();
        case Kind::Null: return "INSTANCE";
        case Kind::ClassReference:
            return base::RecordText("ClassReference")
                .field("reflectedType", as<ClassReference>(*this).reflectedType())
                .str();
        case Kind::CallableReference: {
            const auto& reference = as<CallableReference>(*this);
            return base::RecordText("CallableReference")
                .field("callable", reference.callable())
                .field("receiverTypeArguments", reference.receiverTypeArguments())
                .field("reifiedArguments", reference.reifiedArguments())
                .field("virtual", reference.isVirtual())
                .str();
        }
        case Kind::FieldReference: {
            const auto& reference = as<FieldReference>(*this);
            return base::RecordText("FieldReference")
                .field("ordinal", reference.ordinal())
                .field("ownerType", reference.ownerType())
                .field("valueType", reference.valueType())
                .str();
        }
        case Kind::EnumReference: {
            const auto& reference = as<EnumReference>(*this);
            return base::RecordText("EnumReference")
                .field("enumType", reference.enumType())
                .field("variantKey", reference.variantKey())
                .str();
        }
    }
    return "";
}

const std::shared_ptr<const CoreAnnotationValue::Null>& CoreAnnotationValue::Null::instance() {
    static const auto null = std::make_shared<const Null>(Token{});
    return null;
}

std::shared_ptr<const CoreAnnotationReference::ClassReference> CoreAnnotationReference::ClassReference::make(
    CoreTypePtr reflectedType) {
    return std::make_shared<const ClassReference>(Token{}, std::move(reflectedType));
}

CoreAnnotationReference::ClassReference::ClassReference(Token, CoreTypePtr reflectedType)
    : CoreAnnotationReference(Kind::ClassReference),
      reflectedType_(base::requirePresent(std::move(reflectedType), "reflectedType")) {}

std::shared_ptr<const CoreAnnotationReference::CallableReference> CoreAnnotationReference::CallableReference::make(
    CoreDefinitionLinkPtr callable, std::vector<CoreTypePtr> receiverTypeArguments,
    std::vector<CoreTypePtr> reifiedArguments, bool isVirtual) {
    return std::make_shared<const CallableReference>(Token{}, std::move(callable), std::move(receiverTypeArguments),
                                                     std::move(reifiedArguments), isVirtual);
}

CoreAnnotationReference::CallableReference::CallableReference(Token, CoreDefinitionLinkPtr callable,
                                                              std::vector<CoreTypePtr> receiverTypeArguments,
                                                              std::vector<CoreTypePtr> reifiedArguments, bool isVirtual)
    : CoreAnnotationReference(Kind::CallableReference),
      callable_(base::requirePresent(std::move(callable), "callable")),
      receiverTypeArguments_(component::copyPresent(std::move(receiverTypeArguments))),
      reifiedArguments_(component::copyPresent(std::move(reifiedArguments))),
      virtual_(isVirtual) {}

std::shared_ptr<const CoreAnnotationReference::FieldReference> CoreAnnotationReference::FieldReference::make(
    std::int32_t ordinal, CoreTypePtr ownerType, CoreTypePtr valueType) {
    return std::make_shared<const FieldReference>(Token{}, ordinal, std::move(ownerType), std::move(valueType));
}

CoreAnnotationReference::FieldReference::FieldReference(Token, std::int32_t ordinal, CoreTypePtr ownerType,
                                                        CoreTypePtr valueType)
    : CoreAnnotationReference(Kind::FieldReference),
      ordinal_(ordinal),
      ownerType_(base::requirePresent(std::move(ownerType), "ownerType")),
      valueType_(base::requirePresent(std::move(valueType), "valueType")) {}

std::shared_ptr<const CoreAnnotationReference::EnumReference> CoreAnnotationReference::EnumReference::make(
    CoreTypePtr enumType, std::optional<std::string> variantKey) {
    return std::make_shared<const EnumReference>(Token{}, std::move(enumType), std::move(variantKey));
}

CoreAnnotationReference::EnumReference::EnumReference(Token, CoreTypePtr enumType,
                                                      std::optional<std::string> variantKey)
    : CoreAnnotationReference(Kind::EnumReference),
      enumType_(base::requirePresent(std::move(enumType), "enumType")),
      variantKey_(std::move(variantKey)) {}

CoreAnnotationValue::CoreAnnotationValue(CoreTypePtr type, ContentPtr value)
    : type_(base::requirePresent(std::move(type), "type")), value_(base::requirePresent(std::move(value), "value")) {}

bool CoreAnnotationValue::operator==(const CoreAnnotationValue& other) const noexcept {
    return component::equal(type_, other.type_) && component::equal(value_, other.value_);
}

std::int32_t CoreAnnotationValue::hashCode() const noexcept {
    return base::hashCombine(base::hashCombine(0, type_->hashCode()), value_->hashCode());
}

std::string CoreAnnotationValue::toString() const {
    return base::RecordText("CoreAnnotationValue").field("type", type_).field("value", value_).str();
}

}  // namespace vesk::core
