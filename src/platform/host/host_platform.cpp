/*
 * Builds the host-backed services once, in the constructor, and keeps them for the platform's
 * lifetime.
 */
#include "platform/host/host_platform.hpp"

#include "platform/host/host_clock.hpp"
#include "platform/host/host_file_system.hpp"
#include "platform/http/http_transport.hpp"
#include "platform/process/posix_process_runner.hpp"
#include "platform/websocket/websocket_transport.hpp"
#include "platform/zone/zone_rules.hpp"

namespace vesk::platform::host {

// The clock is the first member, so a missing one fails before the other services are built.
HostPlatform::HostPlatform(const std::filesystem::path& workingDirectory,
                           std::shared_ptr<const truffle::SystemClock> clock)
    : clock_(base::requirePresent(std::move(clock), "clock")),
      fileSystem_(std::make_shared<const HostFileSystem>(workingDirectory)),
      httpTransport_(http::makeHttpTransport()),
      webSocketTransport_(websocket::makeWebSocketTransport()),
      processRunner_(std::make_shared<const process::PosixProcessRunner>()),
      timeZones_(std::make_shared<const zone::ZoneDatabase>()) {}

// The current directory is read at this call; changing it later does not move where this
// platform's relative paths lead.
std::shared_ptr<HostPlatform> HostPlatform::standard() {
    return std::make_shared<HostPlatform>(std::filesystem::current_path(), std::make_shared<const HostSystemClock>());
}

}  // namespace vesk::platform::host
