/*
 * Provides the do-nothing default services of a run and the fixed texts of the platform
 * capabilities. The enum and both text tables expand from one macro list, so an enumerator's value
 * is its index in each. A failure for a missing capability takes its message from the same table.
 */
#include "execution/host_services.hpp"

#include <array>
#include <cstddef>
#include <string>

#include "base/failure.hpp"

namespace vesk::execution {
namespace {

class PlaceholderJarBindingRuntime final : public JarBindingRuntime {
public:
    std::unique_ptr<BridgeRegistration> registerRun(const RuntimeProgram&, const BridgeTargets&,
                                                    const GuestValueFactory&, ExecutionState&) override {
        // Null tells the caller that no handler was registered, so there is no registration to
        // close.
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
    constexpr std::array names{VESK_PLATFORM_CAPABILITIES(VESK_TEXT_CONSTANT_NAME)};
    // PROCESS is fourth in the list, so its value 3 picks the fourth entry; a value outside the
    // enum would read past the end.
    return names[static_cast<std::size_t>(capability)];
}

std::string_view unavailableMessage(PlatformCapability capability) noexcept {
    constexpr std::array messages{VESK_PLATFORM_CAPABILITIES(VESK_CONSTANT_TEXT)};
    return messages[static_cast<std::size_t>(capability)];
}

void failUnavailable(PlatformCapability capability) {
    throw base::StateError(std::string(unavailableMessage(capability)));
}

}  // namespace vesk::execution
