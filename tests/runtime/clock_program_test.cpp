/*
 * Runs a compiled probe program against a scripted host clock and compares the program's whole
 * output. The probe reads the clock twice: the first reading is printed, and the second fails in
 * the host and has to reach the program as a TimeException it can catch. The clock goes in through
 * the platform services of the execution context, and the text comes back through a MemoryWriter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "execution/execution_context.hpp"
#include "execution/memory_writer.hpp"
#include "runtime/probe_program.hpp"
#include "runtime/program_preparation.hpp"
#include "truffle/intrinsics/host_capabilities.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace vesk::runtime {
namespace {

// Answers one instant, then fails as a stopped clock.
class ScriptedClock final : public truffle::SystemClock {
public:
    truffle::PlatformInstant now() const override {
        // Call one finds 0 and passes; from call two on the count is above 0 and the clock throws.
        if (calls_++ > 0) {
            throw truffle::PlatformTimeException(std::string("clock stopped"));
        }
        return truffle::PlatformInstant(1'700'000'000, 5);
    }

private:
    // Mutable because now() is const in the interface and still has to count.
    mutable int calls_ = 0;
};

class ClockPlatform final : public execution::PlatformServices, public truffle::FileAndClockCapabilities {
public:
    const std::shared_ptr<const truffle::SystemClock>& clock() const override { return clock_; }
    // files_ is never set, so this returns a null pointer; the probe uses the clock alone.
    const std::shared_ptr<const truffle::FileSystem>& fileSystem() const override { return files_; }

private:
    std::shared_ptr<const truffle::SystemClock> clock_ = std::make_shared<ScriptedClock>();
    std::shared_ptr<const truffle::FileSystem> files_;
};

TEST(ClockProgram, ReadsThePlatformClockAndCatchesItsFailure) {
    const auto program = prepareProgram(probe::compileProbe(R"(
import std.time.TimeException
import std.time.systemClock

fun main() {
    let clock = systemClock()
    let now = clock.now()
    printLine(now.epochSecond() ++ "." ++ now.nanosecond())
    try {
        printLine(clock.now().epochSecond())
    } catch e: TimeException {
        printLine(e.code ++ ": " ++ e.message)
    }
}
)"),
                                        truffle::standardIntrinsics(), "probe");
    const auto output = std::make_shared<testing::MemoryWriter>();
    program->execute(
        execution::ExecutionContext::create({.output = output, .platform = std::make_shared<ClockPlatform>()}));
    // The nanosecond is printed as a plain integer without padding, so 5 gives ".5" and not
    // ".000000005".
    EXPECT_EQ(output->text(), "1700000000.5\nVESK-TIME-CLOCK-UNAVAILABLE: clock stopped\n");
}

}  // namespace
}  // namespace vesk::runtime
