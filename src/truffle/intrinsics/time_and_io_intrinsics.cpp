/*
 * Gathers the io, stream and system registrations behind one call, so that a caller fills its
 * registry with all three groups at once.
 */
#include "truffle/intrinsics/time_and_io_intrinsics.hpp"

#include "truffle/intrinsics/io_intrinsics.hpp"
#include "truffle/intrinsics/stream_intrinsics.hpp"
#include "truffle/intrinsics/system_intrinsics.hpp"

namespace vesk::truffle {

void registerTimeAndIoIntrinsics(IntrinsicRegistry& registry) {
    registerIoIntrinsics(registry);
    registerStreamIntrinsics(registry);
    registerSystemIntrinsics(registry);
}

}  // namespace vesk::truffle
