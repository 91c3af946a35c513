#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "runtime/probe_program.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/runtime_type.hpp"

namespace vesk::truffle {
namespace {

using RuntimeValues::Value;

// A prepared probe with a run state, and the registry's reflection operations.
class ReflectionRun {
public:
    ReflectionRun()
        : program_(PreparedProgram::prepare(
              runtime::probe::compileProbe("public class Box<T> {\n    let item: T\n    let count: Integer\n"
                                           "    constructor(item: T) {\n        this.item = item\n"
                                           "        this.count = 1\n    }\n}\nfun main() {\n}\n"),
              registry())),
          state_(execution::ExecutionState::create(
              execution::ExecutionContext::Builder().build(), *program_->annotations(),
              std::shared_ptr<const execution::GuestValueFactory>(program_, &program_->values()))) {}

    // The class value reflecting `reflected`.
    [[nodiscard]] Value classOf(const core::CoreTypePtr& reflected) const {
        const core::CoreTypePtr type = RuntimeValues::RuntimeTypes::builtin(
                                           "std.core.Class", {reflected}, core::CoreValueCategory::VALUE,
                                           core::CoreNullability::NON_NULL)
                                           .shared();
        return RuntimeValues::ClassValue::ofAnnotations(type, reflected, program_->annotations());
    }
    [[nodiscard]] Value run(abi::IntrinsicId id, const Value& receiver) const {
        return registry_.find(id)->execute(IntrinsicCall{receiver, {}, nullptr, &state_->context(), nullptr,
                                                         &state_->annotationExecution(), state_.get()});
    }
    [[nodiscard]] core::CoreTypePtr probeType(const std::string& name,
                                              std::vector<core::CoreTypePtr> arguments = {}) const {
        const auto& bare = program_->values().requireAggregate(GuestValueFactory::Key{"probe", 1, "probe", name}).type;
        const auto& declared = bare->as<core::CoreType::Declared>();
        return core::CoreType::Declared::make(declared.constructor(), std::move(arguments), declared.category(),
                                              core::CoreNullability::NON_NULL);
    }

private:
    static IntrinsicRegistry registry() {
        IntrinsicRegistry made;
        registerStandardIntrinsics(made);
        return made;
    }

    IntrinsicRegistry registry_ = registry();
    std::shared_ptr<const PreparedProgram> program_;
    std::shared_ptr<execution::ExecutionState> state_;
};

core::CoreTypePtr builtinType(const char* id) {
    return RuntimeValues::RuntimeTypes::builtin(id, {}, core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL)
        .shared();
}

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

TEST(ReflectionIntrinsics, FieldsOfWhatHasNoneNameWhy) {
    const ReflectionRun run;
    struct Case {
        std::string name;
        core::CoreTypePtr reflected;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"function", core::CoreType::Function::make(builtinType("std.core.String"), {}, core::CoreNullability::NON_NULL),
         "reflected type must be declared"},
        {"builtin", builtinType("std.core.Integer"), "fields require an aggregate type"},
        {"polymorphic",
         core::CoreType::Declared::make(run.probeType("Box")->as<core::CoreType::Declared>().constructor(), {},
                                        core::CoreValueCategory::POLYMORPHIC, core::CoreNullability::NON_NULL),
         "fields require a class or value type"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            static_cast<void>(run.run(abi::IntrinsicId::CLASS_FIELDS, run.classOf(test.reflected)));
            ADD_FAILURE() << "no failure";
        } catch (const base::StateError& failure) {
            EXPECT_EQ(base::messageOf(failure), test.message);
        }
    }
}

TEST(ReflectionIntrinsics, OnlyValueTypesAreValueClasses) {
    const ReflectionRun run;
    EXPECT_TRUE(run.run(abi::IntrinsicId::CLASS_IS_VALUE, run.classOf(builtinType("std.core.Integer"))).asBoolean());
    EXPECT_FALSE(
        run.run(abi::IntrinsicId::CLASS_IS_VALUE, run.classOf(run.probeType("Box", {builtinType("std.core.Integer")})))
            .asBoolean());
}

}  // namespace
}  // namespace vesk::truffle
