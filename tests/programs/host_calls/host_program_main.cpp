// The `main` of a program that calls the test host: it prepares the program it
// carries and runs it as `veskc run` does, with the binding runtime of the
// test host's classes in place of the placeholder.
#include <string_view>

#include "core/artifact/artifact_reader.hpp"
#include "core/artifact/embedded_program.hpp"
#include "execution/host_services.hpp"
#include "runtime/native_application_main.hpp"
#include "runtime/program_preparation.hpp"
#include "test_host.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace {

class TestHostLinkage final : public vesk::runtime::HostBindingLinkage {
public:
    [[nodiscard]] std::shared_ptr<vesk::execution::JarBindingRuntime> closedWorld() const override {
        return vesk::bridge::testhost::openRuntime(std::make_shared<vesk::bridge::testhost::HostState>());
    }
    [[nodiscard]] std::string toString() const override { return "TestHostLinkage"; }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string_view entry = vesk::core::embeddedProgramEntry();
    const std::string_view packageName = entry.substr(0, entry.rfind('.'));
    const auto prepared = vesk::runtime::prepareProgram(vesk::core::readProgramArtifact(vesk::core::embeddedProgram()),
                                                        vesk::truffle::standardIntrinsics(), packageName,
                                                        entry.substr(entry.rfind('.') + 1));
    const vesk::runtime::NativeApplicationProgram program(prepared, std::make_shared<const TestHostLinkage>(),
                                                          std::string(packageName), false);
    return vesk::runtime::NativeApplicationMain::main(program, argc, argv,
                                                      vesk::execution::PlatformServices::placeholder());
}
