/*
 * Translates class, enum and object types between the references that host bindings use and the
 * types the guest program knows. Outgoing class and enum values end as contract references;
 * incoming results arrive as candidate references, are respelled for the host-class mapping, and
 * come back as a guest type. No state is kept here: the mapping is reached through the annotation
 * runtime passed in. annotationsOf can supply that runtime but may return null, so a caller must
 * rule null out before using it with the other functions.
 */
#include "bridge/host_types.hpp"

#include <string>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "execution/execution_state.hpp"
#include "truffle/annotations/declared_types.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/runtime_type.hpp"

namespace vesk::bridge::HostTypes {
namespace {

namespace RV = truffle::RuntimeValues;
using core::CoreType;

// What a returned class is matched against: the argument of an expected
// `Class<T>`, else `Any`.
core::CoreTypePtr classTarget(const CoreType& expected) {
    // The argument count is tested as well as the id, so a class type without an argument falls
    // through to Any. An expected Class<Foo> yields Foo; an expected Foo yields Any.
    if (truffle::DeclaredTypes::builtinId(expected) == "std.core.Class") {
        const auto& arguments = expected.as<CoreType::Declared>().arguments();
        if (arguments.size() == 1) {
            return arguments.front();
        }
    }
    return RV::RuntimeTypes::builtin("std.core.Any", {}, core::CoreValueCategory::POLYMORPHIC,
                                     core::CoreNullability::NON_NULL)
        .shared();
}

// Whether some candidate names the target type (only declared types have a reference).
bool namesTarget(const CoreType& target, std::span<const ClassReferencePtr> candidates,
                 const truffle::HostClassMapping& mapping) {
    // This test has to come before the mapping lookup, which fails for a type that is not
    // declared. Returning false instead lets classValue fall back to a single candidate.
    if (target.kind() != CoreType::Kind::Declared) {
        return false;
    }
    const truffle::HostClassReference reference = mapping.classReference(target);
    for (const ClassReferencePtr& candidate : candidates) {
        if (mappingReference(*candidate) == reference) {
            return true;
        }
    }
    return false;
}

// A length above 1 means that something already follows the opening bracket, so the separator is
// due. Two candidates give "[A, B]" and none give "[]".
std::string listText(std::span<const ClassReferencePtr> candidates) {
    std::string text = "[";
    for (const ClassReferencePtr& candidate : candidates) {
        text += (text.size() > 1 ? ", " : "") + candidate->toString();
    }
    return text + "]";
}

// Shared by both referenceType overloads. Candidates keep their order and duplicates, and an empty
// span reaches the mapping as an empty list. The pointers are dereferenced untested, so none may
// be null.
template <typename Reference>
core::CoreTypePtr mappedReferenceType(const CoreType& expected, std::span<const Reference> candidates,
                                      const truffle::ProgramAnnotationRuntime& annotations) {
    std::vector<truffle::HostClassReference> references;
    references.reserve(candidates.size());
    for (const Reference& candidate : candidates) {
        references.push_back(mappingReference(*candidate));
    }
    // shared_from_this needs the expected type to be owned by a shared_ptr already; a type built
    // on the stack would throw here.
    return annotations.hostClasses().referenceType(expected.shared_from_this(), references);
}

}  // namespace

std::shared_ptr<const truffle::ProgramAnnotationRuntime> annotationsOf(const execution::ExecutionState& state) {
    // The pointer form of dynamic_cast yields null for another kind of annotation state, where the
    // reference form would throw.
    const auto* run = dynamic_cast<const truffle::ProgramAnnotationExecution*>(&state.annotationExecution());
    return run != nullptr ? run->sharedRuntime() : nullptr;
}

const truffle::GuestValueFactory& valueFactory(const execution::ExecutionState& state, const char* unavailable) {
    // The reference returned is borrowed from the state's values object and must not be used after
    // that object is gone.
    if (const auto* factory = dynamic_cast<const truffle::GuestValueFactory*>(&state.values())) {
        return *factory;
    }
    throw base::StateError(std::string(unavailable));
}

ClassReferencePtr contractReference(const truffle::HostClassReference& reference) {
    // A builtin is identified by its id alone; module, package and name are read only for the
    // nominal form.
    if (reference.isBuiltin()) {
        return JarBindingClassReference::Builtin::of(reference.builtinId);
    }
    return JarBindingClassReference::Nominal::of(reference.module, reference.packageName, reference.name);
}

truffle::HostClassReference mappingReference(const JarBindingClassReference& reference) {
    switch (reference.kind()) {
        case JarBindingClassReference::Kind::BUILTIN: {
            const auto& builtin = static_cast<const JarBindingClassReference::Builtin&>(reference);
            // The fields of the other form stay empty, so two builtin references made here can
            // differ only in their id. namesTarget relies on this when it compares references.
            return {.builtinId = builtin.typeId(), .module = {}, .packageName = {}, .name = {}};
        }
        case JarBindingClassReference::Kind::NOMINAL: {
            const auto& nominal = static_cast<const JarBindingClassReference::Nominal&>(reference);
            return {.builtinId = {}, .module = nominal.module(), .packageName = nominal.packageName(),
                    .name = nominal.name()};
        }
    }
    // Reached only by a kind matching neither case. Leaving out a default label lets compilers
    // that check enum switches report a kind added later.
    throw base::StateError(std::string("unknown class reference kind"));
}

ClassReferencePtr classArgument(const RV::ClassValue& value, const truffle::ProgramAnnotationRuntime& annotations) {
    return contractReference(annotations.hostClasses().classReference(value.reflectedType().type()));
}

std::shared_ptr<const JarBindingEnumValue> enumArgument(const RV::EnumValue& value,
                                                        const truffle::ProgramAnnotationRuntime& annotations) {
    const core::CoreDefinitionPtr definition = annotations.structure(value.definition());
    // The null test must come first, and both tests must precede the cast to Enum below.
    if (definition == nullptr || definition->kind() != core::CoreDefinition::Kind::Enum) {
        throw base::StateError(std::string("JAR enum argument is unavailable"));
    }
    const core::CoreNominalTypeKey& nominal = definition->as<core::CoreDefinition::Enum>().nominalType();
    return JarBindingEnumValue::of(
        JarBindingClassReference::Nominal::of(nominal.module(), nominal.packageName(), nominal.name()),
        base::utf16ToUtf8(value.variantKey()));
}

RV::Value classValue(const CoreType& expected, std::span<const ClassReferencePtr> candidates,
                     const std::shared_ptr<const truffle::ProgramAnnotationRuntime>& annotations) {
    const truffle::HostClassMapping& mapping = annotations->hostClasses();
    core::CoreTypePtr reflected = classTarget(expected);
    // With candidates A and B, an expected Class<A> keeps A, while an expected Any throws and
    // lists both. With B as the only candidate, an expected Class<A> still produces Class<B>. An
    // empty span that gets this far throws too.
    if (!namesTarget(*reflected, candidates, mapping)) {
        if (candidates.size() != 1) {
            throw base::ArgumentError("Java class maps to multiple Vesk declarations: " + listText(candidates));
        }
        reflected = mapping.reflectedType(mappingReference(*candidates.front()));
    }
    // Built only after the reflected type is settled, so the argument inside Class and the type
    // passed beside it are the same object.
    const core::CoreTypePtr type = RV::RuntimeTypes::builtin("std.core.Class", {reflected},
                                                             core::CoreValueCategory::VALUE,
                                                             core::CoreNullability::NON_NULL)
                                       .shared();
    return RV::ClassValue::ofAnnotations(type, reflected, annotations);
}

core::CoreTypePtr referenceType(const CoreType& expected, std::span<const ClassReferencePtr> candidates,
                                const truffle::ProgramAnnotationRuntime& annotations) {
    return mappedReferenceType(expected, candidates, annotations);
}

// A separate overload is needed because a span of one smart pointer type does not convert to a
// span of another, even when the pointers themselves convert.
core::CoreTypePtr referenceType(const CoreType& expected, std::span<const NominalPtr> candidates,
                                const truffle::ProgramAnnotationRuntime& annotations) {
    return mappedReferenceType(expected, candidates, annotations);
}

}  // namespace vesk::bridge::HostTypes
