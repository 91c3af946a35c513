/*
 * Supplies the base behaviour of the binding runtime, which concrete runtimes may override, and a
 * placeholder runtime whose calls fail.
 */
#include "bridge/jar_binding_runtime.hpp"

#include "bridge/binding_failures.hpp"
#include "bridge/contract_classes.hpp"
#include "jvm/host_class.hpp"

namespace vesk::bridge {
namespace {

class PlaceholderRuntime final : public JarBindingRuntime {
public:
    std::unique_ptr<execution::BridgeRegistration> registerRun(const execution::RuntimeProgram&,
                                                               const execution::BridgeTargets&,
                                                               const execution::GuestValueFactory&,
                                                               execution::ExecutionState&) override {
        // No registration object is made, so whoever starts the run must accept null here.
        return nullptr;
    }
    void close() override {}
    ResultPtr invoke(const std::optional<std::string>&, const std::vector<jvm::Ref>&) override {
        throw bindingFailure(std::string(unavailableMessage));
    }
};

}  // namespace

// By default no call counts as a close; a runtime with closable receivers has to override this.
bool JarBindingRuntime::closesResource(const std::optional<std::string>&) { return false; }

ResultPtr JarBindingRuntime::referenceResult(const jvm::Ref& value) {
    // Must come first: the next statement calls hostClass() through the pointer.
    static_cast<void>(base::requirePresent(value, "value"));
    return std::make_shared<const JarBindingResult::Reference>(value, value->hostClass().binaryName(),
                                                              std::vector<NominalPtr>{});
}

std::shared_ptr<JarBindingRuntime> JarBindingRuntime::placeholder() { return std::make_shared<PlaceholderRuntime>(); }

const jvm::Class& JarBindingCallback::hostClass() const noexcept { return *contractClasses().callback; }

}  // namespace vesk::bridge
