/*
 * Creates class descriptors and answers questions about them: text forms, subtype tests and enum
 * constant lookup. Class::make checks a ClassSpec before moving it into a new object, and the
 * other methods rely on what it checked. Descriptor, type name and assignability recurse through
 * component or supertype links that are set at construction and do not change afterwards.
 */
#include "jvm/host_class.hpp"

#include <algorithm>
#include <utility>

#include "base/failure.hpp"
#include "jvm/enum_constant.hpp"
#include "jvm/method.hpp"

namespace vesk::jvm {
namespace {

constexpr std::pair<std::string_view, char> primitiveLetters[] = {
    {"boolean", 'Z'}, {"byte", 'B'}, {"short", 'S'}, {"int", 'I'}, {"long", 'J'},
    {"float", 'F'},   {"double", 'D'}, {"char", 'C'}, {"void", 'V'},
};

}  // namespace

char primitiveDescriptor(std::string_view name) noexcept {
    for (const auto& [primitive, letter] : primitiveLetters) {
        if (primitive == name) {
            return letter;
        }
    }
    return 0;
}

Class::Class(Token, ClassSpec spec, std::shared_ptr<const Class> metaclass)
    : binaryName_(std::move(spec.binaryName)),
      kind_(spec.kind),
      superclass_(std::move(spec.superclass)),
      interfaces_(std::move(spec.interfaces)),
      methods_(std::move(spec.methods)),
      proxyMaker_(spec.proxyMaker),
      instantiator_(spec.instantiator),
      component_(std::move(spec.component)),
      metaclass_(std::move(metaclass)) {
    // Reads spec.enumConstants, which the initialisers above left in place. Names A, B, C get
    // ordinals 0, 1, 2.
    std::int32_t ordinal = 0;
    for (auto& constant : spec.enumConstants) {
        constants_.push_back(std::make_unique<EnumConstant>(*this, std::move(constant), ordinal++));
    }
}

// Defined here, where EnumConstant is complete, because destroying the unique_ptr elements of
// constants_ needs the full type.
Class::~Class() = default;

std::shared_ptr<const Class> Class::make(ClassSpec spec, std::shared_ptr<const Class> metaclass) {
    base::requireElementsPresent(spec.interfaces);
    if (spec.binaryName.empty()) {
        throw base::ArgumentError(std::string("class name must not be empty"));
    }
    // Checked in both directions: descriptor() and typeName() dereference an array's component
    // without testing it.
    if ((spec.kind == ClassKind::ARRAY) != static_cast<bool>(spec.component)) {
        throw base::ArgumentError("an array class needs a component, and only an array class: " + spec.binaryName);
    }
    if (spec.kind == ClassKind::PRIMITIVE && primitiveDescriptor(spec.binaryName) == 0) {
        throw base::ArgumentError("no primitive type is named " + spec.binaryName);
    }
    return std::make_shared<const Class>(Token{}, std::move(spec), std::move(metaclass));
}

// Compares by name rather than identity, and only one level up, so a subclass of an enum class
// does not count.
bool Class::isEnum() const noexcept { return superclass_ && superclass_->binaryName() == "java.lang.Enum"; }

std::string Class::toString() const {
    switch (kind_) {
        case ClassKind::PRIMITIVE: return binaryName_;
        case ClassKind::INTERFACE: return "interface " + binaryName_;
        case ClassKind::CLASS:
        case ClassKind::ARRAY: return "class " + binaryName_;
    }
    return binaryName_;
}

std::string Class::descriptor() const {
    switch (kind_) {
        case ClassKind::PRIMITIVE: return std::string(1, primitiveDescriptor(binaryName_));
        case ClassKind::ARRAY: return "[" + component_->descriptor();
        case ClassKind::CLASS:
        case ClassKind::INTERFACE: {
            std::string out = "L" + binaryName_ + ";";
            std::replace(out.begin(), out.end(), '.', '/');
            return out;
        }
    }
    return binaryName_;
}

std::string Class::typeName() const { return isArray() ? component_->typeName() + "[]" : binaryName_; }

bool Class::isAssignableFrom(const Class& other) const noexcept {
    if (&other == this) {
        return true;
    }
    if (isPrimitive() || other.isPrimitive()) {
        return false;
    }
    // Arrays of references are covariant: Object[] takes String[] because Object takes String.
    // Arrays of primitives match by identity alone, so long[] does not take int[].
    if (isArray()) {
        return other.isArray() && !component_->isPrimitive() && component_->isAssignableFrom(*other.component_);
    }
    // Climbs from other towards this. For CharSequence and String, the superclass Object leads
    // nowhere, and the interface list below then finds the match.
    if (other.superclass_ && isAssignableFrom(*other.superclass_)) {
        return true;
    }
    return std::any_of(other.interfaces_.begin(), other.interfaces_.end(),
                       [this](const auto& implemented) { return isAssignableFrom(*implemented); });
}

Ref Class::enumConstant(std::string_view name) const {
    for (const auto& constant : constants_) {
        if (constant->name() == name) {
            // An aliasing pointer: it shares ownership of the class while pointing at the
            // constant, so a held constant keeps its class alive.
            return Ref(shared_from_this(), constant.get());
        }
    }
    throw base::ArgumentError("No enum constant " + binaryName_ + "." + std::string(name));
}

}  // namespace vesk::jvm
