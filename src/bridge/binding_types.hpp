/*
 * Describes host types as a tree of nodes: an abstract base and six final subclasses, linked
 * through shared pointers to const. Each node answers for its kind, descriptor, equality, hash and
 * text, and as() leads from the base to a subclass's own accessors. Arrays, type arguments,
 * callbacks and type variables hold further nodes, so a descriptor or a comparison may walk down
 * the tree. A callable gathers the nodes of one member's parameters and result. The node classes
 * offer no setters, so a node can be shared between trees.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How values of one host member cross the boundary: the binding types, with
// the field descriptor each yields, and the callable that names one member.
namespace vesk::bridge {

// Each enumeration is one list, giving both its constants and their names.
#define VESK_BRIDGE_CONSTANT(constant) constant,
#define VESK_BRIDGE_NAME(constant) std::string_view(#constant),
// Both expansions walk LIST in the same order, which makes a constant's value its index in the
// names array: in JavaPrimitive, INT is 3 and name() reads JavaPrimitiveNames[3], the text INT.
// The index is used unchecked, so name() needs one of the listed constants, not a number cast to
// the enumeration.
#define VESK_BRIDGE_ENUM(Name, LIST)                                                   \
    enum class Name { LIST(VESK_BRIDGE_CONSTANT) };                                   \
    inline constexpr std::string_view Name##Names[] = {LIST(VESK_BRIDGE_NAME)};       \
    [[nodiscard]] constexpr std::string_view name(Name constant) noexcept {           \
        return Name##Names[static_cast<std::size_t>(constant)];                       \
    }

#define VESK_JAVA_CALLABLE_KINDS(X)                                                               \
    X(ARRAY_CONSTRUCTOR) X(ARRAY_LENGTH) X(ARRAY_GET) X(ARRAY_SET) X(CONSTRUCTOR) X(STATIC_METHOD) \
    X(INSTANCE_METHOD) X(STATIC_FIELD_GET) X(STATIC_FIELD_SET) X(INSTANCE_FIELD_GET) X(INSTANCE_FIELD_SET)
#define VESK_JAVA_REFERENCE_KINDS(X) X(OBJECT) X(CLASS) X(ENUM) X(STRING) X(NUMBER) X(RESOURCE) X(OPAQUE)
#define VESK_JAVA_NULLABILITIES(X) X(UNKNOWN) X(NON_NULL)
#define VESK_JAVA_OWNERSHIPS(X) X(OWNED) X(BORROWED)
#define VESK_JAVA_VARIANCES(X) X(EXACT) X(EXTENDS) X(SUPER) X(UNBOUNDED)
// The order carries meaning: JavaPrimitiveType::hashCode() returns the position, so BOOLEAN hashes
// to 0, INT to 3 and VOID to 8, and moving an entry changes those hashes.
#define VESK_JAVA_PRIMITIVES(X) X(BOOLEAN) X(BYTE) X(SHORT) X(INT) X(LONG) X(FLOAT) X(DOUBLE) X(CHAR) X(VOID)

VESK_BRIDGE_ENUM(JavaCallableKind, VESK_JAVA_CALLABLE_KINDS)
VESK_BRIDGE_ENUM(JavaReferenceKind, VESK_JAVA_REFERENCE_KINDS)
VESK_BRIDGE_ENUM(JavaNullability, VESK_JAVA_NULLABILITIES)
VESK_BRIDGE_ENUM(JavaResourceOwnership, VESK_JAVA_OWNERSHIPS)
VESK_BRIDGE_ENUM(JavaTypeVariance, VESK_JAVA_VARIANCES)
// The constants of `JavaPrimitiveType`.
VESK_BRIDGE_ENUM(JavaPrimitive, VESK_JAVA_PRIMITIVES)

#undef VESK_BRIDGE_ENUM
#undef VESK_BRIDGE_NAME
#undef VESK_BRIDGE_CONSTANT

// Whether calls of the kind take the receiver as their first argument.
[[nodiscard]] bool requiresReceiver(JavaCallableKind kind) noexcept;

class JavaBindingType;
using BindingTypePtr = std::shared_ptr<const JavaBindingType>;

// Equality takes the base type, so nodes of different subclasses can be compared. Equal nodes must
// give equal hash codes: CallbackKey compares callback types with == and mixes their hashCode()
// into the hash of a map key, and a mismatch would make lookups miss.
class JavaBindingType {
public:
    enum class Kind { PRIMITIVE, REFERENCE, ARRAY, BOXED, CALLBACK, VARIABLE };

    virtual ~JavaBindingType() = default;
    [[nodiscard]] virtual Kind kind() const noexcept = 0;
    [[nodiscard]] virtual std::string descriptor() const = 0;
    [[nodiscard]] virtual bool operator==(const JavaBindingType& other) const = 0;
    [[nodiscard]] virtual std::int32_t hashCode() const = 0;
    [[nodiscard]] virtual std::string toString() const = 0;

    template <typename T>
    [[nodiscard]] const T& as() const {
        // A reference cast can't yield null: a node of another subclass raises std::bad_cast, so
        // check kind() first. The result refers into this node and must not outlive it.
        return dynamic_cast<const T&>(*this);
    }
};

// A primitive value, or `VOID` for "no result"; one shared object per constant.
class JavaPrimitiveType final : public JavaBindingType {
public:
    using Constant = JavaPrimitive;

    [[nodiscard]] static const std::shared_ptr<const JavaPrimitiveType>& of(Constant constant);

    [[nodiscard]] Constant constant() const noexcept { return constant_; }
    [[nodiscard]] Kind kind() const noexcept override { return Kind::PRIMITIVE; }
    [[nodiscard]] std::string descriptor() const override;
    [[nodiscard]] bool operator==(const JavaBindingType& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override { return static_cast<std::int32_t>(constant_); }
    [[nodiscard]] std::string toString() const override;

    // Public, so std::make_shared can reach it, but an object built here is separate from the one
    // of() hands out; go through of() to keep one per constant.
    explicit JavaPrimitiveType(Constant constant) : constant_(constant) {}

private:
    Constant constant_;
};

// Stands outside the JavaBindingType hierarchy, since an argument has no descriptor of its own; it
// only qualifies the node it holds.
class JavaBindingTypeArgument {
public:
    // A type is present exactly when the variance is not `UNBOUNDED`.
    JavaBindingTypeArgument(JavaTypeVariance variance, BindingTypePtr type);
    [[nodiscard]] JavaTypeVariance variance() const noexcept { return variance_; }
    [[nodiscard]] const BindingTypePtr& type() const noexcept { return type_; }
    [[nodiscard]] bool operator==(const JavaBindingTypeArgument& other) const;
    [[nodiscard]] std::int32_t hashCode() const;
    [[nodiscard]] std::string toString() const;

private:
    JavaTypeVariance variance_;
    BindingTypePtr type_;
};

// Nests through its arguments: a list of lists of strings is three of these nodes, each inner one
// held by an argument of the next one out.
class JavaReferenceType final : public JavaBindingType {
public:
    JavaReferenceType(std::string binaryName, JavaReferenceKind referenceKind,
                      std::vector<JavaBindingTypeArgument> arguments = {});
    [[nodiscard]] const std::string& binaryName() const noexcept { return binaryName_; }
    [[nodiscard]] JavaReferenceKind referenceKind() const noexcept { return referenceKind_; }
    [[nodiscard]] const std::vector<JavaBindingTypeArgument>& arguments() const noexcept { return arguments_; }
    [[nodiscard]] Kind kind() const noexcept override { return Kind::REFERENCE; }
    // A JVM field descriptor has no place for type arguments, so java.util.List gives
    // Ljava/util/List; whatever its arguments are.
    [[nodiscard]] std::string descriptor() const override;
    [[nodiscard]] bool operator==(const JavaBindingType& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

private:
    std::string binaryName_;
    JavaReferenceKind referenceKind_;
    std::vector<JavaBindingTypeArgument> arguments_;
};

class JavaArrayType final : public JavaBindingType {
public:
    explicit JavaArrayType(BindingTypePtr component);
    [[nodiscard]] const BindingTypePtr& component() const noexcept { return component_; }
    [[nodiscard]] Kind kind() const noexcept override { return Kind::ARRAY; }
    // Recursion adds one bracket per dimension: an array of arrays of int yields [ + [ + I, which
    // is [[I. The component is dereferenced unchecked, so it must not be null.
    [[nodiscard]] std::string descriptor() const override { return "[" + component_->descriptor(); }
    [[nodiscard]] bool operator==(const JavaBindingType& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

private:
    BindingTypePtr component_;
};

// Keeps the class name and the primitive side by side, so neither has to be worked out from the
// other. Its kind is BOXED, not REFERENCE, so a switch must handle it separately even where a
// reference type could name the same class.
class JavaBoxedType final : public JavaBindingType {
public:
    JavaBoxedType(std::string binaryName, JavaPrimitiveType::Constant primitive);
    [[nodiscard]] const std::string& binaryName() const noexcept { return binaryName_; }
    [[nodiscard]] JavaPrimitiveType::Constant primitive() const noexcept { return primitive_; }
    [[nodiscard]] Kind kind() const noexcept override { return Kind::BOXED; }
    [[nodiscard]] std::string descriptor() const override;
    [[nodiscard]] bool operator==(const JavaBindingType& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

private:
    std::string binaryName_;
    JavaPrimitiveType::Constant primitive_;
};

// Names an interface and the one method of it that a guest function answers. adaptCallback() loads
// binaryName() and insists on an interface, and the callback's handler refuses abstract calls
// under a name other than methodName().
class JavaCallbackType final : public JavaBindingType {
public:
    JavaCallbackType(std::string binaryName, std::string methodName, std::vector<BindingTypePtr> parameters,
                     BindingTypePtr returnType);
    [[nodiscard]] const std::string& binaryName() const noexcept { return binaryName_; }
    [[nodiscard]] const std::string& methodName() const noexcept { return methodName_; }
    [[nodiscard]] const std::vector<BindingTypePtr>& parameters() const noexcept { return parameters_; }
    [[nodiscard]] const BindingTypePtr& returnType() const noexcept { return returnType_; }
    [[nodiscard]] Kind kind() const noexcept override { return Kind::CALLBACK; }
    [[nodiscard]] std::string descriptor() const override;
    [[nodiscard]] bool operator==(const JavaBindingType& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

private:
    std::string binaryName_;
    std::string methodName_;
    std::vector<BindingTypePtr> parameters_;
    BindingTypePtr returnType_;
};

class JavaBindingTypeVariable final : public JavaBindingType {
public:
    JavaBindingTypeVariable(std::string name, BindingTypePtr erasure);
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] const BindingTypePtr& erasure() const noexcept { return erasure_; }
    [[nodiscard]] Kind kind() const noexcept override { return Kind::VARIABLE; }
    // A variable has no descriptor form in the JVM, so its erasure speaks for it: a variable
    // erased to java.lang.Object yields Ljava/lang/Object; and the erasure must not be null.
    [[nodiscard]] std::string descriptor() const override { return erasure_->descriptor(); }
    [[nodiscard]] bool operator==(const JavaBindingType& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    [[nodiscard]] std::string toString() const override;

private:
    std::string name_;
    BindingTypePtr erasure_;
};

// Declares a type variable on a callable, whereas JavaBindingTypeVariable is a use of one inside a
// type.
class JavaBindingTypeParameter {
public:
    // Stores a null bound as it is, so readers must test bound() before following it.
    JavaBindingTypeParameter(std::string name, BindingTypePtr bound) : name_(std::move(name)), bound_(std::move(bound)) {}
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    // None when the parameter declares no bound.
    [[nodiscard]] const BindingTypePtr& bound() const noexcept { return bound_; }
    [[nodiscard]] bool operator==(const JavaBindingTypeParameter& other) const;
    [[nodiscard]] std::int32_t hashCode() const;
    [[nodiscard]] std::string toString() const;

private:
    std::string name_;
    BindingTypePtr bound_;
};

// One host member as the binding table describes it.
class JavaBindingCallable {
public:
    // An aggregate, so a caller can name just the fields that differ from the defaults. Left
    // alone, the defaults describe a static method without parameters whose result is owned and
    // may or may not be null; returnType starts as a null pointer, while a member without a result
    // is described by the VOID primitive.
    struct Components {
        std::string owner{};
        std::string name{};
        std::string descriptor{};
        JavaCallableKind kind = JavaCallableKind::STATIC_METHOD;
        std::vector<JavaBindingTypeParameter> typeParameters{};
        std::vector<BindingTypePtr> parameters{};
        BindingTypePtr returnType{};
        JavaNullability returnNullability = JavaNullability::UNKNOWN;
        JavaResourceOwnership ownership = JavaResourceOwnership::OWNED;
    };

    explicit JavaBindingCallable(Components components);

    [[nodiscard]] const std::string& owner() const noexcept { return c_.owner; }
    [[nodiscard]] const std::string& name() const noexcept { return c_.name; }
    [[nodiscard]] const std::string& descriptor() const noexcept { return c_.descriptor; }
    [[nodiscard]] JavaCallableKind kind() const noexcept { return c_.kind; }
    [[nodiscard]] const std::vector<JavaBindingTypeParameter>& typeParameters() const noexcept {
        return c_.typeParameters;
    }
    [[nodiscard]] const std::vector<BindingTypePtr>& parameters() const noexcept { return c_.parameters; }
    [[nodiscard]] const BindingTypePtr& returnType() const noexcept { return c_.returnType; }
    [[nodiscard]] JavaNullability returnNullability() const noexcept { return c_.returnNullability; }
    [[nodiscard]] JavaResourceOwnership ownership() const noexcept { return c_.ownership; }

    [[nodiscard]] bool operator==(const JavaBindingCallable& other) const;
    [[nodiscard]] std::int32_t hashCode() const;
    [[nodiscard]] std::string toString() const;

private:
    Components c_;
};

// "(" parameter descriptors ")" result descriptor; "V" as the result of a
// constructor; an array constructor is "(I)" + the array's descriptor.
[[nodiscard]] std::string methodDescriptor(JavaCallableKind kind, const std::vector<BindingTypePtr>& parameters,
                                           const JavaBindingType& returnType);

// Host names of the classes generated for Vesk application types.
struct JavaApplicationTypeName {
    // "vesk.generated.application" for the empty package, else the package.
    [[nodiscard]] static std::string packageName(std::string_view veskPackageName);
    // packageName(package) + "." + name.
    [[nodiscard]] static std::string binaryName(std::string_view veskPackageName, std::string_view name);
};

}  // namespace vesk::bridge
