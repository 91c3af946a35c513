/*
 * Pins the small contracts that bridge code relies on: validation, printing and equality of
 * references and results, checked reads of call arguments, the behaviour of the placeholder
 * runtime, and the descriptors and equality of binding types. The tests are independent of one
 * another. Several run a table whose rows pair an input with its exact expected text, so a changed
 * message or toString() has to be changed here as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "bridge/binding_types.hpp"
#include "bridge/jar_binding_runtime.hpp"
#include "bridge/java_direct_call.hpp"
#include "failure_expect.hpp"
#include "host_fixture.hpp"
#include "jvm/boxes.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"

namespace vesk::bridge {
namespace {

using fixture::nominal;

TEST(ContractRecords, ValidateAndPrint) {
    // The calls are wrapped in lambdas so that they throw inside the loop's try block and not
    // while the table is being built.
    const struct {
        std::function<void()> make;
        const char* message;
    } failures[] = {
        {[] { static_cast<void>(JarBindingClassReference::Nominal::of(fixture::module(), "ui", " ")); },
         "type name must not be blank"},
        {[] { static_cast<void>(JarBindingClassReference::Builtin::of("")); }, "builtin type id must not be blank"},
        {[] { static_cast<void>(JarBindingEnumValue::of(nominal("ui", "Side"), " ")); },
         "enum variant must not be blank"},
        {[] { JarBindingResult::ClassReference({}); }, "JAR class result requires a Vesk class candidate"},
    };
    for (const auto& row : failures) {
        try {
            // Returning normally counts as a failure of the row. An exception of a type other than
            // ArgumentError is not caught here and ends the test.
            row.make();
            ADD_FAILURE() << row.message;
        } catch (const base::ArgumentError& failure) {
            EXPECT_EQ(failure.message(), row.message);
        }
    }
    // A null type is reported as a missing value, unlike the blank variant above, which is a bad
    // argument.
    EXPECT_THROW(static_cast<void>(JarBindingEnumValue::of(nullptr, "A")), base::MissingValueError);
    // An empty package name is accepted and prints as nothing after the equals sign; a blank type
    // name is refused.
    EXPECT_EQ(nominal("", "Root")->toString(),
              "Nominal[module=ModuleCoordinate[name=ui.test, version=1], packageName=, name=Root]");
    EXPECT_EQ(JarBindingClassReference::Builtin::of("std.core.Integer")->toString(), "Builtin[typeId=std.core.Integer]");
    EXPECT_EQ(JarBindingEnumValue::of(nominal("ui", "Side"), "LEFT")->toString(),
              "JarBindingEnumValue[type=Nominal[module=ModuleCoordinate[name=ui.test, version=1], packageName=ui, "
              "name=Side], variant=LEFT]");
}

TEST(ContractRecords, ReferencesCompareByValueAndCopyTheirCandidates) {
    const jvm::Ref value = jvm::integerOf(500);
    std::vector<NominalPtr> candidates{nominal("ui", "A")};
    const JarBindingResult::Reference first(value, "A", candidates);
    // The caller's vector grows to two entries after `first` was made. `first` must still hold
    // one, which also keeps it equal to `second`.
    candidates.push_back(nominal("ui", "B"));
    const JarBindingResult::Reference second(jvm::integerOf(500), "A", {nominal("ui", "A")});
    EXPECT_TRUE(first == second);
    // Equal references have to hash alike, or hashed containers would treat them as different
    // keys.
    EXPECT_EQ(first.hashCode(), second.hashCode());
    EXPECT_EQ(first.candidates().size(), 1u);
    // Value, display name and candidates all match here, so the kind of result must take part in
    // the comparison.
    EXPECT_FALSE(first == JarBindingResult::BorrowedReference(value, "A", {nominal("ui", "A")}));
    EXPECT_THROW(JarBindingResult::Reference(nullptr, "A", {}), base::MissingValueError);
    EXPECT_EQ(JarBindingResult::Null::INSTANCE(), JarBindingResult::Null::INSTANCE());
    EXPECT_EQ(JarBindingResult::Scalar(jvm::integerOf(3)).toString(), "Scalar[value=3]");
}

// The reads of an adapter fail alike through either entry; only a receiver
// its caller tested against the adapter's own receiver class is not tested
// again. `tested` is that class, or none for the entry that tests all.
TEST(DirectCallArgs, EveryWrongValueFailsThroughEitherEntry) {
    const jvm::Library& library = jvm::library();
    const jvm::Ref text = jvm::String::of("text");
    const jvm::Ref number = jvm::integerOf(7);
    const jvm::Ref wide = jvm::Long::of(7);
    // One read of an argument list. `values` holds the receiver at index 0 and the parameters
    // after it, and `tested` selects the constructor of DirectCallArgs.
    struct Case {
        const char* name;
        std::vector<jvm::Ref> values;
        const jvm::Class* tested;
        std::function<void(const DirectCallArgs&)> read;
        const char* failure;  // none: the read passes
    };
    // Reads the receiver as a string through the CharSequence face, then uses the result, so a
    // passing row shows that the string can really be reached.
    const auto length = [&](const DirectCallArgs& args) {
        static_cast<void>(args.borrowed<jvm::String>(0, *library.charSequence)->units().size());
    };
    // Naming a tested class must not let a wrong value through. With an Integer as receiver the
    // read fails with a cast message both when the tested class is Object, which is not the face
    // being read, and when it is CharSequence itself. The last row has one value and reads index
    // 1, which gives "Index 1 out of bounds for length 1".
    const std::vector<Case> cases{
        {"a tested receiver", {text}, library.charSequence.get(), length, nullptr},
        {"an untested receiver", {text}, nullptr, length, nullptr},
        {"another class tested", {number}, library.object.get(), length,
         "java.lang.Integer cannot be cast to java.lang.CharSequence"},
        {"a receiver of another face", {number}, library.charSequence.get(), length,
         "java.lang.Integer cannot be cast to java.lang.CharSequence"},
        {"a box of another scalar", {text, wide}, library.charSequence.get(),
         [](const DirectCallArgs& args) { static_cast<void>(args.intValue(1)); },
         "java.lang.Long cannot be cast to java.lang.Integer"},
        {"a value past the end", {text}, library.charSequence.get(),
         [](const DirectCallArgs& args) { static_cast<void>(args.intValue(1)); }, "Index 1 out of bounds for length 1"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The first form takes the list and the class the caller tested; the second takes a
        // pointer and a count and has no tested class.
        const auto read = [&] {
            if (row.tested != nullptr) {
                row.read(DirectCallArgs(row.values, *row.tested));
            } else {
                row.read(DirectCallArgs(&row.values, row.values.size()));
            }
        };
        if (row.failure == nullptr) {
            EXPECT_NO_THROW(read());
            continue;
        }
        try {
            read();
            ADD_FAILURE() << "no failure";
        } catch (const base::Failure& failure) {
            // The message is optional; a missing one becomes an empty string and shows up as a
            // mismatch with the row's text.
            EXPECT_EQ(failure.message().value_or(""), row.failure);
        }
    }
}

TEST(PlaceholderRuntime, FailsEveryCall) {
    const auto runtime = JarBindingRuntime::placeholder();
    EXPECT_BINDING_FAILURE(static_cast<void>(runtime->invoke(std::string("java-v19:x"), {})), "VESK-RUNTIME-0008",
                           "JAR binding runtime is unavailable");
    // Despite the test's name, this question is answered with false instead of a failure, and the
    // next call still wraps a value, taking the value's Java class name as display name.
    EXPECT_FALSE(runtime->closesResource(std::string("any")));
    const auto reference = runtime->referenceResult(jvm::integerOf(1));
    EXPECT_EQ(reference->as<JarBindingResult::Reference>().displayName(), "java.lang.Integer");
}

TEST(BindingTypes, DescriptorsFollowTheFieldDescriptorSyntax) {
    const auto object = std::make_shared<const JavaReferenceType>("java.lang.Object", JavaReferenceKind::OPAQUE);
    // The type argument appears in toString() at the end of the test but not in the descriptor,
    // which stays "Ljava/util/List;".
    const auto list = std::make_shared<const JavaReferenceType>(
        "java.util.List", JavaReferenceKind::OPAQUE,
        std::vector{JavaBindingTypeArgument(JavaTypeVariance::EXACT, object)});
    const auto intArray = std::make_shared<const JavaArrayType>(JavaPrimitiveType::of(JavaPrimitive::INT));
    // Descriptors are erased: a type variable stands for its bound, so an array of T bounded by
    // Object gives "[Ljava/lang/Object;", and a callback stands for its interface. Dots become
    // slashes, while the `$` of a nested class stays. Wrapping `intArray` once more adds a second
    // bracket, giving "[[I".
    const struct {
        BindingTypePtr type;
        const char* descriptor;
    } rows[] = {
        {JavaPrimitiveType::of(JavaPrimitive::LONG), "J"},
        {JavaPrimitiveType::of(JavaPrimitive::VOID), "V"},
        {list, "Ljava/util/List;"},
        {std::make_shared<const JavaReferenceType>("a.Select$Searchable", JavaReferenceKind::OPAQUE),
         "La/Select$Searchable;"},
        {std::make_shared<const JavaArrayType>(intArray), "[[I"},
        {std::make_shared<const JavaArrayType>(std::make_shared<const JavaBindingTypeVariable>("T", object)),
         "[Ljava/lang/Object;"},
        {std::make_shared<const JavaBoxedType>("java.lang.Integer", JavaPrimitive::INT), "Ljava/lang/Integer;"},
        {std::make_shared<const JavaCallbackType>("java.lang.Runnable", "run", std::vector<BindingTypePtr>{},
                                                  JavaPrimitiveType::of(JavaPrimitive::VOID)),
         "Ljava/lang/Runnable;"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.type->descriptor(), row.descriptor) << row.type->toString();
    }
    // The List passed as result type is ignored for a constructor, whose descriptor ends in V. An
    // array constructor, checked next, does return its array.
    EXPECT_EQ(methodDescriptor(JavaCallableKind::CONSTRUCTOR, {JavaPrimitiveType::of(JavaPrimitive::BOOLEAN)}, *list),
              "(Z)V");
    EXPECT_EQ(methodDescriptor(JavaCallableKind::ARRAY_CONSTRUCTOR, {JavaPrimitiveType::of(JavaPrimitive::INT)},
                               JavaArrayType(object)),
              "(I)[Ljava/lang/Object;");
    EXPECT_EQ(list->toString(),
              "JavaReferenceType[binaryName=java.util.List, kind=OPAQUE, arguments=[JavaBindingTypeArgument["
              "variance=EXACT, type=Optional[JavaReferenceType[binaryName=java.lang.Object, kind=OPAQUE, "
              "arguments=[]]]]]]");
}

TEST(BindingTypes, ReceiversAndApplicationNames) {
    EXPECT_FALSE(requiresReceiver(JavaCallableKind::CONSTRUCTOR));
    EXPECT_FALSE(requiresReceiver(JavaCallableKind::STATIC_FIELD_GET));
    // The array being measured is itself the receiver; constructors and static field reads have
    // none.
    EXPECT_TRUE(requiresReceiver(JavaCallableKind::ARRAY_LENGTH));
    // An empty Vesk package is given a fixed Java package, and binaryName() applies the same rule,
    // so "" with "Window" lands in that package too.
    EXPECT_EQ(JavaApplicationTypeName::packageName(""), "vesk.generated.application");
    EXPECT_EQ(JavaApplicationTypeName::packageName("ui"), "ui");
    EXPECT_EQ(JavaApplicationTypeName::binaryName("ui.desktop", "Window"), "ui.desktop.Window");
    EXPECT_EQ(JavaApplicationTypeName::binaryName("", "Window"), "vesk.generated.application.Window");
    // Builds a new callback type on each call, so the equality and hash checks cannot succeed
    // through identity.
    const auto make = [] {
        return JavaCallbackType("java.util.function.Consumer", "accept",
                                {JavaPrimitiveType::of(JavaPrimitive::INT)}, JavaPrimitiveType::of(JavaPrimitive::VOID));
    };
    EXPECT_TRUE(make() == make());
    EXPECT_EQ(make().hashCode(), make().hashCode());
}

// Primitive types compare by constant, wherever they were made.
TEST(BindingTypes, PrimitiveTypesCompareByConstant) {
    // Made directly and not through of(), so it is a different object from the one it is compared
    // with, in both directions.
    const JavaPrimitiveType own(JavaPrimitive::INT);
    EXPECT_TRUE(own == *JavaPrimitiveType::of(JavaPrimitive::INT));
    EXPECT_TRUE(*JavaPrimitiveType::of(JavaPrimitive::INT) == own);
    EXPECT_FALSE(own == *JavaPrimitiveType::of(JavaPrimitive::LONG));
    // The reference keeps the temporary alive to the end of the test. Boxed and primitive types
    // share the constant INT here but must still differ.
    const JavaBindingType& boxed = JavaBoxedType("java.lang.Integer", JavaPrimitive::INT);
    EXPECT_FALSE(own == boxed);
    // Its parameter and result types are separate objects from those in `shared`, so a callback
    // has to compare its nested types by value, not by pointer.
    const JavaCallbackType apart("java.util.function.Consumer", "accept",
                                 {std::make_shared<const JavaPrimitiveType>(JavaPrimitive::INT)},
                                 std::make_shared<const JavaPrimitiveType>(JavaPrimitive::VOID));
    const JavaCallbackType shared("java.util.function.Consumer", "accept", {JavaPrimitiveType::of(JavaPrimitive::INT)},
                                  JavaPrimitiveType::of(JavaPrimitive::VOID));
    EXPECT_TRUE(apart == shared);
}

}  // namespace
}  // namespace vesk::bridge
