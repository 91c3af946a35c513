/*
 * Gives the Java binding types their value behaviour: JVM descriptors, equality, hash codes and
 * record-style text, for single types as well as whole callables. Types hold one another through
 * shared pointers, and comparing or printing one goes down through the types it holds, so a chain
 * of types must never lead back to itself. Constructors check the required parts first, which lets
 * the other methods dereference them without a test. The functions near the end build on the
 * types' own descriptors to form method descriptors, and put together the binary names of
 * application types.
 */
#include "bridge/binding_types.hpp"

#include <algorithm>
#include <array>

#include "base/component.hpp"

namespace vesk::bridge {
namespace {

namespace component = base::component;

// Comparing kinds takes the place of a dynamic cast, so the static cast holds only while each kind
// belongs to exactly one class. A second class that reported the same kind would be read through
// the wrong type here. The result is null when the kinds differ, which is why callers test the
// pointer before they read a field, and why types of different kinds are unequal even if their
// names match.
template <typename T>
const T* sameKind(const JavaBindingType& self, const JavaBindingType& other) {
    return other.kind() == self.kind() ? &static_cast<const T&>(other) : nullptr;
}

// Turns a dotted binary name into the JVM form: "java.util.List" becomes "Ljava/util/List;". Only
// dots change, so the "$" in a nested class name stays as it is.
std::string referenceDescriptor(std::string_view binaryName) {
    std::string out = "L" + std::string(binaryName) + ";";
    std::replace(out.begin(), out.end(), '.', '/');
    return out;
}

}  // namespace

bool requiresReceiver(JavaCallableKind kind) noexcept {
    // There is no default case, so a compiler that checks switches can point out a kind added
    // later without a decision here.
    switch (kind) {
        case JavaCallableKind::ARRAY_LENGTH:
        case JavaCallableKind::ARRAY_GET:
        case JavaCallableKind::ARRAY_SET:
        case JavaCallableKind::INSTANCE_METHOD:
        case JavaCallableKind::INSTANCE_FIELD_GET:
        case JavaCallableKind::INSTANCE_FIELD_SET: return true;
        case JavaCallableKind::ARRAY_CONSTRUCTOR:
        case JavaCallableKind::CONSTRUCTOR:
        case JavaCallableKind::STATIC_METHOD:
        case JavaCallableKind::STATIC_FIELD_GET:
        case JavaCallableKind::STATIC_FIELD_SET: return false;
    }
    // Reached only by a value outside the listed kinds, which counts as needing no receiver.
    return false;
}

// The table is built once, on the first call, and lives until the program ends, so the returned
// reference stays valid. The language makes that first initialization safe across threads. A
// constant's numeric value is its index, so the constants must run from zero without gaps and
// match JavaPrimitiveNames in number; the index is not range-checked.
const std::shared_ptr<const JavaPrimitiveType>& JavaPrimitiveType::of(Constant constant) {
    static const auto types = [] {
        std::array<std::shared_ptr<const JavaPrimitiveType>, std::size(JavaPrimitiveNames)> all;
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = std::make_shared<const JavaPrimitiveType>(static_cast<Constant>(i));
        }
        return all;
    }();
    return types[static_cast<std::size_t>(constant)];
}

std::string JavaPrimitiveType::descriptor() const {
    // The letters stand in the order of the constants: the constant with value 3 gives "I". The
    // assertion below catches a missing or extra letter, but not two that are swapped.
    static constexpr char letters[] = {'Z', 'B', 'S', 'I', 'J', 'F', 'D', 'C', 'V'};
    static_assert(std::size(letters) == std::size(JavaPrimitiveNames));
    return std::string(1, letters[static_cast<std::size_t>(constant_)]);
}

// By constant: a type made apart from `of` equals the shared one.
bool JavaPrimitiveType::operator==(const JavaBindingType& other) const {
    const auto* same = sameKind<JavaPrimitiveType>(*this, other);
    return same && constant_ == same->constant_;
}

std::string JavaPrimitiveType::toString() const { return std::string(name(constant_)); }

JavaBindingTypeArgument::JavaBindingTypeArgument(JavaTypeVariance variance, BindingTypePtr type)
    : variance_(variance), type_(std::move(type)) {
    // Both sides are truth values, and equal ones mean a contradiction: unbounded with a type is
    // true == true, bounded without one is false == false, and both throw. The check reads the
    // members because the type parameter has already been moved from.
    if ((variance_ == JavaTypeVariance::UNBOUNDED) == static_cast<bool>(type_)) {
        throw base::ArgumentError(std::string("a type argument has a type exactly when it is bounded"));
    }
}

bool JavaBindingTypeArgument::operator==(const JavaBindingTypeArgument& other) const {
    // The type is null for an unbounded argument, so the comparison goes through the helper
    // instead of dereferencing.
    return variance_ == other.variance_ && component::equal(type_, other.type_);
}

// Hashes the same fields that equality compares; a field added to one must be added to the other,
// or equal values could hash differently. The same holds for the other types below.
std::int32_t JavaBindingTypeArgument::hashCode() const { return component::recordHash(variance_, type_); }

std::string JavaBindingTypeArgument::toString() const {
    return base::RecordText("JavaBindingTypeArgument")
        .field("variance", variance_)
        .field("type", type_ ? "Optional[" + type_->toString() + "]" : std::string("Optional.empty"))
        .str();
}

JavaReferenceType::JavaReferenceType(std::string binaryName, JavaReferenceKind referenceKind,
                                     std::vector<JavaBindingTypeArgument> arguments)
    : binaryName_(std::move(binaryName)), referenceKind_(referenceKind), arguments_(std::move(arguments)) {}

// Type arguments leave no trace in the descriptor, so List<String> and List<Integer> share one
// although operator== tells them apart.
std::string JavaReferenceType::descriptor() const { return referenceDescriptor(binaryName_); }

bool JavaReferenceType::operator==(const JavaBindingType& other) const {
    const auto* same = sameKind<JavaReferenceType>(*this, other);
    return same && binaryName_ == same->binaryName_ && referenceKind_ == same->referenceKind_ &&
           component::equal(arguments_, same->arguments_);
}

std::int32_t JavaReferenceType::hashCode() const {
    return component::recordHash(binaryName_, referenceKind_, arguments_);
}

std::string JavaReferenceType::toString() const {
    return base::RecordText("JavaReferenceType")
        .field("binaryName", binaryName_)
        .field("kind", referenceKind_)
        .field("arguments", component::text(arguments_))
        .str();
}

// The component must be present from the start, since equality and text dereference it unchecked.
JavaArrayType::JavaArrayType(BindingTypePtr component) : component_(base::requirePresent(std::move(component), "component")) {}

bool JavaArrayType::operator==(const JavaBindingType& other) const {
    const auto* same = sameKind<JavaArrayType>(*this, other);
    // Compares the component types themselves, not the pointers, so two separately built arrays of
    // the same component are equal, at any depth of nesting.
    return same && *component_ == *same->component_;
}

std::int32_t JavaArrayType::hashCode() const { return component::recordHash(component_); }

std::string JavaArrayType::toString() const {
    return base::RecordText("JavaArrayType").field("component", component_->toString()).str();
}

JavaBoxedType::JavaBoxedType(std::string binaryName, JavaPrimitiveType::Constant primitive)
    : binaryName_(std::move(binaryName)), primitive_(primitive) {}

// Describes the named wrapper class, not the primitive: for "java.lang.Integer" this is
// "Ljava/lang/Integer;" and not "I".
std::string JavaBoxedType::descriptor() const { return referenceDescriptor(binaryName_); }

bool JavaBoxedType::operator==(const JavaBindingType& other) const {
    const auto* same = sameKind<JavaBoxedType>(*this, other);
    return same && binaryName_ == same->binaryName_ && primitive_ == same->primitive_;
}

std::int32_t JavaBoxedType::hashCode() const { return component::recordHash(binaryName_, primitive_); }

std::string JavaBoxedType::toString() const {
    return base::RecordText("JavaBoxedType").field("binaryName", binaryName_).field("primitive", primitive_).str();
}

JavaCallbackType::JavaCallbackType(std::string binaryName, std::string methodName,
                                   std::vector<BindingTypePtr> parameters, BindingTypePtr returnType)
    : binaryName_(std::move(binaryName)),
      methodName_(std::move(methodName)),
      parameters_(component::copyPresent(std::move(parameters))),
      returnType_(base::requirePresent(std::move(returnType), "returnType")) {}

// Names the class alone. Two callbacks with different methods or signatures can therefore share a
// descriptor and still be unequal.
std::string JavaCallbackType::descriptor() const { return referenceDescriptor(binaryName_); }

bool JavaCallbackType::operator==(const JavaBindingType& other) const {
    const auto* same = sameKind<JavaCallbackType>(*this, other);
    return same && binaryName_ == same->binaryName_ && methodName_ == same->methodName_ &&
           component::equal(parameters_, same->parameters_) && *returnType_ == *same->returnType_;
}

std::int32_t JavaCallbackType::hashCode() const {
    return component::recordHash(binaryName_, methodName_, parameters_, returnType_);
}

std::string JavaCallbackType::toString() const {
    return base::RecordText("JavaCallbackType")
        .field("binaryName", binaryName_)
        .field("methodName", methodName_)
        .field("parameters", component::text(parameters_))
        .field("returnType", returnType_->toString())
        .str();
}

JavaBindingTypeVariable::JavaBindingTypeVariable(std::string name, BindingTypePtr erasure)
    : name_(std::move(name)), erasure_(base::requirePresent(std::move(erasure), "erasure")) {}

// The name alone does not decide: a T erased to Object differs from a T erased to Number.
bool JavaBindingTypeVariable::operator==(const JavaBindingType& other) const {
    const auto* same = sameKind<JavaBindingTypeVariable>(*this, other);
    return same && name_ == same->name_ && *erasure_ == *same->erasure_;
}

std::int32_t JavaBindingTypeVariable::hashCode() const { return component::recordHash(name_, erasure_); }

std::string JavaBindingTypeVariable::toString() const {
    return base::RecordText("JavaBindingTypeVariable").field("name", name_).field("erasure", erasure_->toString()).str();
}

bool JavaBindingTypeParameter::operator==(const JavaBindingTypeParameter& other) const {
    // The bound is optional and may be null on either side, unlike the erasure of a type variable.
    return name_ == other.name_ && component::equal(bound_, other.bound_);
}

std::int32_t JavaBindingTypeParameter::hashCode() const { return component::recordHash(name_, bound_); }

std::string JavaBindingTypeParameter::toString() const {
    return base::RecordText("JavaBindingTypeParameter")
        .field("name", name_)
        .field("bound", bound_ ? "Optional[" + bound_->toString() + "]" : std::string("Optional.empty"))
        .str();
}

// The components are moved in first and then checked in place, so the checks must read the member
// and not the parameter. Nothing here compares the given descriptor with the parameters and return
// type; whoever builds the callable has to keep them in agreement.
JavaBindingCallable::JavaBindingCallable(Components components) : c_(std::move(components)) {
    c_.parameters = component::copyPresent(std::move(c_.parameters));
    component::checkPresent(c_.returnType, "returnType");
}

// All nine components count, so two callables that differ only in return nullability or ownership
// are unequal.
bool JavaBindingCallable::operator==(const JavaBindingCallable& other) const {
    return c_.owner == other.c_.owner && c_.name == other.c_.name && c_.descriptor == other.c_.descriptor &&
           c_.kind == other.c_.kind && component::equal(c_.typeParameters, other.c_.typeParameters) &&
           component::equal(c_.parameters, other.c_.parameters) && *c_.returnType == *other.c_.returnType &&
           c_.returnNullability == other.c_.returnNullability && c_.ownership == other.c_.ownership;
}

std::int32_t JavaBindingCallable::hashCode() const {
    return component::recordHash(c_.owner, c_.name, c_.descriptor, c_.kind, c_.typeParameters, c_.parameters,
                                 c_.returnType, c_.returnNullability, c_.ownership);
}

std::string JavaBindingCallable::toString() const {
    return base::RecordText("JavaBindingCallable")
        .field("owner", c_.owner)
        .field("name", c_.name)
        .field("descriptor", c_.descriptor)
        .field("kind", c_.kind)
        .field("typeParameters", component::text(c_.typeParameters))
        .field("parameters", component::text(c_.parameters))
        .field("returnType", c_.returnType->toString())
        .field("returnNullability", c_.returnNullability)
        .field("ownership", c_.ownership)
        .str();
}

// Parameter descriptors are joined without separators: an int and a java.lang.String with a
// boolean result give "(ILjava/lang/String;)Z". A receiver is not part of the text, even for kinds
// that require one.
std::string methodDescriptor(JavaCallableKind kind, const std::vector<BindingTypePtr>& parameters,
                             const JavaBindingType& returnType) {
    // An array constructor takes a single int length whatever the parameter list holds, and yields
    // the array type itself: for int[] the result is "(I)[I".
    if (kind == JavaCallableKind::ARRAY_CONSTRUCTOR) {
        return "(I)" + returnType.descriptor();
    }
    std::string out = "(";
    for (const auto& parameter : parameters) {
        out += parameter->descriptor();
    }
    // JVM constructors return void, so the return type, which is ignored here, does not appear in
    // the descriptor.
    return out + ")" + (kind == JavaCallableKind::CONSTRUCTOR ? std::string("V") : returnType.descriptor());
}

// An empty package name is replaced by a fixed one, so a binary name built from it never starts
// with a dot: an empty package and "Main" give "vesk.generated.application.Main".
std::string JavaApplicationTypeName::packageName(std::string_view veskPackageName) {
    return veskPackageName.empty() ? std::string("vesk.generated.application") : std::string(veskPackageName);
}

std::string JavaApplicationTypeName::binaryName(std::string_view veskPackageName, std::string_view name) {
    return packageName(veskPackageName) + "." + std::string(name);
}

}  // namespace vesk::bridge
