#pragma once

#include <memory>
#include <string_view>

#include "base/named_constants.hpp"

namespace vesk::execution {

class ExecutionState;
class RuntimeProgram;
class BridgeTargets;
class GuestValueFactory;

// The registration of a run's bridge handler; closing it removes the handler.
class BridgeRegistration {
public:
    virtual ~BridgeRegistration() = default;
    virtual void close() = 0;
};

// The process's host binding runtime as the execution context holds it. The
// host interop layer implements the real one; the context's default is the
// placeholder, which registers nothing for a run and whose calls fail with
// `unavailableMessage`.
class JarBindingRuntime {
public:
    static constexpr std::string_view unavailableMessage = "JAR binding runtime is unavailable";

    virtual ~JarBindingRuntime() = default;

    // Creates and registers the run's bridge handler over the program tables,
    // the bridge targets, the guest value factory and the run's state; null
    // when this runtime is not the real one.
    [[nodiscard]] virtual std::unique_ptr<BridgeRegistration> registerRun(const RuntimeProgram& program,
                                                                          const BridgeTargets& targets,
                                                                          const GuestValueFactory& values,
                                                                          ExecutionState& state) = 0;

    // Releases what the runtime opened; called once after the run.
    virtual void close() = 0;

    [[nodiscard]] static std::shared_ptr<JarBindingRuntime> placeholder();
};

// The platform capabilities of a run. The platform layer derives its standard
// services from this; the context's default is the placeholder, whose every
// capability fails with `unavailableMessage` of that capability.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;
    [[nodiscard]] static std::shared_ptr<PlatformServices> placeholder();
};

// Each capability with the message of its absence.
#define VESK_PLATFORM_CAPABILITIES(X)                              \
    X(CLOCK, "clock capability is unavailable")                    \
    X(FILE_SYSTEM, "file-system capability is unavailable")        \
    X(HTTP, "http capability is unavailable")                      \
    X(PROCESS, "process capability is unavailable")                \
    X(WEBSOCKET, "WebSocket capability is unavailable")

enum class PlatformCapability { VESK_PLATFORM_CAPABILITIES(VESK_TEXT_CONSTANT) };

[[nodiscard]] std::string_view name(PlatformCapability capability) noexcept;

// "clock capability is unavailable" and the like.
[[nodiscard]] std::string_view unavailableMessage(PlatformCapability capability) noexcept;

// Fails with the state error of an unavailable capability.
[[noreturn]] void failUnavailable(PlatformCapability capability);

}  // namespace vesk::execution
