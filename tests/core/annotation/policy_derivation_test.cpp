/*
 * Checks that an annotation's policy is derived by walking from its declaration through the
 * interfaces it conforms to and their parents. The test assembles one group of definitions that
 * refer to each other by member index, wraps it in a program and asks for the policy of single
 * members. Members that are not aggregates, and indexes that have no definition, must be refused.
 */
#include "core/annotation/policy_derivation.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/fixtures.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using D = CoreDefinition;

CoreNominalTypeKey marker(const char* name, const char* package = "std.annotation") {
    return {coordinates::ModuleCoordinate("std", 1), package, name, CoreVisibility::PUBLIC, std::nullopt};
}

// The member number is a position within the group being assembled, so the reference can be
// written before the group and its id exist.
CoreTypePtr interfaceType(std::int32_t member) {
    return CoreType::Declared::make(CoreTypeConstructor::User::make(testing::recursive(member)), {},
                                    CoreValueCategory::POLYMORPHIC, CoreNullability::NON_NULL);
}

CoreDefinitionPtr interface(CoreNominalTypeKey key, std::vector<CoreTypePtr> parents = {}) {
    return D::Interface::make({.nominalType = std::move(key), .directParents = std::move(parents)});
}

TEST(AnnotationPolicyDerivation, ReachesMarkersThroughAncestors) {
    // These enumerators double as member indexes and must stay in the order of the definitions
    // passed to assemble below. A definition inserted without its enumerator would make the later
    // references point at the wrong member.
    enum {
        FIELD_TARGET,
        PARAMETER_TARGET,
        SOURCE_RETENTION,
        FIELD_INTERCEPTOR,
        PARAMETER_INTERCEPTOR,
        INTERCEPTOR,
        ANNOTATION,
        COLOR
    };
    const auto group = std::make_shared<const CoreDefinitionGroup>(CoreDefinitionGroup::assemble({
        interface(marker("FieldTarget")),
        interface(marker("ParameterTarget")),
        interface(marker("SourceRetention")),
        interface(marker("FieldInterceptor"), {interfaceType(FIELD_TARGET)}),
        interface(marker("ParameterInterceptor"), {interfaceType(PARAMETER_TARGET)}),
        interface(marker("Interceptor", "ui.kit"),
                  {interfaceType(FIELD_INTERCEPTOR), interfaceType(PARAMETER_INTERCEPTOR),
                   interfaceType(SOURCE_RETENTION), interfaceType(FIELD_TARGET)}),
        D::Aggregate::make({.nominalType = marker("Trimmed", "ui.kit"),
                            .kind = CoreAggregateKind::ANNOTATION,
                            .valueCategory = CoreValueCategory::IDENTITY,
                            .conformances = {CoreConformance({.interfaceType = interfaceType(INTERCEPTOR)})}}),
        D::Enum::make({.nominalType = marker("Color", "ui.kit")}),
    }));
    const CoreProgram program({group});
    // Trimmed conforms to Interceptor, which leads to FieldTarget by way of FieldInterceptor and
    // also directly, to ParameterTarget by way of ParameterInterceptor, and to SourceRetention.
    // FIELD is reached twice but appears once.
    EXPECT_EQ(deriveAnnotationPolicy(program, DefinitionId(group->id(), ANNOTATION)),
              CoreAnnotationPolicy({AnnotationTarget::FIELD, AnnotationTarget::PARAMETER}, AnnotationRetention::SOURCE,
                                   false, false));
    // COLOR exists in the group but is an enum, so the kind of the definition is checked and not
    // just its presence.
    EXPECT_EQ(outcome([&] { return deriveAnnotationPolicy(program, DefinitionId(group->id(), COLOR)); }),
              "ArgumentError: annotation declaration must be an aggregate of the program: " +
                  DefinitionId(group->id(), COLOR).toString());
    // The group has eight members, 0 to 7, so index 9 names none; the error is the same as for a
    // member of the wrong kind.
    EXPECT_EQ(outcome([&] { return deriveAnnotationPolicy(program, DefinitionId(group->id(), 9)); }),
              "ArgumentError: annotation declaration must be an aggregate of the program: " +
                  DefinitionId(group->id(), 9).toString());
}

}  // namespace
}  // namespace vesk::core
