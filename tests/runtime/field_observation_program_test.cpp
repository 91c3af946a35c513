/*
 * Compiles a small counter program, runs it and compares its printed lines to see when a field
 * observer fires. The program observes an Integer and a List field, assigns equal and different
 * values, changes the list in place, closes the observers and then changes both fields again.
 */
#include <gtest/gtest.h>

#include <string>

#include "execution/execution_context.hpp"
#include "execution/memory_writer.hpp"
#include "runtime/probe_program.hpp"
#include "runtime/program_preparation.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace vesk::runtime {
namespace {

// The standard intrinsics, with a context lookup that finds no value: no
// resource owner is in scope, so callbacks run directly.
truffle::IntrinsicRegistry withoutContext() {
    truffle::IntrinsicRegistry registry;
    truffle::registerStandardIntrinsics(registry);
    // The null answer is added only when the standard intrinsics have not registered the lookup
    // themselves.
    if (!registry.contains(abi::IntrinsicId::CONTEXT_CURRENT)) {
        registry.add(abi::IntrinsicId::CONTEXT_CURRENT,
                     truffle::intrinsicOperation([](const truffle::IntrinsicCall&) {
                         return truffle::RuntimeValues::Value::null();
                     }));
    }
    return registry;
}

// Returns everything the program printed; a failure of the program passes through to the test.
std::string run(const std::string& text) {
    const auto program = prepareProgram(probe::compileProbe(text), withoutContext(), "probe");
    const auto output = std::make_shared<testing::MemoryWriter>();
    program->execute(execution::ExecutionContext::create({.output = output}));
    return output->text();
}

TEST(FieldObservationProgram, OnChangeFiresOncePerChangeAndNotForAnEqualValue) {
    const std::string text =
        "import std.io.Resource\nimport std.observation.onChange\n\n"
        "class Counter {\n    var count: Integer\n    var labels: List<String>\n\n"
        "    constructor() {\n        this.count = 0\n        this.labels = []\n    }\n\n"
        "    fun watch(): Resource {\n"
        "        return onChange(field: this::count, changed: { previous: Integer, current: Integer ->\n"
        "            printLine(\"count \" ++ previous ++ \" -> \" ++ current)\n        })\n    }\n\n"
        "    fun watchLabels(): Resource {\n"
        "        return onChange(field: this::labels, changed: { previous: List<String>, current: List<String> ->\n"
        "            printLine(\"labels \" ++ previous.size() ++ \" -> \" ++ current.size())\n        })\n    }\n}\n\n"
        "fun main() {\n    let counter = Counter()\n    let count = counter.watch()\n"
        "    let labels = counter.watchLabels()\n"
        "    counter.count = 1\n    counter.count = 1\n    counter.count = 2\n"
        "    counter.labels.add(value: \"a\")\n    counter.labels = [\"a\"]\n"
        "    count.close()\n    count.close()\n    counter.count = 3\n    labels.close()\n"
        "    counter.labels.add(value: \"b\")\n    printLine(\"end \" ++ counter.count)\n}\n";
    // Three assignments to count (1, 1, 2) print two lines, as the second 1 equals the first.
    // Adding "a" and then assigning an equal list print one labels line together. The second close
    // of count has no effect, and after the closes neither count = 3 nor the added "b" prints,
    // while the last line shows that the field did take the 3.
    EXPECT_EQ(run(text), "count 0 -> 1\ncount 1 -> 2\nlabels 0 -> 1\nend 3\n");
}

}  // namespace
}  // namespace vesk::runtime
