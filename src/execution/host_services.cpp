#include "execution/host_services.hpp"

#include <string>

#include "base/failure.hpp"

namespace vesk::execution {
namespace {

class PlaceholderJarBindingRuntime final : public JarBindingRuntime {
public:
    std::unique_ptr<BridgeRegistration> registerRun(const RuntimeProgram&, const BridgeTargets&,
                                                    const GuestValueFactory&, ExecutionState&) override {
        return nullptr;
    }
    void close() override {}
};

class PlaceholderPlatform final : public PlatformServices {};

}  // namespace

std::shared_ptr<JarBindingRuntime> JarBindingRuntime::placeholder() {
    return std::make_shared<PlaceholderJarBindingRuntime>();
}

std::shared_ptr<PlatformServices> PlatformServices::placeholder() {
    return std::make_shared<PlaceholderPlatform>();
}

std::string_view name(PlatformCapability capability) noexcept {
    switch (capability) {
        case PlatformCapability::CLOCK: return "CLOCK";
        case PlatformCapability::FILE_SYSTEM: return "FILE_SYSTEM";
        case PlatformCapability::HTTP: return "HTTP";
        case PlatformCapability::PROCESS: return "PROCESS";
        case PlatformCapability::WEBSOCKET: return "WEBSOCKET";
    }
    return "";
}

std::string_view unavailableMessage(PlatformCapability capability) noexcept {
    switch (capability) {
        case PlatformCapability::CLOCK: return "clock capability is unavailable";
        case PlatformCapability::FILE_SYSTEM: return "file-system capability is unavailable";
        case PlatformCapability::HTTP: return "http capability is unavailable";
        case PlatformCapability::PROCESS: return "process capability is unavailable";
        case PlatformCapability::WEBSOCKET: return "WebSocket capability is unavailable";
    }
    return "";
}

void failUnavailable(PlatformCapability capability) {
    throw base::StateError(std::string(unavailableMessage(capability)));
}

}  // namespace vesk::execution
