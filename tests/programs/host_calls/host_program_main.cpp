// The `main` of a program that calls the test host: it prepares the program it
// carries and runs it as `veskc run` does, with the binding runtime of the
// test host's classes in place of the placeholder.
#include "carried_program.hpp"
#include "test_host.hpp"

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
    return vesk::testing::runCarriedProgram(std::make_shared<const TestHostLinkage>(), argc, argv);
}
