#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/check/checked_program.hpp"
#include "compiler/check/module_set.hpp"

// How the checker's time grows with the size of one construct: each shape is
// generated at n and at 4n and checked alone (next to the manifest API), and
// the run ends with the ratio of the two times per shape. A checker linear in
// the text gives about 4; the goal is under 5.
namespace {

using namespace vesk::compiler::check;

std::string numbered(std::string_view stem, int i) { return std::string(stem) + std::to_string(i); }

// Many locals in one body, each reading the one before.
std::string locals(int n) {
    std::string text = "fun f(): Integer {\n    let v0 = 0\n";
    for (int i = 1; i < n; ++i) {
        text += "    let " + numbered("v", i) + " = " + numbered("v", i - 1) + " + 1\n";
    }
    return text + "    return " + numbered("v", n - 1) + "\n}\n";
}

// A chain of classes, each with a field, overriding one method and adding one, and a use of the last.
std::string classChain(int n) {
    std::string text = "class C0 {\n    var f0: Integer = 0\n    fun get(): Integer {\n        return f0\n    }\n}\n";
    for (int i = 1; i < n; ++i) {
        text += "class " + numbered("C", i) + " extends " + numbered("C", i - 1) + " {\n    var " + numbered("f", i) +
                ": Integer = " + std::to_string(i) + "\n    override fun get(): Integer {\n        return " +
                numbered("f", i) + " + f0\n    }\n    fun " + numbered("m", i) + "(): Integer {\n        return get()\n    }\n}\n";
    }
    return text + "fun use(c: " + numbered("C", n - 1) + "): Integer {\n    return c.get() + c.f0 + c.m1()\n}\n";
}

// Many overloads of one name (each taking a struct of its own), and a few calls.
std::string overloads(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "struct " + numbered("K", i) + " {\n}\nfun over(key: " + numbered("K", i) +
                "): Integer {\n    return " + std::to_string(i) + "\n}\n";
    }
    text += "fun use(): Integer {\n    var s = 0\n";
    for (int i = 0; i < 10; ++i) {
        text += "    s = s + over(key: " + numbered("K", (i * 7919) % n) + "())\n";
    }
    return text + "    return s\n}\n";
}

// A function of many parameters, called with all of them by position.
std::string parameters(int n) {
    std::string text = "fun wide(";
    for (int i = 0; i < n; ++i) {
        text += (i == 0 ? "" : ", ") + numbered("p", i) + ": Integer";
    }
    text += "): Integer {\n    var s = 0\n";
    for (int i = 0; i < n; ++i) {
        text += "    s = s + " + numbered("p", i) + "\n";
    }
    text += "    return s\n}\nfun use(): Integer {\n    return wide(";
    for (int i = 0; i < n; ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(i);
    }
    return text + ")\n}\n";
}

// An enum of many variants, each made once and each a case of one switch.
std::string variants(int n) {
    std::string text = "enum E {\n";
    for (int i = 0; i < n; ++i) {
        text += "    " + numbered("V", i) + (i % 2 == 0 ? "(x: Integer)" : "") + ",\n";
    }
    text += "}\nfun make(): List<E> {\n    return [\n";
    for (int i = 0; i < n; ++i) {
        text += "        E." + numbered("V", i) + (i % 2 == 0 ? "(x: 1)" : "") + ",\n";
    }
    // The switch runs with a local known non-null, as a switch after a null test does.
    text += "    ]\n}\nfun code(e: E, hint: Integer?): Integer {\n    if hint == null {\n        return 0\n    }\n"
            "    return switch e {\n";
    for (int i = 0; i < n; ++i) {
        text += "        case " + numbered("V", i) + (i % 2 == 0 ? "(let x)" : "") + " {\n            yield " +
                std::to_string(i) + "\n        }\n";
    }
    return text + "    }\n}\n";
}

// A call naming many arguments, in the reverse of their declared order.
std::string namedArguments(int n) {
    std::string text = "fun wide(";
    for (int i = 0; i < n; ++i) {
        text += (i == 0 ? "" : ", ") + numbered("p", i) + ": Integer = 0";
    }
    text += ") {\n}\nfun use() {\n    wide(";
    for (int i = n - 1; i >= 0; --i) {
        text += numbered("p", i) + ": " + std::to_string(i) + (i == 0 ? "" : ", ");
    }
    return text + ")\n}\n";
}

// A class of many fields, each assigned in its constructor.
std::string constructorFields(int n) {
    std::string text = "class Wide {\n";
    for (int i = 0; i < n; ++i) {
        text += "    let " + numbered("f", i) + ": Integer\n";
    }
    text += "    constructor(seed: Integer) {\n";
    for (int i = 0; i < n; ++i) {
        text += "        " + numbered("f", i) + " = seed + " + std::to_string(i) + "\n";
    }
    return text + "    }\n}\n";
}

struct Shape {
    const char* name;
    std::string (*generate)(int);
    int n;
};

constexpr Shape shapes[] = {
    {"locals", locals, 1000},
    {"class_chain", classChain, 150},
    {"overloads", overloads, 500},
    {"parameters", parameters, 500},
    {"enum_variants", variants, 500},
    {"named_arguments", namedArguments, 500},
    {"constructor_fields", constructorFields, 500},
};

std::string manifestApi() {
    std::ifstream in(std::string(VESK_MODULES_DIR) + "/module.vesk", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ModuleSet shapeSet(const Shape& shape, int n) {
    ModuleSet set;
    set.root = "generated";
    addModuleText(set, "module.vesk", manifestApi());
    addModuleText(set, "gen/module.vesk",
                  "public fun manifest(): Module {\n    return module(name: \"gen\", version: 1)\n}\n");
    addModuleText(set, "gen/shape.vesk", "package gen\n" + shape.generate(n));
    placeModuleTexts(set);
    return set;
}

void checkShape(benchmark::State& state, const Shape& shape) {
    const ModuleSet set = shapeSet(shape, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const CheckedProgram program = checkModuleSet(set);
        if (!program.diagnostics.empty()) {
            state.SkipWithError(render(program.diagnostics.front()).c_str());
            return;
        }
        benchmark::DoNotOptimize(program.callables.size());
    }
}

// The console report, then per shape the time at 4n over the time at n.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations > 0 && !run.error_occurred) {
                const std::string name = run.benchmark_name();
                times_[name.substr(0, name.find('/'))].push_back(run.GetAdjustedRealTime());
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-20s %10s\n", "shape", "4n / n");
        for (const Shape& shape : shapes) {
            const auto found = times_.find(shape.name);
            if (found != times_.end() && found->second.size() == 2 && found->second[0] > 0) {
                std::printf("%-20s %10.2f\n", shape.name, found->second[1] / found->second[0]);
            }
        }
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Shape& shape : shapes) {
        benchmark::RegisterBenchmark(shape.name, [&shape](benchmark::State& state) { checkShape(state, shape); })
            ->Arg(shape.n)
            ->Arg(4 * shape.n)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
