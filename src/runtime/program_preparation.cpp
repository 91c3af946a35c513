/*
 * Turns a program artifact into the records a host runs: an execution backend built from the
 * program's source map, paired with an executable whose parts share one prepared program. The
 * intrinsic registry is completed first, then the program is prepared, then the entry function is
 * looked up, and the records are built last. A console program wraps that result with a binding
 * linkage that supplies only a placeholder runtime.
 */
#include "runtime/program_preparation.hpp"

#include "base/failure.hpp"
#include "bridge/host_call_intrinsics.hpp"
#include "execution/host_services.hpp"
#include "truffle/nodes/truffle_execution_backend.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/program/program_bridge_targets.hpp"

namespace vesk::runtime {
namespace {

// A program that declares no host classes.
class NoHostBindings final : public HostBindingLinkage {
public:
    [[nodiscard]] std::shared_ptr<execution::JarBindingRuntime> closedWorld() const override {
        return execution::JarBindingRuntime::placeholder();
    }
    [[nodiscard]] std::string toString() const override { return "NoHostBindings"; }
};

// The entry point as the host calls it; it keeps the prepared program (which
// owns every root) alive for as long as the program record lives.
class EntryPoint final : public execution::CallTarget {
public:
    EntryPoint(std::shared_ptr<const truffle::PreparedProgram> program, std::shared_ptr<const truffle::FunctionRootNode> root)
        : program_(std::move(program)), root_(std::move(root)) {}
    void callWithState(execution::ExecutionState& state) const override { root_->callWithState(state); }

private:
    std::shared_ptr<const truffle::PreparedProgram> program_;
    std::shared_ptr<const truffle::FunctionRootNode> root_;
};

}  // namespace

std::shared_ptr<const PreparedTruffleProgram> prepareProgram(const core::CoreProgramArtifact& artifact,
                                                             truffle::IntrinsicRegistry intrinsics,
                                                             std::string_view packageName, std::string_view function) {
    // JAR_INVOKE decides for the whole host call set: a registry that already holds it is left as
    // it is. This has to happen before the registry is moved into prepare.
    if (!intrinsics.contains(abi::IntrinsicId::JAR_INVOKE)) {
        bridge::registerHostCallIntrinsics(intrinsics);
    }
    auto program = truffle::PreparedProgram::prepare(artifact, std::move(intrinsics));
    auto root = program->function(packageName, function);
    // A function with parameters counts as missing, because EntryPoint hands over nothing but the
    // execution state.
    if (!root || !root->parameters().empty()) {
        throw base::StateError("the program has no function " + std::string(packageName) + "." + std::string(function) +
                               "() to start");
    }
    // The value factory pointer aliases the program: it points at the program's own factory but
    // shares ownership of the whole program, so holding the factory keeps its owner alive. The
    // program is copied, not moved, as the other arguments and the source map below still need it.
    auto executable = std::make_shared<const ExecutableProgram>(
        std::make_shared<const EntryPoint>(program, std::move(root)), nullptr, program->annotations(),
        std::shared_ptr<const execution::GuestValueFactory>(program, &program->values()), program->tables(),
        std::make_shared<const truffle::ProgramBridgeTargets>(program));
    return std::make_shared<const PreparedTruffleProgram>(
        std::make_shared<const truffle::TruffleExecutionBackend>(program->sourceMap()), std::move(executable));
}

NativeApplicationProgram consoleProgram(std::shared_ptr<const PreparedTruffleProgram> prepared, std::string packageName) {
    return NativeApplicationProgram(std::move(prepared), std::make_shared<const NoHostBindings>(), std::move(packageName),
                                    false);
}

}  // namespace vesk::runtime
