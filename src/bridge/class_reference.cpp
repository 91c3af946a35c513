/*
 * Implements the immutable host objects that name Vesk classes and enum values to the host side,
 * along with the host classes they report. The of() factories validate the parts, and equality and
 * hash then work on those parts, so separately made instances serve as the same map key through
 * ByHostValue. Each hostClass() returns an entry of the one shared contractClasses() set, which
 * lets other code recognise these objects by comparing class pointers.
 */
#include "bridge/class_reference.hpp"

#include "base/component.hpp"
#include "bridge/contract_classes.hpp"
#include "jvm/library.hpp"

namespace vesk::bridge {

namespace component = base::component;

const ContractClasses& contractClasses() {
    // A function-local static is built once, on first use, even with several threads. That single
    // set matters: ClassCatalog::resolves compares the addresses of these classes, and a second
    // set would not match.
    static const ContractClasses classes = [] {
        const auto& lib = jvm::library();
        const auto make = [&lib](const char* name, jvm::ClassKind kind) {
            return jvm::Class::make({.binaryName = name, .kind = kind, .superclass = lib.object}, lib.classClass);
        };
        return ContractClasses{
            .builtin = make("dev.orlec.vesk.execution.JarBindingClassReference$Builtin", jvm::ClassKind::CLASS),
            .nominal = make("dev.orlec.vesk.execution.JarBindingClassReference$Nominal", jvm::ClassKind::CLASS),
            .enumValue = make("dev.orlec.vesk.execution.JarBindingEnumValue", jvm::ClassKind::CLASS),
            .callback = make("dev.orlec.vesk.execution.JarBindingCallback", jvm::ClassKind::INTERFACE),
        };
    }();
    return classes;
}

std::shared_ptr<const JarBindingClassReference::Builtin> JarBindingClassReference::Builtin::of(std::string typeId) {
    // Only this factory checks the id; the public constructor, needed by make_shared, takes it as
    // given.
    if (base::isBlank(typeId)) {
        throw base::ArgumentError(std::string("builtin type id must not be blank"));
    }
    return std::make_shared<const Builtin>(std::move(typeId));
}

const jvm::Class& JarBindingClassReference::Builtin::hostClass() const noexcept { return *contractClasses().builtin; }

// The cast fails for a Nominal, so references of different kinds are never equal, whatever their
// text.
bool JarBindingClassReference::Builtin::equals(const jvm::Object& other) const {
    const auto* same = dynamic_cast<const Builtin*>(&other);
    return same && same->typeId_ == typeId_;
}

std::int32_t JarBindingClassReference::Builtin::hashCode() const { return component::recordHash(typeId_); }

std::string JarBindingClassReference::Builtin::toString() const {
    return base::RecordText("Builtin").field("typeId", typeId_).str();
}

std::shared_ptr<const JarBindingClassReference::Nominal> JarBindingClassReference::Nominal::of(
    coordinates::ModuleCoordinate module, std::string packageName, std::string name) {
    // Only the simple name must be non-blank, as an empty package is allowed.
    if (base::isBlank(name)) {
        throw base::ArgumentError(std::string("type name must not be blank"));
    }
    return std::make_shared<const Nominal>(std::move(module), std::move(packageName), std::move(name));
}

const jvm::Class& JarBindingClassReference::Nominal::hostClass() const noexcept { return *contractClasses().nominal; }

bool JarBindingClassReference::Nominal::equals(const jvm::Object& other) const {
    const auto* same = dynamic_cast<const Nominal*>(&other);
    return same && same->module_ == module_ && same->packageName_ == packageName_ && same->name_ == name_;
}

// Hashes the same three fields that equals() compares. A field added to one must be added to the
// other, or equal keys could land in different buckets of the catalog's maps.
std::int32_t JarBindingClassReference::Nominal::hashCode() const {
    return component::recordHash(module_, packageName_, name_);
}

std::string JarBindingClassReference::Nominal::toString() const {
    return base::RecordText("Nominal").field("module", module_).field("packageName", packageName_).field("name", name_).str();
}

std::shared_ptr<const JarBindingEnumValue> JarBindingEnumValue::of(ClassReferencePtr type, std::string variant) {
    // The type is checked first, so a missing type is reported even when the variant is blank too.
    // equals(), hashCode() and toString() dereference it without a test.
    component::checkPresent(type, "type");
    if (base::isBlank(variant)) {
        throw base::ArgumentError(std::string("enum variant must not be blank"));
    }
    return std::make_shared<const JarBindingEnumValue>(std::move(type), std::move(variant));
}

const jvm::Class& JarBindingEnumValue::hostClass() const noexcept { return *contractClasses().enumValue; }

bool JarBindingEnumValue::equals(const jvm::Object& other) const {
    const auto* same = dynamic_cast<const JarBindingEnumValue*>(&other);
    // Types are compared by value, not by pointer, so two values built from separate but equal
    // references match.
    return same && same->type_->equals(*type_) && same->variant_ == variant_;
}

std::int32_t JarBindingEnumValue::hashCode() const {
    // Folds in the type first and the variant second, matching the fields of equals().
    return base::hashCombine(base::hashCombine(0, type_->hashCode()), base::stringHash(std::string_view(variant_)));
}

std::string JarBindingEnumValue::toString() const {
    return base::RecordText("JarBindingEnumValue").field("type", type_->toString()).field("variant", variant_).str();
}

}  // namespace vesk::bridge
