// The module manifest API as manifests use it. Its functions are visible to
// manifests and the API's own root-package text only, and `veskc run` runs
// none of them: the API's text with a `main` added calls them here and
// prints what they made.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "execution/execution_context.hpp"
#include "execution/memory_writer.hpp"
#include "runtime/probe_program.hpp"
#include "runtime/program_preparation.hpp"
#include "support/failures.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace vesk::runtime {
namespace {

// What `main` with `body` prints, as a function of the API's own text.
std::string output(const std::string& body) {
    // VESK_MODULES_DIR is a macro that must be defined when the test is compiled. Reading the
    // module text from there means the test runs against the API as it stands on disk, not a copy.
    std::ifstream file(std::string(VESK_MODULES_DIR) + "/module.vesk");
    std::ostringstream api;
    api << file.rdbuf();
    // The newline before `main` keeps it off the API text's last line. The closing brace follows
    // `body` directly, so each body has to end with its own newline.
    const std::string text = api.str() + "\nfun main() {\n" + body + "}\n";
    // The probe's own source is empty. The combined text goes in under the path module.vesk, so
    // `main` is compiled as part of the API's text and can call its functions.
    const auto program =
        prepareProgram(probe::compileProbe("", {{"module.vesk", text}}), truffle::standardIntrinsics(), "");
    // The writer is shared with the context so that its text can still be read here after the run.
    // If compiling or running throws, the return is never reached and the exception goes to the
    // caller, which the refusal test relies on.
    const auto written = std::make_shared<testing::MemoryWriter>();
    program->execute(execution::ExecutionContext::create({.output = written}));
    return written->text();
}

TEST(ModuleManifest, BuildsWhatAManifestDeclares) {
    EXPECT_EQ(output(R"vesk(
    let made = module(name: "probe", version: 3, exports: ["probe.api"],
                      dependencies: [dependency(repository: "vesk", name: "std", version: 1),
                                     exportedDependency(repository: "vesk", name: "java.base")])
    printLine((made.name() ?? "unnamed") ++ " " ++ (made.version() ?? 0) ++ " " ++ made.exports()[0])
    for requirement in made.dependencies() {
        printLine(requirement.repository() ++ "/" ++ requirement.name() ++ " " ++ (requirement.version() ?? 0) ++ " "
                  ++ requirement.exported())
    }
)vesk"),
              "probe 3 probe.api\nvesk/std 1 false\nvesk/java.base 0 true\n");
    // The last line pins the defaults: a module given only an empty dependency list has no name,
    // "." as its first source and "tests" as its first test directory.
    EXPECT_EQ(output(R"vesk(
    let binding = jarBinding(target: mavenJar(group: "org.example", artifact: "lib", version: "1.0",
                                              resolution: sha256(value: "ab12")),
                             api: [jarType(name: "org.example.Thing", members: ["run", "stop"], alias: "Thing",
                                           overloads: [jarOverload(name: "run", parameterTypes: ["int"])])])
    let target = binding.target()
    printLine(target.source() ++ " " ++ target.group() ++ ":" ++ target.artifact() ++ ":" ++ target.version() ++ " "
              ++ target.digest()!!.value())
    let type = binding.api()[0]
    printLine(type.name() ++ " as " ++ type.alias()!! ++ " " ++ type.members().size() ++ " "
              ++ type.overloads()[0].name() ++ "(" ++ type.overloads()[0].parameterTypes()[0] ++ ")")
    printLine(localJar(path: "lib/a.jar").source() ++ " " ++ jdkModule(name: "java.base").artifact())
    let unnamed = module(dependencies: [])
    printLine((unnamed.name() ?? "unnamed") ++ " " ++ unnamed.sources()[0] ++ " " ++ unnamed.tests()[0])
)vesk"),
              "maven org.example:lib:1.0 ab12\norg.example.Thing as Thing 2 run(int)\nlocal java.base\nunnamed . tests\n");
}

// A version that is not positive ends the manifest's run where it is stated.
TEST(ModuleManifest, RefusesVersionsThatAreNotPositive) {
    // The cases try both zero, the nearest refused value, and negative numbers, through each
    // function that takes a version.
    const struct {
        const char* body;
        const char* failure;
    } cases[] = {
        {"    module(name: \"probe\", version: 0)\n", "module version must be positive"},
        {"    module(dependencies: [], version: -2)\n", "module version must be positive"},
        {"    dependency(repository: \"vesk\", name: \"std\", version: 0)\n", "module dependency version must be positive"},
        {"    exportedDependency(repository: \"vesk\", name: \"std\", version: -1)\n",
         "module dependency version must be positive"},
    };
    for (const auto& test : cases) {
        // The whole message is compared, so a body that failed to compile would not pass as a
        // refusal. The body is appended because all cases share this one assertion.
        EXPECT_EQ(vesk::testing::messageOf<std::exception>([&] { static_cast<void>(output(test.body)); }), test.failure)
            << test.body;
    }
}

}  // namespace
}  // namespace vesk::runtime
