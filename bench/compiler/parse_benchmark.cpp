// Parses a generated module set of 100,000 lines (100 files of 1,000 lines)
// that uses every kind of declaration, statement and expression; the target
// is under 0.5 s for the whole set on one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/syntax/parser.hpp"

namespace vesk::compiler {
namespace {

// Together these give the 100,000 lines that the counters report. moduleSet makes every file
// exactly linesPerFile lines long, so the counters hold without counting newlines.
constexpr int fileCount = 100;
constexpr int linesPerFile = 1000;

// One unit of 50 lines; a file repeats it with fresh names.
std::string unit(int file, int index) {
    // The underscore keeps the two numbers apart: file 1, index 12 gives 1_12 and file 11, index 2
    // gives 11_2, which would both be 112 without it. The text must stay at 50 lines, the last one
    // blank, because moduleSet counts in steps of 50. It needs to be correct in syntax only: names
    // such as Base, token and ready are declared nowhere in it, which is enough for a benchmark
    // that just parses.
    const std::string n = std::to_string(file) + "_" + std::to_string(index);
    return "@Serializable\n"
           "public struct Record" + n + " {\n"
           "    let name: String\n"
           "    let values: List<Integer>? = null\n"
           "}\n"
           "public enum Status" + n + " {\n"
           "    Idle,\n"
           "    Failed(message: String),\n"
           "}\n"
           "public class Worker" + n + "<T> extends Base implements Resource {\n"
           "    var count: Integer = 0\n"
           "    private let items: List<T>\n"
           "    constructor(items: List<T>) {\n"
           "        super(token)\n"
           "        this.items = items\n"
           "    }\n"
           "    property size: Integer {\n"
           "        get { return items.size() }\n"
           "    }\n"
           "    override fun close() {\n"
           "        for item, position in items {\n"
           "            if position > 10 && item != null || count >= 3 {\n"
           "                break\n"
           "            } else if !ready {\n"
           "                count = count + position * 2 - 1\n"
           "            }\n"
           "        }\n"
           "    }\n"
           "    public fun describe(status: Status" + n + "): String {\n"
           "        let text = switch status {\n"
           "            case Idle { yield \"idle\" }\n"
           "            case Failed(let message) { yield \"failed: \" ++ message }\n"
           "        }\n"
           "        return text ?? \"none\"\n"
           "    }\n"
           "}\n"
           "public fun transform" + n + "<T>(values: List<T>, limit: Integer = 8): List<T> {\n"
           "    var result: List<T> = [for value in values { if value != null { value } }]\n"
           "    try {\n"
           "        let handler = { value: T -> printLine(value) }\n"
           "        handler(result[0])\n"
           "        result[1] = values[2]!!\n"
           "        __consoleWrite(text: \"x\", target: providers<T>().first?.name)\n"
           "    } catch failure: Exception {\n"
           "        throw Exception(message: \"failed \" ++ failure.message)\n"
           "    }\n"
           "    while limit > 0 { require(condition: true, message: 'c' ++ \"\") }\n"
           "    return result\n"
           "}\n"
           "\n";
}

std::vector<SourceFile> moduleSet() {
    std::vector<SourceFile> files;
    for (int f = 0; f < fileCount; ++f) {
        std::string text = "package bench.generated" + std::to_string(f) + "\n";
        int lines = 1;
        // `lines` starts at 1 for the package line. Units are added while a whole one still fits:
        // 19 of them bring the count to 1 + 19 * 50 = 951, and a twentieth would reach 1001.
        for (int u = 0; lines + 50 <= linesPerFile; ++u, lines += 50) {
            text += unit(f, u);
        }
        text.append(static_cast<std::size_t>(linesPerFile - lines), '\n');
        files.emplace_back("bench/generated" + std::to_string(f) + ".vesk", std::move(text));
    }
    return files;
}

void ParseModuleSet(benchmark::State& state) {
    // Generated once before timing, so the loop measures parsing and not string building.
    const std::vector<SourceFile> files = moduleSet();
    std::size_t bytes = 0;
    for (const SourceFile& file : files) {
        bytes += file.text().size();
    }
    for (auto _ : state) {
        std::size_t nodes = 0;
        for (const SourceFile& file : files) {
            // A fresh list for each file. The tree is local too, so the time includes destroying
            // it.
            DiagnosticList diagnostics;
            const SyntaxTree tree = parse(file, diagnostics);
            // Error handling could take a different path through the parser, so one diagnostic
            // ends the benchmark instead of giving a misleading time.
            if (!diagnostics.empty()) {
                state.SkipWithError("the generated module set has errors");
                return;
            }
            // Summing the node counts gives DoNotOptimize one value that depends on every tree.
            nodes += tree.nodeCount();
        }
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["lines"] = fileCount * linesPerFile;
    // kIsRate divides the total by the measured time. The target of 0.5 s for the set corresponds
    // to 200,000 lines per second here.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(fileCount * linesPerFile) *
                                                       static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

BENCHMARK(ParseModuleSet)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesk::compiler
