/*
 * Tests how CoreStateMigrationProtocol::resolve searches a list of definition records for the
 * state migration annotation and its state class. The helpers build the standard declarations by
 * default, and each case replaces one part through an argument. A search has three outcomes: a
 * protocol holding both ids and categories, an empty result when no annotation matches, or an
 * ArgumentError when the annotation is there but the rest is missing, ambiguous or badly typed.
 */
#include "core/schema/state_migration_protocol.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/definition.hpp"
#include "core/fixtures.hpp"
#include "core/identity/program_builder.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using D = CoreDefinition;

// Both ids come before the helpers because default arguments below name them.
const DefinitionId annotationId = testing::runtimeId(0xB1);
const DefinitionId stateId = testing::runtimeId(0xB2);

// The defaults form the key that resolution looks for: module std at version 1, package
// std.runtime. Changing any one of the three makes the annotation go unrecognized.
CoreNominalTypeKey key(const char* name, const char* module = "std", std::int32_t version = 1,
                       const char* package = "std.runtime") {
    return {coordinates::ModuleCoordinate(module, version), package, name, CoreVisibility::PUBLIC, std::nullopt};
}

CoreTypePtr stateType(CoreNullability nullability = CoreNullability::NON_NULL) {
    return testing::userType(stateId, nullability);
}

// With no arguments this is the accepted shape, a non-null function from the non-null state type
// to void. Each parameter breaks one part of it, but changing a later one means spelling out those
// before it.
CoreTypePtr converter(CoreTypePtr result = CoreType::Special::make(CoreType::SpecialKind::VOID),
                      CoreTypePtr parameter = stateType(), CoreNullability nullability = CoreNullability::NON_NULL) {
    return CoreType::Function::make(std::move(result), {std::move(parameter)}, nullability);
}

CoreDefinitionPtr aggregate(CoreNominalTypeKey nominal, CoreAggregateKind kind, std::vector<CoreField> fields = {}) {
    // Read before the fields are moved into the definition, so the count matches the list.
    const auto count = static_cast<std::int32_t>(fields.size());
    return D::Aggregate::make({.nominalType = std::move(nominal),
                               .kind = kind,
                               .valueCategory = kind == CoreAggregateKind::VALUE ? CoreValueCategory::VALUE
                                                                                 : CoreValueCategory::IDENTITY,
                               .fieldCount = count,
                               .fields = std::move(fields)});
}

// The converter is the second field, at ordinal 1 behind `targets`, so resolution cannot simply
// take the first field.
CoreDefinitionRecord annotation(CoreTypePtr convert = converter(), const char* fieldName = "convert",
                                CoreNominalTypeKey nominal = key("StateMigration"),
                                const DefinitionId& id = annotationId) {
    return {id, aggregate(std::move(nominal), CoreAggregateKind::ANNOTATION,
                          {CoreField({.name = "targets", .type = testing::integerType()}),
                           CoreField({.name = fieldName, .ordinal = 1, .type = std::move(convert)})})};
}

// Another kind or id gives a declaration with the same key, which yields the wrong-kind and
// duplicate cases.
CoreDefinitionRecord state(CoreAggregateKind kind = CoreAggregateKind::CLASS, const DefinitionId& id = stateId) {
    return {id, aggregate(key("MigrationState"), kind)};
}

// An unrelated record without a nominal type, which resolution has to pass over.
CoreDefinitionRecord function() {
    return {testing::runtimeId(0xB3),
            D::Callable::make({.returnType = testing::integerType(), .body = testing::block(0)})};
}

// The protocol's text, "empty", or the failure.
std::string resolved(const std::vector<CoreDefinitionRecord>& records) {
    std::string text;
    // The text leaves the lambda by reference because outcome's string only tells success, as
    // "ok", from failure. The returned 0 carries no meaning.
    const std::string failure = outcome([&] {
        const auto protocol = CoreStateMigrationProtocol::resolve(records);
        text = protocol ? protocol->toString() : std::string("empty");
        return 0;
    });
    return failure == "ok" ? text : failure;
}

TEST(CoreStateMigrationProtocol, ResolvesTheStandardDeclarations) {
    // The annotation comes last and an unrelated function first, so neither has to be in a fixed
    // place.
    const auto protocol = CoreStateMigrationProtocol::resolve({function(), state(), annotation()});
    ASSERT_TRUE(protocol.has_value());
    EXPECT_EQ(*protocol, CoreStateMigrationProtocol(annotationId, CoreValueCategory::IDENTITY, stateId,
                                                    CoreValueCategory::IDENTITY));
    EXPECT_EQ(protocol->toString(), "CoreStateMigrationProtocol[annotationId=" + annotationId.toString() +
                                        ", annotationCategory=IDENTITY, stateTypeId=" + stateId.toString() +
                                        ", stateCategory=IDENTITY]");
    EXPECT_EQ(*protocol->stateType(), *stateType());
    const CoreTypePtr first = protocol->annotationType();
    const CoreTypePtr second = protocol->annotationType();
    EXPECT_EQ(*first, *second);
    // Compares pointers, while the line above compares contents: each call to annotationType
    // builds a new type object.
    EXPECT_NE(first, second);
    EXPECT_EQ(*first, *testing::userType(annotationId));
}

// Without a matching annotation the result is empty and not an error, even if the state class is
// present. The name alone is not enough: module, version, package and the annotation kind must fit
// as well.
TEST(CoreStateMigrationProtocol, ProgramsWithoutTheAnnotationHaveNone) {
    const struct {
        const char* name;
        std::vector<CoreDefinitionRecord> records;
    } cases[] = {
        {"nothing", {}},
        {"no std module", {function()}},
        {"std at version 2", {state(), annotation(converter(), "convert", key("StateMigration", "std", 2))}},
        {"another module", {state(), annotation(converter(), "convert", key("StateMigration", "ui"))}},
        {"another package", {state(), annotation(converter(), "convert", key("StateMigration", "std", 1, "std.core"))}},
        {"a class named StateMigration", {state(), {annotationId, aggregate(key("StateMigration"), CoreAggregateKind::CLASS)}}},
        {"only the state class", {state()}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolved(c.records), "empty") << c.name;
    }
}

// The value-type row reports an absent state because only a class counts as one. Two annotations
// are ambiguous even when no state class precedes them in the list. The field name must match
// whole: `converter` starts with `convert` and is still refused. The four badly typed converters
// share one message.
TEST(CoreStateMigrationProtocol, Failures) {
    const DefinitionId second = testing::runtimeId(0xB4);
    const struct {
        const char* name;
        std::vector<CoreDefinitionRecord> records;
        const char* expected;
    } cases[] = {
        {"no state class", {annotation()}, "ArgumentError: State migration context is absent"},
        {"state declared as a value type", {state(CoreAggregateKind::VALUE), annotation()},
         "ArgumentError: State migration context is absent"},
        {"two annotations, before any state class",
         {annotation(), annotation(converter(), "convert", key("StateMigration"), second), state()},
         "ArgumentError: Ambiguous state migration annotation"},
        {"a longer field name", {state(), annotation(converter(), "converter")},
         "ArgumentError: State migration annotation has no converter"},
        {"two state classes", {state(), state(CoreAggregateKind::CLASS, second), annotation()},
         "ArgumentError: Ambiguous managed migration state"},
        {"nullable converter", {state(), annotation(converter(CoreType::Special::make(CoreType::SpecialKind::VOID), stateType(), CoreNullability::NULLABLE))},
         "ArgumentError: State migration converter must be Function<Void(MigrationState)>"},
        {"converter returning a value", {state(), annotation(converter(testing::integerType()))},
         "ArgumentError: State migration converter must be Function<Void(MigrationState)>"},
        {"nullable state parameter",
         {state(), annotation(converter(CoreType::Special::make(CoreType::SpecialKind::VOID), stateType(CoreNullability::NULLABLE)))},
         "ArgumentError: State migration converter must be Function<Void(MigrationState)>"},
        {"state parameter of another id",
         {state(), annotation(converter(CoreType::Special::make(CoreType::SpecialKind::VOID), testing::userType(second)))},
         "ArgumentError: State migration converter must be Function<Void(MigrationState)>"},
    };
    for (const auto& c : cases) {
        // Compares the full message, so rewording an error in resolve means changing this table
        // too.
        EXPECT_EQ(resolved(c.records), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace vesk::core
