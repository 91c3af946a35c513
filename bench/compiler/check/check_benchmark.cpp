/*
 * Generates a large, valid module set and times the checker on it, once with the set prepared
 * beforehand and once with the set rebuilt in every iteration. Each unit's text is self-contained:
 * its functions use the enum and class of the same unit, and the unit number in their names keeps
 * units of one package apart. All texts are added before they are placed, and placing comes before
 * checking. The difference between the two benchmarks is roughly the cost of loading, generating,
 * parsing and placing.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"

namespace {

using namespace vesk::compiler::check;

// One generated text of a module set: a class with fields, a constructor,
// methods with loops, calls, switches and lambdas, an enum and free functions.
// About 100 lines per unit.
std::string unitText(int unit) {
    // The number makes top-level names unique, while unit % 20 picks the package: unit 43 declares
    // Shape43 and Store43 in gen.p3, next to units 3, 23 and 63. With 1000 units each package
    // holds 50 of them.
    const std::string n = std::to_string(unit);
    std::string text = "package gen.p" + std::to_string(unit % 20) + "\n\n";
    text += "public enum Shape" + n + " {\n    Circle(radius: Integer),\n    Square(side: Integer),\n    Empty,\n}\n\n";
    text += "public class Store" + n + " {\n    var items: List<Integer> = []\n    var total: Integer = 0\n"
            "    let name: String\n\n    constructor(name: String) {\n        this.name = name\n        try {\n"
            "            for item in items {\n                total = total + item\n            }\n"
            "        } finally {\n            total = total + 1\n        }\n    }\n\n";
    // Gives add0 to add3, ten lines each with the blank line, so 40 of the unit's 106 lines. The
    // run function below calls add0 and add1, so at least two must remain.
    for (int m = 0; m < 4; ++m) {
        const std::string k = std::to_string(m);
        text += "    public fun add" + k + "(value: Integer, times: Integer = 1): Integer {\n"
                "        var i = 0\n        while i < times {\n            items.add(value: value + " + k + ")\n"
                "            total = total + value\n            i = i + 1\n        }\n"
                "        return total\n    }\n\n";
    }
    text += "    public fun describe(): String {\n        var text = name\n        for item, index in items {\n"
            "            if index > 0 && item != 0 {\n                text = text ++ \",\" ++ item\n            }\n        }\n"
            "        return text\n    }\n}\n\n";
    text += "public fun area" + n + "(shape: Shape" + n + "): Integer {\n    return switch shape {\n"
            "        case Circle(let r) {\n            yield 3 * r * r\n        }\n"
            "        case Square(let s) {\n            yield s * s\n        }\n"
            "        case Empty {\n            yield 0\n        }\n    }\n}\n\n";
    text += "public fun run" + n + "(count: Integer): String {\n    let store = Store" + n + "(name: \"s" + n + "\")\n"
            "    let doubled = { v: Integer -> v * 2 }\n    var i = 0\n    while i < count {\n"
            "        store.add0(value: doubled(i))\n        store.add1(value: i, times: 2)\n        i = i + 1\n    }\n"
            "    let shapes = [Shape" + n + ".Circle(radius: 2), Shape" + n + ".Square(side: count), Shape" + n + ".Empty]\n"
            "    var sum = 0\n    for shape in shapes {\n        sum = sum + area" + n + "(shape: shape)\n    }\n"
            "    let label: String? = store.describe()\n    return (label ?? \"\") ++ sum\n}\n";
    return text;
}

// Starts from the real modules tree, so the generated module is checked alongside it.
ModuleSet generatedSet(int units) {
    ModuleSet set = loadModuleSet(VESK_MODULES_DIR);
    addModuleText(set, "gen/module.vesk",
                  "public fun manifest(): Module {\n    return module(name: \"gen\", version: 1)\n}\n");
    for (int unit = 0; unit < units; ++unit) {
        // The directory follows the same unit % 20 as the package line in unitText: unit 43 goes
        // to gen/p3/unit43.vesk. Change both together.
        addModuleText(set, "gen/p" + std::to_string(unit % 20) + "/unit" + std::to_string(unit) + ".vesk",
                      unitText(unit));
    }
    placeModuleTexts(set);
    return set;
}

// Checking a set of about 100,000 generated lines (parsing not included).
void BM_CheckGeneratedModules(benchmark::State& state) {
    const ModuleSet set = generatedSet(static_cast<int>(state.range(0)));
    // Counts the lines of every file in the set, the modules tree included, so the counter is
    // higher than the generated lines alone.
    std::size_t lines = 0;
    for (const LoadedFile& file : set.files) {
        lines += file.source->lineCount();
    }
    for (auto _ : state) {
        const CheckedProgram program = checkModuleSet(set);
        // A diagnostic means the generated text no longer fits the language, and the time would
        // not be that of a valid program. The return is needed because SkipWithError does not
        // leave the loop by itself.
        if (!program.diagnostics.empty()) {
            state.SkipWithError(program.diagnostics.front().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(program.types.size());
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CheckGeneratedModules)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same set from its texts: parsing, placing and checking, as `veskc check` does after reading the files.
void BM_ParseAndCheckGeneratedModules(benchmark::State& state) {
    for (auto _ : state) {
        // Built inside the loop, so the time also includes loading the modules tree and putting
        // the texts together.
        const ModuleSet set = generatedSet(static_cast<int>(state.range(0)));
        const CheckedProgram program = checkModuleSet(set);
        benchmark::DoNotOptimize(program.types.size());
    }
}
BENCHMARK(BM_ParseAndCheckGeneratedModules)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
