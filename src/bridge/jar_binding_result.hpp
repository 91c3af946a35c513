/*
 * Gives what a host call returned as one of a fixed set of immutable result types.
 * JarBindingResult is the abstract base; its nested classes each answer a constant kind() and
 * offer their own payload, if they have one, through const accessors. A consumer holds a
 * ResultPtr, looks at kind() and then uses as<T>() to reach the payload. Equality, hash and text
 * are virtual, so results can be compared and printed through the base without knowing the
 * variant.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/class_reference.hpp"

namespace vesk::bridge {

// Declared ahead of its definition so that ResultPtr can be named early: ReceiverAlias holds one
// and the INSTANCE() functions return one.
class JarBindingResult;
using ResultPtr = std::shared_ptr<const JarBindingResult>;

// The classified result of one host call; exactly one of ten variants.
class JarBindingResult {
public:
    // The order of the enumerators carries meaning: SingletonResult uses the enumerator's number
    // as its hash, so NULL_ hashes to 3, VOID to 4 and RESOURCE_CLOSED to 9. Inserting a new one
    // earlier shifts these values.
    enum class Kind {
        SCALAR,
        CLASS_REFERENCE,
        ENUM_REFERENCE,
        // The trailing underscore keeps the name clear of the NULL macro.
        NULL_,
        VOID,
        REFERENCE,
        RECEIVER_ALIAS,
        BORROWED_REFERENCE,
        RESOURCE_REFERENCE,
        RESOURCE_CLOSED,
    };
    class Scalar;
    class ClassReference;
    class EnumReference;
    class Null;
    class Void;
    // One class body serves three kinds. Each alias below is a separate type, so as<Reference>()
    // fails on a BorrowedReference even though both have the same members.
    template <Kind K>
    class ObjectReference;
    using Reference = ObjectReference<Kind::REFERENCE>;
    using BorrowedReference = ObjectReference<Kind::BORROWED_REFERENCE>;
    using ResourceReference = ObjectReference<Kind::RESOURCE_REFERENCE>;
    class ReceiverAlias;
    class ResourceClosed;

    virtual ~JarBindingResult() = default;
    [[nodiscard]] virtual Kind kind() const noexcept = 0;
    [[nodiscard]] virtual bool operator==(const JarBindingResult& other) const = 0;
    [[nodiscard]] virtual std::int32_t hashCode() const = 0;
    [[nodiscard]] virtual std::string toString() const = 0;

    // Checked downcast: a T that does not match the dynamic type throws std::bad_cast, so test
    // kind() first. The reference is valid only while the result lives, so keep the ResultPtr.
    template <typename T>
    [[nodiscard]] const T& as() const {
        return dynamic_cast<const T&>(*this);
    }
};

[[nodiscard]] std::string_view name(JarBindingResult::Kind kind) noexcept;

class JarBindingResult::Scalar final : public JarBindingResult {
public:
    // Building one directly makes a separate object; sharing comes only through of().
    explicit Scalar(jvm::Ref value) : value_(std::move(value)) {}
    // The result of `value`; one shared result per shared box of the host
    // (the two Booleans, the Integers -128..127), so most int and boolean
    // results allocate nothing.
    [[nodiscard]] static std::shared_ptr<const Scalar> of(jvm::Ref value);
    [[nodiscard]] Kind kind() const noexcept override { return Kind::SCALAR; }
    [[nodiscard]] const jvm::Ref& value() const noexcept { return value_; }
    [[nodiscard]] bool operator==(const JarBindingResult& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

private:
    jvm::Ref value_;
};

class JarBindingResult::ClassReference final : public JarBindingResult {
public:
    // "JAR class result requires a Vesk class candidate" for no candidates.
    explicit ClassReference(std::vector<ClassReferencePtr> candidates);
    [[nodiscard]] Kind kind() const noexcept override { return Kind::CLASS_REFERENCE; }
    [[nodiscard]] const std::vector<ClassReferencePtr>& candidates() const noexcept { return candidates_; }
    [[nodiscard]] bool operator==(const JarBindingResult& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

private:
    std::vector<ClassReferencePtr> candidates_;
};

class JarBindingResult::EnumReference final : public JarBindingResult {
public:
    explicit EnumReference(std::shared_ptr<const JarBindingEnumValue> value) : value_(std::move(value)) {}
    [[nodiscard]] Kind kind() const noexcept override { return Kind::ENUM_REFERENCE; }
    [[nodiscard]] const std::shared_ptr<const JarBindingEnumValue>& value() const noexcept { return value_; }
    [[nodiscard]] bool operator==(const JarBindingResult& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

private:
    std::shared_ptr<const JarBindingEnumValue> value_;
};

// The three variants without components, each one shared object.
template <JarBindingResult::Kind K>
class SingletonResult : public JarBindingResult {
public:
    [[nodiscard]] Kind kind() const noexcept override { return K; }
    // Compares kinds, not addresses, so equality does not depend on both sides being the one
    // shared object.
    [[nodiscard]] bool operator==(const JarBindingResult& other) const override { return other.kind() == K; }
    [[nodiscard]] std::int32_t hashCode() const override { return static_cast<std::int32_t>(K); }
    [[nodiscard]] std::string toString() const override { return "INSTANCE"; }
};

class JarBindingResult::Null final : public SingletonResult<Kind::NULL_> {
public:
    [[nodiscard]] static const ResultPtr& INSTANCE();
};

class JarBindingResult::Void final : public SingletonResult<Kind::VOID> {
public:
    [[nodiscard]] static const ResultPtr& INSTANCE();
};

class JarBindingResult::ResourceClosed final : public SingletonResult<Kind::RESOURCE_CLOSED> {
public:
    [[nodiscard]] static const ResultPtr& INSTANCE();
};

// Reference, BorrowedReference and ResourceReference: a host object, the text
// the guest shows it by, and the Vesk classes its class maps to.
template <JarBindingResult::Kind K>
class JarBindingResult::ObjectReference final : public JarBindingResult {
public:
    // "value" when the value is none; the candidates are copied.
    ObjectReference(jvm::Ref value, std::string displayName, std::vector<NominalPtr> candidates);
    [[nodiscard]] Kind kind() const noexcept override { return K; }
    [[nodiscard]] const jvm::Ref& value() const noexcept { return value_; }
    [[nodiscard]] const std::string& displayName() const noexcept { return displayName_; }
    // The reference points into this result; copy the list if it has to outlive it.
    [[nodiscard]] const std::vector<NominalPtr>& candidates() const noexcept { return candidates_; }
    [[nodiscard]] bool operator==(const JarBindingResult& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

private:
    jvm::Ref value_;
    std::string displayName_;
    std::vector<NominalPtr> candidates_;
};

class JarBindingResult::ReceiverAlias final : public JarBindingResult {
public:
    // Wraps a complete result, not a bare host value, so value() has a kind of its own that is
    // examined separately from RECEIVER_ALIAS.
    explicit ReceiverAlias(ResultPtr value) : value_(std::move(value)) {}
    [[nodiscard]] Kind kind() const noexcept override { return Kind::RECEIVER_ALIAS; }
    [[nodiscard]] const ResultPtr& value() const noexcept { return value_; }
    [[nodiscard]] bool operator==(const JarBindingResult& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

private:
    ResultPtr value_;
};

// Whether a result is one of the three object-reference variants, and its parts.
[[nodiscard]] bool isObjectReference(const JarBindingResult& result) noexcept;

}  // namespace vesk::bridge
