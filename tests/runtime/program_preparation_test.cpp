/*
 * Compiles small Vesk texts with compileProbe, prepares them for package "probe" against an
 * intrinsic registry, and checks how the entry is found and run. A missing entry is refused during
 * preparation, while an intrinsic without an operation fails only once the running program reaches
 * it.
 */
#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "execution/execution_context.hpp"
#include "execution/memory_writer.hpp"
#include "runtime/program_preparation.hpp"
#include "runtime/probe_program.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "support/failures.hpp"

namespace vesk::runtime {
namespace {

using namespace vesk::testing;
using probe::compileProbe;

// Runs the probe's main; what it printed.
std::string run(const std::shared_ptr<const PreparedTruffleProgram>& program) {
    // The context shares ownership of this writer, so what the program printed can still be read
    // here after execute returns.
    const auto output = std::make_shared<testing::MemoryWriter>();
    program->execute(execution::ExecutionContext::create({.output = output}));
    return output->text();
}

TEST(ProgramPreparation, RunsTheEntryOfItsPackage) {
    const auto program = prepareProgram(compileProbe("fun main() {\n    printLine(\"ran\")\n}\n"),
                                        truffle::standardIntrinsics(), "probe");
    EXPECT_EQ(run(program), "ran\n");
}

TEST(ProgramPreparation, RefusesAProgramWithoutItsEntry) {
    const auto artifact = compileProbe("fun start(count: Integer) {\n}\n");
    // "main" is not declared at all, while "start" exists but takes a parameter. Both give the
    // same message, so an entry has to match by name and have no parameters.
    for (const std::string_view entry : {"main", "start"}) {
        const auto failure = failureOf<base::StateError>(
            [&] { static_cast<void>(prepareProgram(artifact, truffle::standardIntrinsics(), "probe", entry)); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(base::messageOf(*failure), "the program has no function probe." + std::string(entry) + "() to start");
    }
}

TEST(ProgramPreparation, AnIntrinsicWithoutOperationFailsOnlyWhenReached) {
    // Preparation binds every intrinsic; one without its operation fails where it runs.
    const auto program = prepareProgram(
        compileProbe("fun main() {\n    printLine(\"before\")\n}\nfun never() {\n    printLine(\"x\")\n}\n"),
        truffle::IntrinsicRegistry(), "probe");
    // Preparation stands outside the try, so a failure raised there would fail the test instead of
    // passing for the expected one.
    try {
        static_cast<void>(run(program));
        FAIL();
    } catch (const base::UnsupportedOperationError& failure) {
        EXPECT_EQ(base::messageOf(failure), "runtime intrinsic operation is not supported yet: PRINT_LINE");
    }
}

}  // namespace
}  // namespace vesk::runtime
