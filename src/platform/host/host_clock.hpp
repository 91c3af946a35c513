#pragma once

#include "truffle/intrinsics/host_capabilities.hpp"

namespace vesk::platform::host {

// The host's UTC wall clock (CLOCK_REALTIME); a failure to read it is a
// `truffle::PlatformTimeException`.
class HostSystemClock final : public truffle::SystemClock {
public:
    [[nodiscard]] truffle::PlatformInstant now() const override;
};

}  // namespace vesk::platform::host
