/*
 * Exercises a ClassCatalog that maps Vesk class references, enum values and call arguments to JVM
 * classes, and leads from a JVM class or enum constant back to its Vesk declarations. The expected
 * classes come from the shared host fixture, while the catalog itself is new for each test, so
 * nothing resolved or cleared in one test reaches another. Forward lookups go through resolve(),
 * reverse ones through references(), nominalReferences() and reference(). Refusals are matched by
 * failure code and full message, so rewording a message means changing it here too.
 */
#include <gtest/gtest.h>

#include "bridge/class_catalog.hpp"
#include "failure_expect.hpp"
#include "host_fixture.hpp"
#include "jvm/boxes.hpp"

namespace vesk::bridge {
namespace {

using fixture::classes;
using fixture::nominal;

class CatalogTest : public ::testing::Test {
protected:
    std::shared_ptr<ClassCatalog> catalog =
        std::make_shared<ClassCatalog>(classes().space, fixture::linkedClasses());
};

// Keeps the order of the input, so comparing the result also pins the order in which the catalog
// lists its references.
std::vector<std::string> names(const std::vector<NominalPtr>& references) {
    std::vector<std::string> out;
    for (const auto& reference : references) {
        out.push_back(reference->name());
    }
    return out;
}

TEST_F(CatalogTest, ResolvesReferencesAndRecordsApplicationClasses) {
    // The builtin maps to the primitive class int, not to the boxed java.lang.Integer.
    EXPECT_EQ(catalog->resolve(JarBindingClassReference::Builtin::of("std.core.Integer")), jvm::library().primitive('I'));
    EXPECT_BINDING_FAILURE(static_cast<void>(catalog->resolve(JarBindingClassReference::Builtin::of("std.core.Long"))),
                           "VESK-RUNTIME-0008", "Vesk class has no Java mapping: Builtin[typeId=std.core.Long]");
    const auto window = nominal("ui", "Window");
    EXPECT_EQ(catalog->resolve(window), classes().window);
    // Asking again with an equal reference must not add an entry: the class still has one
    // reference on the next line.
    EXPECT_EQ(catalog->resolve(nominal("ui", "Window")), classes().window);
    EXPECT_EQ(catalog->references(classes().window.get())->size(), 1u);
    EXPECT_BINDING_FAILURE(static_cast<void>(catalog->resolve(nominal("ui", "Missing"))), "VESK-RUNTIME-0008",
                           "Vesk class has no Java mapping: " + nominal("ui", "Missing")->toString());
}

TEST_F(CatalogTest, ListsReferencesOfAClassAndItsSupertypes) {
    // Nothing has been resolved in this test yet, so both references come from the linked classes
    // given to the constructor.
    EXPECT_EQ(catalog->references(classes().control.get())->size(), 2u);
    // A class without a mapping is a failure here, whereas nominalReferences() below answers with
    // an empty list.
    EXPECT_BINDING_FAILURE(static_cast<void>(catalog->references(classes().counter.get())), "VESK-RUNTIME-0008",
                           "Java class has no Vesk mapping: test.ui.Counter");
    EXPECT_EQ(names(catalog->nominalReferences(*classes().button)),
              (std::vector<std::string>{"Control", "ControlBindingValue", "Node"}));
    EXPECT_TRUE(catalog->nominalReferences(*jvm::library().string).empty());
    catalog->clear();
    EXPECT_TRUE(catalog->nominalReferences(*classes().button).empty());
    EXPECT_EQ(catalog->resolve(nominal("ui", "Window")), classes().window);  // still found by name
}

TEST_F(CatalogTest, TranslatesEnumValuesBothWays) {
    const auto orientation = nominal("ui.test", "Orientation");
    const jvm::Ref vertical = catalog->resolve(*JarBindingEnumValue::of(orientation, "VERTICAL"));
    EXPECT_EQ(vertical, classes().orientation->enumConstant("VERTICAL"));
    // The expected value is built anew, so equals() has to compare type and variant rather than
    // identity. The cast is needed because resolve() returns a general reference.
    EXPECT_TRUE(catalog->reference(dynamic_cast<const jvm::EnumConstant&>(*vertical))
                    ->equals(*JarBindingEnumValue::of(orientation, "VERTICAL")));
    const struct {
        std::shared_ptr<const JarBindingEnumValue> value;
        std::string message;
    } failures[] = {
        {JarBindingEnumValue::of(nominal("ui.test", "Control"), "A"),
         "Vesk enum maps to a non-enum Java class: " + nominal("ui.test", "Control")->toString()},
        {JarBindingEnumValue::of(orientation, "DIAGONAL"),
         "Vesk enum variant has no Java mapping: " + orientation->toString() + ".DIAGONAL"},
        {JarBindingEnumValue::of(nominal("ui.test", "Side"), "LEFT"),
         "Vesk enum variant has no Java mapping: " + nominal("ui.test", "Side")->toString() + ".LEFT"},
    };
    for (const auto& row : failures) {
        EXPECT_BINDING_FAILURE(static_cast<void>(catalog->resolve(*row.value)), "VESK-RUNTIME-0008", row.message);
    }
    // The Java side does have LEFT, yet neither direction works for Side: resolving the Vesk value
    // fails above, and the way back fails here for want of a single declaration.
    const auto left = classes().side->enumConstant("LEFT");
    EXPECT_BINDING_FAILURE(static_cast<void>(catalog->reference(dynamic_cast<const jvm::EnumConstant&>(*left))),
                           "VESK-RUNTIME-0008", "Java enum does not map to exactly one Vesk declaration: test.ui.Side");
}

TEST_F(CatalogTest, ConvertsArgumentsAndLoadsClasses) {
    const jvm::Ref textValue = fixture::text("x");
    // A plain value and null pass through untouched; a hosted class reference is replaced by the
    // Java class it maps to.
    EXPECT_EQ(catalog->argument(textValue), textValue);
    EXPECT_EQ(catalog->argument(nullptr), nullptr);
    EXPECT_EQ(catalog->argument(hostRef(nominal("ui.test", "Node"))).get(), classes().node.get());
    // Array classes are asked for in the JVM's own form with dots, while typeName() gives the
    // source form.
    EXPECT_EQ(catalog->load("[Ljava.lang.String;")->typeName(), "java.lang.String[]");
    EXPECT_BINDING_FAILURE(static_cast<void>(catalog->load("test.ui.Nothing")), "VESK-RUNTIME-0008",
                           "Java class is unavailable: test.ui.Nothing");
}

}  // namespace
}  // namespace vesk::bridge
