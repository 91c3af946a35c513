/*
 * Checks a runtime program's lookups by id against one small hand-built program. The fixture fills
 * the structure table, the callable table and a mapping from runtime ids to source ids, and the
 * tests then query them read-only. Lookups of absent ids answer null, while misuse of the
 * annotation policy or of a recursive reference throws an ArgumentError whose exact text is
 * compared.
 */
#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "core/fixtures.hpp"
#include "core/store/program.hpp"
#include "tree_kit.hpp"
#include "truffle/nodes/runtime_program.hpp"

namespace vesk::truffle::testing {
namespace {

using core::DefinitionId;

class RuntimeProgramFixture : public ::testing::Test {
protected:
    // The callable table has no entry for runtimeMember, only the identity's pair from it to
    // sourceMember. The second callable sits at member 1 of the structure's own group, which gives
    // the recursive reference test a target to find.
    RuntimeProgramFixture()
        : program(
              {{structureId, definition}},
              {},
              {{sourceMember, RuntimeProgram::Callable(std::nullopt,
                                                       {RuntimeProgram::Parameter("n", core::testing::integerType())},
                                                       core::testing::integerType(), 0, 0, 0)},
               {DefinitionId(structureId.group(), 1),
                RuntimeProgram::Callable(std::nullopt, {}, core::testing::integerType(), 0, 0, 0)}},
              {},
              core::CoreRuntimeIdentity(
                  std::make_shared<const core::CoreArtifact>(core::CoreProgram(), core::CoreAuthoringMap()), {}, {},
                  {}, {{runtimeMember, sourceMember}})) {}

    // The ids and the definition must stay declared above program: members are initialized in
    // declaration order, and program's initializer reads them.
    const DefinitionId structureId = definitionId(1);
    const DefinitionId sourceMember = definitionId(2);
    const DefinitionId runtimeMember = definitionId(3);
    const core::CoreDefinitionPtr definition = core::CoreDefinition::Callable::make(
        {.returnType = core::testing::integerType(), .body = core::testing::block(1)});
    const RuntimeProgram program;
};

TEST_F(RuntimeProgramFixture, LooksUpStructuresAndCallables) {
    EXPECT_EQ(program.structure(structureId), definition);
    EXPECT_EQ(program.structure(definitionId(9)), nullptr);
    const RuntimeProgram::Callable* callable = program.callable(runtimeMember);
    ASSERT_NE(callable, nullptr);
    EXPECT_EQ(callable->parameters().at(0).name(), "n");
    EXPECT_EQ(callable->parameterTypes().size(), 1U);
    // Asking by id 3 or by id 2 yields the same pointer, so the mapping leads to one shared entry
    // and not to a copy.
    EXPECT_EQ(program.callable(sourceMember), callable);
    // The id is known, but as a structure, so the callable lookup still answers null.
    EXPECT_EQ(program.callable(structureId), nullptr);
}

TEST_F(RuntimeProgramFixture, AnnotationPolicyOfANonAnnotationFails) {
    try {
        static_cast<void>(program.annotationPolicy(structureId));
        FAIL();
    } catch (const base::ArgumentError& failure) {
        EXPECT_STREQ(failure.what(), "annotation policy requires an annotation aggregate");
    }
}

TEST_F(RuntimeProgramFixture, ResolvesReferences) {
    // An external reference to an unknown id falls through and comes back as that id.
    const DefinitionId unknown = definitionId(7);
    EXPECT_EQ(program.resolve(structureId, *core::DefinitionReference::External::make(unknown)), unknown);
    EXPECT_EQ(program.resolve(structureId, *core::DefinitionReference::External::make(sourceMember)), sourceMember);
    // A member reference within the origin's group that the tables know.
    EXPECT_EQ(program.resolve(structureId, *core::DefinitionReference::RecursiveMember::make(1)),
              DefinitionId(structureId.group(), 1));
    try {
        // Member 5 of the group is in neither table, unlike member 1 above, so this throws instead
        // of returning an id made from the index.
        static_cast<void>(program.resolve(structureId, *core::DefinitionReference::RecursiveMember::make(5)));
        FAIL();
    } catch (const base::ArgumentError& failure) {
        EXPECT_STREQ(failure.what(), "recursive definition reference is outside its group");
    }
}

}  // namespace
}  // namespace vesk::truffle::testing
