#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// HTTP_SEND, HTTP_RESPONSE_STATUS, HTTP_RESPONSE_HEADERS, HTTP_RESPONSE_READ,
// HTTP_RESPONSE_CLOSE over the run's HTTP transport.
void registerHttpIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
