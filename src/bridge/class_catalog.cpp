/*
 * Keeps the two-way mapping between Vesk class references and host classes for one runtime, and
 * translates enum values and constants through it. The constructor fills both maps from the linked
 * classes; a nominal reference still missing later is found through the loader and added to both
 * maps, so the way back knows it too. Host arguments enter through argument(), which picks out
 * contract values with resolves() and hands them to a resolve() overload. mutex_ guards the two
 * class maps, while the enum table stays as constructed and is read without it.
 */
#include "bridge/class_catalog.hpp"

#include <deque>
#include <unordered_set>

#include "base/component.hpp"
#include "bridge/binding_failures.hpp"
#include "bridge/binding_types.hpp"
#include "bridge/contract_classes.hpp"
#include "jvm/host_failures.hpp"

namespace vesk::bridge {

LinkedJavaClasses::LinkedJavaClasses(Classes classes, EnumConstants enumConstants)
    : classes_(std::move(classes)), enumConstants_(std::move(enumConstants)) {
    // The loop reads the member because the parameter has been moved from. A null on either side
    // is rejected here, before a catalog can use it as a key or a target.
    for (const auto& [reference, type] : classes_) {
        base::component::checkPresent(reference, "reference");
        base::component::checkPresent(type, "class");
    }
}

ClassCatalog::ClassCatalog(std::shared_ptr<const jvm::ClassSpace> loader, const LinkedJavaClasses& linked)
    : loader_(base::requirePresent(std::move(loader), "loader")), enumConstants_(linked.enumConstants()) {
    // No lock is needed, as no other thread can hold the catalog yet. When several references name
    // one class, its list keeps them in linked order.
    for (const auto& [reference, type] : linked.classes()) {
        classes_.insert_or_assign(reference, type);
        appendReference(type, reference);
    }
}

// Callers hold mutex_, apart from the constructor. The list is copied, extended and replaced
// rather than changed in place, because references() hands it out to callers who read it without
// the lock. Mapped also owns the class, so the raw pointer used as the key cannot dangle.
void ClassCatalog::appendReference(const std::shared_ptr<const jvm::Class>& type, const ClassReferencePtr& reference) {
    Mapped& mapped = referencesByClass_[type.get()];
    auto list = mapped.references ? std::vector<ClassReferencePtr>(*mapped.references) : std::vector<ClassReferencePtr>{};
    list.push_back(reference);
    mapped = Mapped{type, std::make_shared<const std::vector<ClassReferencePtr>>(std::move(list))};
}

std::shared_ptr<const jvm::Class> ClassCatalog::resolve(const ClassReferencePtr& reference) {
    // The lock spans lookup, search and recording, so two threads cannot both append the same new
    // reference to a class's list. It is not recursive: nothing called below may lock mutex_
    // again.
    const std::lock_guard guard(mutex_);
    if (reference) {
        if (const auto found = classes_.find(reference); found != classes_.end()) {
            return found->second;
        }
        if (reference->kind() == JarBindingClassReference::Kind::NOMINAL) {
            const auto& nominal = static_cast<const JarBindingClassReference::Nominal&>(*reference);
            if (auto type = loader_->find(JavaApplicationTypeName::binaryName(nominal.packageName(), nominal.name()))) {
                classes_.insert_or_assign(reference, type);
                appendReference(type, reference);
                return type;
            }
        }
    }
    throw bindingFailure("Vesk class has no Java mapping: " + (reference ? reference->toString() : std::string("null")));
}

jvm::Ref ClassCatalog::resolve(const JarBindingEnumValue& value) {
    const auto type = resolve(value.type());
    if (!type->isEnum()) {
        throw bindingFailure("Vesk enum maps to a non-enum Java class: " + value.type()->toString());
    }
    const std::string* hostName = nullptr;
    if (value.type()->kind() == JarBindingClassReference::Kind::NOMINAL) {
        const auto nominal = std::static_pointer_cast<const JarBindingClassReference::Nominal>(value.type());
        if (const auto variants = enumConstants_.find(nominal); variants != enumConstants_.end()) {
            // With a linked pair ("Red", "RED"), the variant Red yields the host name RED. A
            // builtin type has no table here and ends in the failure below.
            for (const auto& [variant, constant] : variants->second) {
                if (variant == value.variant()) {
                    hostName = &constant;
                    break;
                }
            }
        }
    }
    if (!hostName) {
        throw bindingFailure("Vesk enum variant has no Java mapping: " + value.type()->toString() + "." +
                             value.variant());
    }
    return type->enumConstant(*hostName);
}

std::shared_ptr<const JarBindingEnumValue> ClassCatalog::reference(const jvm::EnumConstant& constant) {
    const jvm::Class& enumClass = constant.declaringEnum();
    const auto refs = references(&enumClass);
    NominalPtr candidate;
    std::size_t count = 0;
    for (const auto& ref : *refs) {
        if (ref->kind() != JarBindingClassReference::Kind::NOMINAL) {
            continue;
        }
        auto nominal = std::static_pointer_cast<const JarBindingClassReference::Nominal>(ref);
        // Only references that have an enum table count. With none or several of them there is no
        // single declaration to answer with, so the call fails instead of picking one.
        if (enumConstants_.contains(nominal)) {
            ++count;
            candidate = std::move(nominal);
        }
    }
    if (count != 1) {
        throw bindingFailure("Java enum does not map to exactly one Vesk declaration: " + enumClass.typeName());
    }
    // at() cannot miss, since the candidate passed contains() above. If two variants name the same
    // constant, the first in the table is taken.
    for (const auto& [variant, hostName] : enumConstants_.at(candidate)) {
        if (hostName == constant.name()) {
            return JarBindingEnumValue::of(candidate, variant);
        }
    }
    throw bindingFailure("Java enum constant has no Vesk variant: " + enumClass.typeName() + "." + constant.name());
}

std::shared_ptr<const std::vector<ClassReferencePtr>> ClassCatalog::references(const jvm::Class* type) {
    if (type) {
        if (auto found = referencesOrNone(*type)) {
            return found;
        }
    }
    throw bindingFailure("Java class has no Vesk mapping: " + (type ? type->typeName() : std::string("null")));
}

// The result is a shared snapshot: it stays valid and unchanged even if the class gains a
// reference or clear() runs afterwards.
std::shared_ptr<const std::vector<ClassReferencePtr>> ClassCatalog::referencesOrNone(const jvm::Class& type) {
    const std::lock_guard guard(mutex_);
    const auto found = referencesByClass_.find(&type);
    return found == referencesByClass_.end() ? nullptr : found->second.references;
}

// Walks the supertypes breadth first, the superclass ahead of the interfaces. For C extends B
// implements I, the order is C, B, I, then the supertypes of B. The map is searched directly,
// because referencesOrNone() would lock mutex_ a second time.
std::vector<NominalPtr> ClassCatalog::nominalReferences(const jvm::Class& type) {
    const std::lock_guard guard(mutex_);
    std::vector<NominalPtr> found;
    std::unordered_set<const jvm::Class*> seen;
    std::deque<const jvm::Class*> queue{&type};
    while (!queue.empty()) {
        const jvm::Class* next = queue.front();
        queue.pop_front();
        // An interface reached along two paths is expanded only once.
        if (!seen.insert(next).second) {
            continue;
        }
        if (const auto mapped = referencesByClass_.find(next); mapped != referencesByClass_.end()) {
            for (const auto& ref : *mapped->second.references) {
                if (ref->kind() != JarBindingClassReference::Kind::NOMINAL) {
                    continue;
                }
                // Compared by value, so a reference listed for several classes keeps only its
                // nearest position.
                const bool known = std::any_of(found.begin(), found.end(),
                                               [&ref](const NominalPtr& held) { return held->equals(*ref); });
                if (!known) {
                    found.push_back(std::static_pointer_cast<const JarBindingClassReference::Nominal>(ref));
                }
            }
        }
        if (next->superclass()) {
            queue.push_back(next->superclass().get());
        }
        for (const auto& implemented : next->interfaces()) {
            queue.push_back(implemented.get());
        }
    }
    return found;
}

bool ClassCatalog::resolves(const jvm::Ref& value) noexcept {
    // Only the contract's own values resolve; every other value passes on
    // after one class comparison (no failing type test on the call path).
    const jvm::Class* type = value != nullptr ? &value->hostClass() : nullptr;
    // The contract classes exist once per process, so comparing pointers is enough.
    const ContractClasses& contract = contractClasses();
    return type != nullptr &&
           (type == contract.builtin.get() || type == contract.nominal.get() || type == contract.enumValue.get());
}

jvm::Ref ClassCatalog::argument(const jvm::Ref& value) {
    if (!resolves(value)) {
        return value;
    }
    if (const auto* reference = dynamic_cast<const JarBindingClassReference*>(value.get())) {
        // The aliasing constructor shares ownership with the argument and copies nothing.
        return std::const_pointer_cast<jvm::Class>(resolve(ClassReferencePtr(value, reference)));
    }
    if (const auto* enumValue = dynamic_cast<const JarBindingEnumValue*>(value.get())) {
        return resolve(*enumValue);
    }
    return value;
}

std::shared_ptr<const jvm::Class> ClassCatalog::load(std::string_view binaryName) const {
    // Only a missing class is translated; other failures of the class space pass through as they
    // are.
    try {
        return loader_->load(binaryName);
    } catch (const jvm::ClassNotFoundError&) {
        throw JarBindingRuntimeException(execution::RuntimeErrorCode::JAR_BINDING,
                                         "Java class is unavailable: " + std::string(binaryName),
                                         std::current_exception());
    }
}

bool ClassCatalog::bindsEnum(const JarBindingClassReference& reference) const {
    const auto* nominal = dynamic_cast<const JarBindingClassReference::Nominal*>(&reference);
    // The key is a non-owning pointer made just for this lookup, which works because keys hash and
    // compare by value. It must not be stored.
    return nominal && enumConstants_.contains(NominalPtr(NominalPtr(), nominal));
}

void ClassCatalog::clear() {
    callbacks_.clear();
    // Declared before the guard, these locals are destroyed after it unlocks, so the old classes
    // and references are released outside the mutex. Afterwards a nominal reference can be found
    // again through the loader, but a builtin one no longer resolves.
    decltype(classes_) classes;
    decltype(referencesByClass_) byClass;
    const std::lock_guard guard(mutex_);
    classes.swap(classes_);
    byClass.swap(referencesByClass_);
}

}  // namespace vesk::bridge
