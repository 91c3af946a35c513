/*
 * Calls reflection intrinsics directly from C++ instead of through guest code. ReflectionRun
 * compiles and prepares a probe program, and the tests hand class values, field values and objects
 * made from it to operations looked up in the registry. CLASS_FIELDS turns a class value into a
 * list of field values, and such a field value is then the receiver of FIELD_READ and FIELD_COPY.
 * Refusals arrive as VeskThrownException, from which guestMessage digs out the text to compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "runtime/probe_program.hpp"
#include "truffle/compiled_program.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/reflection_binding.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {
namespace {

using vesk::truffle::testing::ProgramState;

using RuntimeValues::Value;

// A prepared probe with a run state, and the registry's reflection operations.
class ReflectionRun {
public:
    // The probe declares one type for each situation tested: Box has a field of its type parameter
    // and one of a fixed type, Level is an enum, and Tag is an unrelated class that also has a
    // field named item. Its main is empty because the tests call the operations themselves.
    ReflectionRun()
        : program_(PreparedProgram::prepare(
              runtime::probe::compileProbe("public class Box<T> {\n    let item: T\n    let count: Integer\n"
                                           "    constructor(item: T) {\n        this.item = item\n"
                                           "        this.count = 1\n    }\n}\npublic enum Level {\n    LOW\n}\n"
                                           "public class Tag {\n    let item: String\n    constructor(item: String) {\n"
                                           "        this.item = item\n    }\n}\nfun main() {\n}\n"),
              registry_)),
          state_(program_) {}

    // The class value reflecting `reflected`, over a live or a frozen binding.
    [[nodiscard]] Value classOf(const core::CoreTypePtr& reflected, bool frozen = false) const {
        // The class value has a type of its own, std.core.Class with the reflected type as its
        // argument, so reflecting Box<String> gives a value of type Class<Box<String>>.
        const core::CoreTypePtr type = RuntimeValues::RuntimeTypes::builtin(
                                           "std.core.Class", {reflected}, core::CoreValueCategory::VALUE,
                                           core::CoreNullability::NON_NULL)
                                           .shared();
        // The binding carries the frozen flag, which the fields later taken from this class value
        // are expected to repeat.
        return RuntimeValues::ClassValue::make(type, reflected,
                                               RuntimeValues::ReflectionBinding::make(program_->annotations(), frozen));
    }
    // Executes the operation registered for `id` with this run's context, annotation execution and
    // state. The result of find is dereferenced at once, so `id` must have an operation in the
    // registry. `arguments` is only a view, and the caller's values must live until the call
    // returns.
    [[nodiscard]] Value run(abi::IntrinsicId id, const Value& receiver, std::span<const Value> arguments = {}) const {
        return registry_.find(id)->execute(IntrinsicCall{receiver, arguments, nullptr, &state_->context(), nullptr,
                                                         &state_->annotationExecution(), state_.get()});
    }
    // A new object of `type` from its one-argument constructor.
    [[nodiscard]] Value make(const core::CoreTypePtr& type, const Value& argument) const {
        // The span covers the single referenced argument without copying it, which is enough
        // because it is used only during this call.
        return program_->values().construct(*type, *state_, std::span(&argument, 1));
    }
    // Builds a non-null type from the constructor and category of the class declared in the probe,
    // with `arguments` in place of its type parameters: "Box" with String gives Box<String>, and
    // "Tag" with none gives Tag. The number of arguments is not compared with the declaration
    // here, so callers must pass the right one.
    [[nodiscard]] core::CoreTypePtr probeType(const std::string& name,
                                              std::vector<core::CoreTypePtr> arguments = {}) const {
        // The key repeats the module name and version from the manifest that compileProbe writes,
        // and the package it puts before the text. A change there has to be made here and in
        // enumType too.
        const auto& bare = program_->values().requireAggregate(GuestValueFactory::Key{"probe", 1, "probe", name}).type;
        const auto& declared = bare->as<core::CoreType::Declared>();
        return core::CoreType::Declared::make(declared.constructor(), std::move(arguments), declared.category(),
                                              core::CoreNullability::NON_NULL);
    }

    // Enums are found through requireEnum rather than requireAggregate. The stored type is
    // returned as it is, since there are no type arguments to fill in.
    [[nodiscard]] core::CoreTypePtr enumType(const std::string& name) const {
        return program_->values().requireEnum(GuestValueFactory::Key{"probe", 1, "probe", name}).type;
    }

private:
    // Members are initialised in this order, and the constructor depends on it: registry_ is
    // needed to prepare program_, and program_ to create state_.
    IntrinsicRegistry registry_ = standardIntrinsics();
    std::shared_ptr<const PreparedProgram> program_;
    ProgramState state_;
};

// A non-null builtin of the value category without type arguments, for use both as a reflected
// type and as a type argument.
core::CoreTypePtr builtinType(const char* id) {
    return RuntimeValues::RuntimeTypes::builtin(id, {}, core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL)
        .shared();
}

// The field item is declared as T, yet for Box<String> its type must read as String. The list
// follows declaration order, so count comes second and has index 1.
TEST(ReflectionIntrinsics, FieldsAreTheLayoutsSeenThroughTheTypeArguments) {
    const ReflectionRun run;
    const Value fields = run.run(abi::IntrinsicId::CLASS_FIELDS,
                                 run.classOf(run.probeType("Box", {builtinType("std.core.String")})));
    const auto& elements = fields.as<RuntimeValues::ListValue>().list().elements();
    ASSERT_EQ(elements.size(), 2U);
    const auto& item = elements[0].as<RuntimeValues::FieldValue>();
    EXPECT_EQ(item.name(), "item");
    EXPECT_EQ(item.fieldType(), RuntimeValues::RuntimeType::of(builtinType("std.core.String")));
    EXPECT_EQ(elements[1].as<RuntimeValues::FieldValue>().index(), 1);
}

// The flag given to the class value must reach each field's binding, so the same Box<String> is
// reflected once live and once frozen.
TEST(ReflectionIntrinsics, FieldsOfAFrozenClassAreFrozenAndOfALiveOneLive) {
    const ReflectionRun run;
    for (const bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "live");
        const Value fields = run.run(abi::IntrinsicId::CLASS_FIELDS,
                                     run.classOf(run.probeType("Box", {builtinType("std.core.String")}), frozen));
        for (const Value& field : fields.as<RuntimeValues::ListValue>().list().elements()) {
            EXPECT_EQ(field.as<RuntimeValues::FieldValue>().binding()->frozen(), frozen);
        }
    }
}

// The message of the standard exception Vesk code would catch.
std::string guestMessage(const VeskThrownException& thrown) {
    // The message is taken from the first field of the object's layout, whatever that field is
    // called. This works only for exceptions whose first field holds a string; as<StringValue>
    // relies on that.
    const auto* object = RuntimeValues::asObject(thrown.value());
    const Value message = object->rawField(object->creationInfo()->fields().front().key());
    return base::utf16ToUtf8(message.as<RuntimeValues::StringValue>().text());
}

// A type without fields is refused as an exception Vesk can catch, naming why.
TEST(ReflectionIntrinsics, FieldsOfWhatHasNoneNameWhy) {
    const ReflectionRun run;
    struct Case {
        std::string name;
        core::CoreTypePtr reflected;
        std::string message;
    };
    // Each row is refused for a different reason, so the message tells a function type, a builtin
    // and an enum apart.
    const std::vector<Case> cases = {
        {"function", core::CoreType::Function::make(builtinType("std.core.String"), {}, core::CoreNullability::NON_NULL),
         "reflected type must be declared"},
        {"builtin", builtinType("std.core.Integer"), "fields require an aggregate type"},
        {"enum", run.enumType("Level"), "fields require a class or value type"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            static_cast<void>(run.run(abi::IntrinsicId::CLASS_FIELDS, run.classOf(test.reflected)));
            // ADD_FAILURE records the problem without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "no failure";
        } catch (const VeskThrownException& thrown) {
            EXPECT_EQ(guestMessage(thrown), test.message);
        }
    }
}

// A copy writes the source's value through to the target; any other target or
// source is refused by the one receiver check, as an exception Vesk can catch.
TEST(ReflectionIntrinsics, CopyChecksBothObjectsAgainstTheFieldsOwner) {
    const ReflectionRun run;
    const core::CoreTypePtr text = builtinType("std.core.String");
    const core::CoreTypePtr boxOfText = run.probeType("Box", {text});
    const Value fields = run.run(abi::IntrinsicId::CLASS_FIELDS, run.classOf(boxOfText));
    // This field comes from Box<String> and is the receiver of every call below, so its owner is
    // the type that both operands are checked against.
    const Value item = fields.as<RuntimeValues::ListValue>().list().elements()[0];
    const Value source = run.make(boxOfText, RuntimeValues::string(u"kept"));
    const Value target = run.make(boxOfText, RuntimeValues::string(u"old"));
    {
        // The target comes first and the source second. Reading the target afterwards must give
        // "kept"; with the two swapped it would still hold "old".
        const Value operands[] = {target, source};
        static_cast<void>(run.run(abi::IntrinsicId::FIELD_COPY, item, operands));
        const Value read = run.run(abi::IntrinsicId::FIELD_READ, item, std::span(&target, 1));
        EXPECT_EQ(base::utf16ToUtf8(read.as<RuntimeValues::StringValue>().text()), "kept");
    }
    struct Case {
        std::string name;
        Value target;
        Value source;
    };
    // Each row spoils one operand and keeps the other valid. Tag has a String field named item as
    // well, and Box<Integer> is the same class with another argument, so neither an equal field
    // name nor an equal class is enough to pass.
    const std::vector<Case> cases = {
        {"target of another class", run.make(run.probeType("Tag"), RuntimeValues::string(u"t")), source},
        {"null target", Value::null(), source},
        {"source of other type arguments",
         target, run.make(run.probeType("Box", {builtinType("std.core.Integer")}), Value::ofInteger(1))},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Value operands[] = {test.target, test.source};
        try {
            static_cast<void>(run.run(abi::IntrinsicId::FIELD_COPY, item, operands));
            ADD_FAILURE() << "no failure";
        } catch (const VeskThrownException& thrown) {
            EXPECT_EQ(guestMessage(thrown), "field receiver does not match its declaring type");
        }
    }
}

// Integer counts as a value type. Box is declared as a class and does not, even when its type
// argument is Integer.
TEST(ReflectionIntrinsics, OnlyValueTypesAreValueClasses) {
    const ReflectionRun run;
    EXPECT_TRUE(run.run(abi::IntrinsicId::CLASS_IS_VALUE, run.classOf(builtinType("std.core.Integer"))).asBoolean());
    EXPECT_FALSE(
        run.run(abi::IntrinsicId::CLASS_IS_VALUE, run.classOf(run.probeType("Box", {builtinType("std.core.Integer")})))
            .asBoolean());
}

}  // namespace
}  // namespace vesk::truffle
