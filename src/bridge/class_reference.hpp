#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "jvm/object.hpp"
#include "coordinates/module_coordinate.hpp"

namespace vesk::bridge {

// A Vesk class named to the host side. It travels among host arguments, so it
// is a host object (immutable); equality, hash and text are the record's.
class JarBindingClassReference : public jvm::Object {
public:
    enum class Kind { BUILTIN, NOMINAL };
    class Builtin;
    class Nominal;

    [[nodiscard]] virtual Kind kind() const noexcept = 0;
};

using ClassReferencePtr = std::shared_ptr<const JarBindingClassReference>;

// A built-in Vesk type by its built-in type id ("std.core.Integer").
class JarBindingClassReference::Builtin final : public JarBindingClassReference {
public:
    // An argument error "builtin type id must not be blank" for a blank id.
    [[nodiscard]] static std::shared_ptr<const Builtin> of(std::string typeId);

    [[nodiscard]] Kind kind() const noexcept override { return Kind::BUILTIN; }
    [[nodiscard]] const std::string& typeId() const noexcept { return typeId_; }
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override;
    [[nodiscard]] bool equals(const jvm::Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

    explicit Builtin(std::string typeId) : typeId_(std::move(typeId)) {}

private:
    std::string typeId_;
};

// A declared Vesk type: its module, Vesk package (may be empty) and simple name.
class JarBindingClassReference::Nominal final : public JarBindingClassReference {
public:
    // An argument error "type name must not be blank" for a blank name.
    [[nodiscard]] static std::shared_ptr<const Nominal> of(coordinates::ModuleCoordinate module, std::string packageName,
                                                           std::string name);

    [[nodiscard]] Kind kind() const noexcept override { return Kind::NOMINAL; }
    [[nodiscard]] const coordinates::ModuleCoordinate& module() const noexcept { return module_; }
    [[nodiscard]] const std::string& packageName() const noexcept { return packageName_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override;
    [[nodiscard]] bool equals(const jvm::Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

    Nominal(coordinates::ModuleCoordinate module, std::string packageName, std::string name)
        : module_(std::move(module)), packageName_(std::move(packageName)), name_(std::move(name)) {}

private:
    coordinates::ModuleCoordinate module_;
    std::string packageName_;
    std::string name_;
};

using NominalPtr = std::shared_ptr<const JarBindingClassReference::Nominal>;

// A Vesk enum value: its enum type and the variant as the host enum spells it.
class JarBindingEnumValue final : public jvm::Object {
public:
    // "type" when the type is missing; "enum variant must not be blank".
    [[nodiscard]] static std::shared_ptr<const JarBindingEnumValue> of(ClassReferencePtr type, std::string variant);

    [[nodiscard]] const ClassReferencePtr& type() const noexcept { return type_; }
    [[nodiscard]] const std::string& variant() const noexcept { return variant_; }
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override;
    [[nodiscard]] bool equals(const jvm::Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

    JarBindingEnumValue(ClassReferencePtr type, std::string variant)
        : type_(std::move(type)), variant_(std::move(variant)) {}

private:
    ClassReferencePtr type_;
    std::string variant_;
};

// Hash and equality of host objects held as keys by value.
struct ByHostValue {
    template <typename P>
    std::size_t operator()(const P& value) const {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value->hashCode()));
    }
    template <typename P>
    bool operator()(const P& left, const P& right) const {
        return left == right || left->equals(*right);
    }
};

}  // namespace vesk::bridge
