/*
 * Resolves classes by binary name along a chain of spaces that ends at bootstrap, and makes array
 * classes on demand. find asks the parent before its own map and takes array names apart
 * recursively, passing the component to arrayOf. arrayOf stores each array class in the space that
 * owns its element, so requests from different spaces meet in one cache. A separate thread-local
 * pointer tracks the current space, and scopes swap it in and out.
 */
#include "jvm/class_space.hpp"

#include <utility>

#include "jvm/host_failures.hpp"
#include "jvm/library.hpp"

namespace vesk::jvm {
namespace {

// The space of the thread's innermost open scope, owned by the one who
// opened it: a plain pointer, so opening a scope counts nothing.
thread_local const std::shared_ptr<const ClassSpace>* contextSpace = nullptr;

}  // namespace

ClassSpace::ClassSpace(std::string name, std::shared_ptr<const ClassSpace> parent,
                       std::vector<std::shared_ptr<const Class>> classes)
    : name_(std::move(name)), parent_(std::move(parent)) {
    for (auto& type : classes) {
        static_cast<void>(base::requirePresent(type, "class"));
        if (type->isArray() || type->isPrimitive()) {
            throw base::ArgumentError("a class space defines no array or primitive class: " + type->binaryName());
        }
        // The key is copied first because the same call moves type away, and the duplicate message
        // still needs the name.
        const std::string key = type->binaryName();
        if (!classes_.emplace(key, std::move(type)).second) {
            throw base::ArgumentError("duplicate class in space " + name_ + ": " + key);
        }
    }
}

const std::shared_ptr<const ClassSpace>& ClassSpace::bootstrap() {
    static const std::shared_ptr<const ClassSpace> space = [] {
        const Library& lib = library();
        return std::make_shared<const ClassSpace>(
            "bootstrap", nullptr,
            std::vector{lib.object, lib.classClass, lib.charSequence, lib.string, lib.number, lib.boolean, lib.byte, lib.shortBox,
                        lib.character, lib.integer, lib.longBox, lib.floatBox, lib.doubleBox, lib.enumBase,
                        lib.autoCloseable, lib.throwable, lib.exception, lib.runtimeException, lib.runnable,
                        lib.supplier, lib.consumer, lib.function, lib.biConsumer, lib.biFunction, lib.comparator});
    }();
    return space;
}

std::shared_ptr<const Class> ClassSpace::own(std::string_view binaryName) const {
    const auto found = classes_.find(std::string(binaryName));
    return found == classes_.end() ? nullptr : found->second;
}

std::shared_ptr<const Class> ClassSpace::find(std::string_view binaryName) const {
    if (binaryName.starts_with('[')) {
        // An array's loading name: "[" per level, then a primitive letter or "L" name ";".
        const std::string_view element = binaryName.substr(1);
        std::shared_ptr<const Class> component;
        if (element.starts_with('[')) {
            // For "[[I" the rest "[I" is looked up first, which in turn resolves "I" to the
            // primitive; arrayOf then wraps it once per level on the way back.
            component = find(element);
        } else if (element.size() > 2 && element.front() == 'L' && element.back() == ';') {
            component = find(element.substr(1, element.size() - 2));
        } else if (element.size() == 1 && element != "V") {
            // "V" is excluded because void has no arrays. A form that fits no branch, such as a
            // bare "[", leaves component null and the result is none.
            component = library().primitive(element.front());
        }
        return component ? arrayOf(component) : nullptr;
    }
    // A class the parent finds hides one of the same name defined here.
    if (parent_) {
        if (auto inherited = parent_->find(binaryName)) {
            return inherited;
        }
    }
    return own(binaryName);
}

std::shared_ptr<const Class> ClassSpace::load(std::string_view binaryName) const {
    auto found = find(binaryName);
    if (!found) {
        throw ClassNotFoundError(std::string(binaryName));
    }
    return found;
}

const ClassSpace& ClassSpace::definingSpace(const Class& element) const {
    // Compares identity, not name: a different class of the same name in the parent does not make
    // the parent the owner. The search climbs while the parent still yields this very class.
    if (parent_ && parent_->find(element.binaryName()).get() == &element) {
        return parent_->definingSpace(element);
    }
    return *this;
}

std::shared_ptr<const Class> ClassSpace::arrayOf(const std::shared_ptr<const Class>& component) const {
    static_cast<void>(base::requirePresent(component, "component"));
    const Class* element = component.get();
    // Strips every array level, so "[[I" is placed by int and not by "[I".
    while (element->isArray()) {
        element = element->component().get();
    }
    const ClassSpace& owner = element->isPrimitive() ? *bootstrap() : definingSpace(*element);
    // The lock and map belong to the owner, not to this space. find resolves the component before
    // calling arrayOf, so no array lock is held during that recursion.
    const std::lock_guard guard(owner.arraysMutex_);
    auto& slot = owner.arrays_[component.get()];
    if (!slot) {
        // Component "[I" gives "[[I", int gives "[I", and java.lang.String gives
        // "[Ljava.lang.String;", the forms that find takes apart.
        const std::string name =
            component->isArray() ? "[" + component->binaryName()
            : component->isPrimitive() ? "[" + component->descriptor()
                                       : "[L" + component->binaryName() + ";";
        slot = Class::make({.binaryName = name, .kind = ClassKind::ARRAY, .superclass = library().object,
                            .component = component},
                           library().classClass);
    }
    return slot;
}

std::shared_ptr<const ClassSpace> ContextClassSpace::current() {
    // Returns a counted copy, so the caller may keep the space after the scope closes.
    return contextSpace != nullptr ? *contextSpace : nullptr;
}

// Each scope remembers the pointer it replaced, so nested scopes must close in reverse order, on
// the thread that opened them.
ContextClassSpace::Scope::Scope(const std::shared_ptr<const ClassSpace>& space) noexcept
    : previous_(std::exchange(contextSpace, &space)) {}

ContextClassSpace::Scope::~Scope() { contextSpace = previous_; }

}  // namespace vesk::jvm
