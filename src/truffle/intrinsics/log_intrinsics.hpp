#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// BIND_APPLICATION_LOGS and EMIT_APPLICATION_LOG: the run's application logs
// over the host's routing (logging/application_logs.hpp).
void registerLogIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
