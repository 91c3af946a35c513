#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jvm/object.hpp"

namespace vesk::jvm {

class EnumConstant;
class Method;
class Proxy;
class ProxyHandler;

enum class ClassKind { PRIMITIVE, CLASS, INTERFACE, ARRAY };

// Makes the C++ object that implements one interface and routes its calls to
// `handler`. Each proxy-capable interface supplies one.
using ProxyMaker = std::shared_ptr<Proxy> (*)(std::shared_ptr<const Class> proxyClass,
                                             std::shared_ptr<ProxyHandler> handler);

// Makes an instance of `type` without running any of its constructors (the
// host's instantiator), for classes generated for Vesk types.
using Instantiator = Ref (*)(const std::shared_ptr<const Class>& type);

// What a class is made of. Supertypes must exist before their subtypes.
struct ClassSpec {
    std::string binaryName{};
    ClassKind kind = ClassKind::CLASS;
    std::shared_ptr<const Class> superclass{};
    std::vector<std::shared_ptr<const Class>> interfaces{};
    // Interfaces only: the methods a proxy answers, and how a proxy is made.
    std::vector<const Method*> methods{};
    ProxyMaker proxyMaker = nullptr;
    // Classes generated for Vesk types only: how an instance is made without a constructor.
    Instantiator instantiator = nullptr;
    // Enum classes only (superclass `java.lang.Enum`): the constants in ordinal order.
    std::vector<std::string> enumConstants{};
    // Arrays only.
    std::shared_ptr<const Class> component{};
};

// A host class descriptor: binary name (dots between packages, "$" before a
// nested class; arrays by their loading name "[Ljava.lang.String;"),
// supertypes, and the instance test. Classes are compared by identity: two
// classes of one name from two class spaces are different classes.
class Class final : public Object, public std::enable_shared_from_this<Class> {
public:
    // `metaclass` is the class of class objects (`java.lang.Class`); none makes
    // this class its own class, which only `java.lang.Class` is.
    [[nodiscard]] static std::shared_ptr<const Class> make(ClassSpec spec,
                                                          std::shared_ptr<const Class> metaclass);
    ~Class() override;

    [[nodiscard]] const Class& hostClass() const noexcept override { return metaclass_ ? *metaclass_ : *this; }
    // "class X", "interface X", a primitive's own name.
    [[nodiscard]] std::string toString() const override;

    [[nodiscard]] const std::string& binaryName() const noexcept { return binaryName_; }
    [[nodiscard]] ClassKind kind() const noexcept { return kind_; }
    [[nodiscard]] bool isInterface() const noexcept { return kind_ == ClassKind::INTERFACE; }
    [[nodiscard]] bool isArray() const noexcept { return kind_ == ClassKind::ARRAY; }
    [[nodiscard]] bool isPrimitive() const noexcept { return kind_ == ClassKind::PRIMITIVE; }
    // Whether the direct superclass is the host's enum base class.
    [[nodiscard]] bool isEnum() const noexcept;

    [[nodiscard]] const std::shared_ptr<const Class>& superclass() const noexcept { return superclass_; }
    [[nodiscard]] const std::vector<std::shared_ptr<const Class>>& interfaces() const noexcept { return interfaces_; }
    [[nodiscard]] const std::shared_ptr<const Class>& component() const noexcept { return component_; }
    [[nodiscard]] const std::vector<const Method*>& methods() const noexcept { return methods_; }
    [[nodiscard]] ProxyMaker proxyMaker() const noexcept { return proxyMaker_; }
    // Null for a class whose instances only its constructors make.
    [[nodiscard]] Instantiator instantiator() const noexcept { return instantiator_; }

    // The field descriptor: "I", "Ljava/lang/String;", "[[I".
    [[nodiscard]] std::string descriptor() const;
    // The binary name, arrays as the element's type name and "[]" per level.
    [[nodiscard]] std::string typeName() const;

    // The host's instance test: same class, a subclass, or an implementation.
    [[nodiscard]] bool isAssignableFrom(const Class& other) const noexcept;
    [[nodiscard]] bool isInstance(const Object* value) const noexcept {
        return value != nullptr && isAssignableFrom(value->hostClass());
    }

    // The constant of that name, sharing the class's lifetime; an argument
    // error "No enum constant " + binary name + "." + name when there is none
    // or this is no enum class.
    [[nodiscard]] Ref enumConstant(std::string_view name) const;
    [[nodiscard]] std::size_t enumConstantCount() const noexcept { return constants_.size(); }

private:
    struct Token {};

public:
    Class(Token, ClassSpec spec, std::shared_ptr<const Class> metaclass);

private:
    std::string binaryName_;
    ClassKind kind_;
    std::shared_ptr<const Class> superclass_;
    std::vector<std::shared_ptr<const Class>> interfaces_;
    std::vector<const Method*> methods_;
    ProxyMaker proxyMaker_;
    Instantiator instantiator_;
    std::shared_ptr<const Class> component_;
    std::shared_ptr<const Class> metaclass_;
    std::vector<std::unique_ptr<EnumConstant>> constants_;
};

// The descriptor letter of a primitive class name ("int" gives 'I'); 0 for
// any other name.
[[nodiscard]] char primitiveDescriptor(std::string_view name) noexcept;

}  // namespace vesk::jvm
