#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "truffle/compiled_program.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/objects/layout_table.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/runtime_values.hpp"
#include "truffle/values/string_value.hpp"
#include "support/failures.hpp"

namespace vesk::truffle {
namespace {

using RuntimeValues::AggregateInfo;
using RuntimeValues::AggregateInfoPtr;
using RuntimeValues::FieldPlan;
using RuntimeValues::ObjectValue;
using RuntimeValues::Value;
using testing::callWith;

// `made` with its field `name` renamed to `label`: the program's next
// layout of Box, under the same annotation runtime (so its converter).
AggregateInfoPtr renamed(const AggregateInfo& made) {
    std::vector<FieldPlan> fields;
    for (const FieldPlan& plan : made.fields()) {
        fields.emplace_back(FieldPlan::Parts{.owner = plan.owner(),
                                             .name = plan.name() == "name" ? "label" : plan.name(),
                                             .index = plan.index(),
                                             .publicField = plan.publicField(),
                                             .interceptors = plan.interceptors(),
                                             .type = plan.type(),
                                             .initializer = plan.initializer(),
                                             .identity = plan.key().owner()});
    }
    return AggregateInfo::make({.definition = made.definition(),
                                .name = made.name(),
                                .fieldCount = made.fieldCount(),
                                .fields = std::move(fields),
                                .dispatch = made.dispatch(),
                                .ancestors = made.ancestors(),
                                .annotations = made.annotations()});
}

std::string textOf(const Value& value) {
    return base::utf16ToUtf8Lossy(value.as<RuntimeValues::StringValue>().text());
}

// Once the run holds a layout of Box in force that renames a field, the
// first field read of a live box runs the Vesk converter that Box's
// StateMigration names; a converter that throws leaves its box as it was.
TEST(VeskStateConverter, MigratesALiveObjectAndRollsBackWhenItThrows) {
    const testing::ProgramState run(testing::prepareCompiled(VESK_STATE_CONVERTER, VESK_MODULES_DIR));
    const auto& program = *run.program();
    const Value box = callWith(*program.function("revisions", "makeBox"), *run, {RuntimeValues::string(u"box")});
    const Value refusing =
        callWith(*program.function("revisions", "makeBox"), *run, {RuntimeValues::string(u"refuse")});
    const AggregateInfoPtr made = box.as<ObjectValue>().creationInfo();
    const AggregateInfoPtr next = renamed(*made);
    const core::DefinitionId* identity = program.layoutTable()->identityOf(*made);
    ASSERT_NE(identity, nullptr);
    // Another version's table: the program's layouts are no longer the ones in force.
    const testing::NoAnnotations version;
    dynamic_cast<RuntimeValues::LayoutsInForce&>(run->annotationExecution())
        .adoptLayouts(std::make_shared<const RuntimeValues::LayoutTable>(
            &version, RuntimeValues::LayoutTable::Layouts{{*identity, next}}));

    const core::DefinitionId owner = made->fields().front().key().owner();
    const auto countOf = [&](const Value& object) {
        return callWith(*program.function("revisions", "countOf"), *run, {object}).asInteger();
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(vesk::testing::messageOf<std::exception>([&] { return countOf(refusing); }), "converter refused");
    }
    const auto& kept = refusing.as<ObjectValue>();
    EXPECT_EQ(kept.state()->publishedInfo(), made);
    EXPECT_EQ(textOf(kept.rawField(RuntimeValues::FieldKey(owner, "name"), made)), "refuse");

    // The annotation object first made inside the failed migration was not kept half made.
    EXPECT_EQ(countOf(box), 2);
    EXPECT_EQ(textOf(box.as<ObjectValue>().rawField(RuntimeValues::FieldKey(owner, "label"), next)), "box");
    EXPECT_EQ(box.as<ObjectValue>().state()->publishedInfo(), next);
}

// Fields are keyed by their type's runtime identity, which the type keeps
// across builds: a live box of one build, read under the next build's layout
// of Box, keeps the fields both builds declare and gives the new one its
// initializer's value.
TEST(VeskStateConverter, AFieldKeptAcrossBuildsKeepsItsValue) {
    const std::shared_ptr<const PreparedProgram> nextBuild =
        testing::prepareCompiled(VESK_STATE_NEXT_BUILD, VESK_MODULES_DIR);
    const testing::ProgramState run(testing::prepareCompiled(VESK_STATE_CONVERTER, VESK_MODULES_DIR));
    const Value box =
        callWith(*run.program()->function("revisions", "makeBox"), *run, {RuntimeValues::string(u"box")});
    const auto& object = box.as<ObjectValue>();
    const AggregateInfoPtr made = object.creationInfo();
    dynamic_cast<RuntimeValues::LayoutsInForce&>(run->annotationExecution()).adoptLayouts(nextBuild->layoutTable());
    const AggregateInfoPtr next = object.info(*run);
    ASSERT_NE(next, made);
    EXPECT_NE(next->definition(), made->definition());  // each build names Box by its own content

    const auto keyOf = [](const AggregateInfo& layout, const char* name) {
        for (const FieldPlan& plan : layout.fields()) {
            if (plan.name() == name) {
                return plan.key();
            }
        }
        throw std::logic_error(std::string("no field ") + name);
    };
    EXPECT_EQ(keyOf(*next, "count"), keyOf(*made, "count"));
    const RuntimeValueExecution::Scope entered{*run};  // the new field's initializer is guest code
    EXPECT_EQ(object.readField(keyOf(*next, "count"), next).asInteger(), 2);
    EXPECT_EQ(textOf(object.readField(keyOf(*next, "name"), next)), "box");
    EXPECT_EQ(object.readField(keyOf(*next, "extra"), next).asInteger(), 7);
    EXPECT_EQ(object.state()->publishedInfo(), next);
}

}  // namespace
}  // namespace vesk::truffle
