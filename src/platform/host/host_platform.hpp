/*
 * Gathers a run's host-backed services in one object that answers five interfaces at once. The
 * constructor settles each service, and the accessors then only hand back what is held, typed as
 * the abstract truffle interfaces, so callers do not depend on the concrete host classes. A caller
 * can supply its own clock and directory, while standard() takes both from the host.
 */
#pragma once

#include <filesystem>
#include <memory>

#include "execution/host_services.hpp"
#include "truffle/intrinsics/host_capabilities.hpp"
#include "truffle/intrinsics/network_capabilities.hpp"
#include "truffle/intrinsics/process_capability.hpp"
#include "truffle/intrinsics/zone_capability.hpp"

namespace vesk::platform::host {

// The run's platform services with the host's files, wall clock, network
// transports (their clients are made on first use), child processes and
// time-zone database.
class HostPlatform final : public execution::PlatformServices,
                           public truffle::FileAndClockCapabilities,
                           public truffle::NetworkCapabilities,
                           public truffle::ProcessCapabilities,
                           public truffle::ZoneCapabilities {
public:
    // A missing clock fails with "clock".
    HostPlatform(const std::filesystem::path& workingDirectory, std::shared_ptr<const truffle::SystemClock> clock);

    // The process's current directory and the host's wall clock.
    [[nodiscard]] static std::shared_ptr<HostPlatform> standard();

    // Each accessor returns a reference to the member itself, valid only as long as this object; a
    // caller that needs the service for longer must copy the shared_ptr.
    [[nodiscard]] const std::shared_ptr<const truffle::SystemClock>& clock() const override { return clock_; }
    [[nodiscard]] const std::shared_ptr<const truffle::FileSystem>& fileSystem() const override {
        return fileSystem_;
    }
    [[nodiscard]] const std::shared_ptr<truffle::HttpTransport>& httpTransport() const override {
        return httpTransport_;
    }
    [[nodiscard]] const std::shared_ptr<truffle::WebSocketTransport>& webSocketTransport() const override {
        return webSocketTransport_;
    }
    [[nodiscard]] const std::shared_ptr<const truffle::ProcessRunner>& processRunner() const override {
        return processRunner_;
    }
    [[nodiscard]] const std::shared_ptr<const truffle::TimeZones>& timeZones() const override { return timeZones_; }

private:
    std::shared_ptr<const truffle::SystemClock> clock_;
    std::shared_ptr<const truffle::FileSystem> fileSystem_;
    // Unlike the other services, the two transports are held as pointers to non-const, so callers
    // may use operations that change them.
    std::shared_ptr<truffle::HttpTransport> httpTransport_;
    std::shared_ptr<truffle::WebSocketTransport> webSocketTransport_;
    std::shared_ptr<const truffle::ProcessRunner> processRunner_;
    std::shared_ptr<const truffle::TimeZones> timeZones_;
};

}  // namespace vesk::platform::host
