#pragma once

#include <filesystem>
#include <memory>

#include "execution/host_services.hpp"
#include "truffle/intrinsics/host_capabilities.hpp"

namespace vesk::platform::host {

// The run's platform services with the host's files and wall clock. The
// transports and the process runner are their own layers' (src/platform/*).
class HostPlatform final : public execution::PlatformServices, public truffle::FileAndClockCapabilities {
public:
    // A missing clock fails with "clock".
    HostPlatform(const std::filesystem::path& workingDirectory, std::shared_ptr<const truffle::SystemClock> clock);

    // The process's current directory and the host's wall clock.
    [[nodiscard]] static std::shared_ptr<HostPlatform> standard();

    [[nodiscard]] const std::shared_ptr<const truffle::SystemClock>& clock() const override { return clock_; }
    [[nodiscard]] const std::shared_ptr<const truffle::FileSystem>& fileSystem() const override {
        return fileSystem_;
    }

private:
    std::shared_ptr<const truffle::SystemClock> clock_;
    std::shared_ptr<const truffle::FileSystem> fileSystem_;
};

}  // namespace vesk::platform::host
