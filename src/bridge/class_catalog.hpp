#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/callback_cache.hpp"
#include "bridge/class_reference.hpp"
#include "jvm/class_space.hpp"
#include "jvm/enum_constant.hpp"

namespace vesk::bridge {

// What the program knows of host classes when it is built: Vesk class
// references to host classes (in a fixed order), and per Vesk enum its
// variant names to host constant names.
class LinkedJavaClasses {
public:
    using Classes = std::vector<std::pair<ClassReferencePtr, std::shared_ptr<const jvm::Class>>>;
    using Variants = std::vector<std::pair<std::string, std::string>>;
    using EnumConstants = std::unordered_map<NominalPtr, Variants, ByHostValue, ByHostValue>;

    LinkedJavaClasses(Classes classes, EnumConstants enumConstants);

    [[nodiscard]] const Classes& classes() const noexcept { return classes_; }
    [[nodiscard]] const EnumConstants& enumConstants() const noexcept { return enumConstants_; }

private:
    Classes classes_;
    EnumConstants enumConstants_;
};

// Shared: callback objects keep the catalog of the runtime that made them.
// The catalog of one binding runtime: Vesk references to host classes and
// back, Vesk enum values to host constants and back, names to classes. Every
// failure is `JarBindingRuntimeException` with `JAR_BINDING`.
class ClassCatalog : public std::enable_shared_from_this<ClassCatalog> {
public:
    ClassCatalog(std::shared_ptr<const jvm::ClassSpace> loader, const LinkedJavaClasses& linked);

    // A nominal reference not yet known is looked up by its generated class's
    // binary name and recorded; "Vesk class has no Java mapping: " + reference.
    [[nodiscard]] std::shared_ptr<const jvm::Class> resolve(const ClassReferencePtr& reference);
    // "Vesk enum maps to a non-enum Java class: ", "Vesk enum variant has no Java mapping: ".
    [[nodiscard]] jvm::Ref resolve(const JarBindingEnumValue& value);
    // "Java enum does not map to exactly one Vesk declaration: ", "Java enum constant has no Vesk variant: ".
    [[nodiscard]] std::shared_ptr<const JarBindingEnumValue> reference(const jvm::EnumConstant& constant);
    // "Java class has no Vesk mapping: " + type name.
    [[nodiscard]] std::shared_ptr<const std::vector<ClassReferencePtr>> references(const jvm::Class* type);
    // The nominal references of the class and all its supertypes, nearest first.
    [[nodiscard]] std::vector<NominalPtr> nominalReferences(const jvm::Class& type);
    // The reference list of a class, or none; no failure.
    [[nodiscard]] std::shared_ptr<const std::vector<ClassReferencePtr>> referencesOrNone(const jvm::Class& type);
    // Class references and enum values become their host class and constant.
    [[nodiscard]] jvm::Ref argument(const jvm::Ref& value);
    // Whether `argument` would resolve the value: a class reference or an enum
    // value of the contract (one class comparison, no type test).
    [[nodiscard]] static bool resolves(const jvm::Ref& value) noexcept;
    // "Java class is unavailable: " + name, the space's failure as cause.
    [[nodiscard]] std::shared_ptr<const jvm::Class> load(std::string_view binaryName) const;
    // Whether the prebuilt enum constants map this reference.
    [[nodiscard]] bool bindsEnum(const JarBindingClassReference& reference) const;
    // Empties the callback cache and the class maps; the enum constants stay.
    void clear();

    [[nodiscard]] const std::shared_ptr<const jvm::ClassSpace>& loader() const noexcept { return loader_; }
    [[nodiscard]] CallbackCache& callbacks() noexcept { return callbacks_; }

private:
    struct Mapped {
        std::shared_ptr<const jvm::Class> type;
        std::shared_ptr<const std::vector<ClassReferencePtr>> references;
    };

    void appendReference(const std::shared_ptr<const jvm::Class>& type, const ClassReferencePtr& reference);

    CallbackCache callbacks_;
    std::shared_ptr<const jvm::ClassSpace> loader_;
    std::mutex mutex_;
    std::unordered_map<ClassReferencePtr, std::shared_ptr<const jvm::Class>, ByHostValue, ByHostValue> classes_;
    std::unordered_map<const jvm::Class*, Mapped> referencesByClass_;
    LinkedJavaClasses::EnumConstants enumConstants_;
};

}  // namespace vesk::bridge
