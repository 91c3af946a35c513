/*
 * Fills a registry with the standard library's intrinsics by handing the same registry to the
 * register function of each group in turn. registerStandardIntrinsics adds to a registry the
 * caller owns, while standardIntrinsics makes a local one and fills it through the same function,
 * so both offer the same groups.
 */
#include "truffle/intrinsics/standard_intrinsics.hpp"

#include "truffle/formats/format_intrinsics.hpp"
#include "truffle/intrinsics/application_intrinsics.hpp"
#include "truffle/intrinsics/collection_intrinsics.hpp"
#include "truffle/intrinsics/core_intrinsics.hpp"
#include "truffle/intrinsics/file_intrinsics.hpp"
#include "truffle/intrinsics/log_intrinsics.hpp"
#include "truffle/intrinsics/monotonic_clock_intrinsics.hpp"
#include "truffle/intrinsics/network_intrinsics.hpp"
#include "truffle/intrinsics/observation_intrinsics.hpp"
#include "truffle/intrinsics/process_intrinsics.hpp"
#include "truffle/intrinsics/provider_intrinsics.hpp"
#include "truffle/intrinsics/reflection_intrinsics.hpp"
#include "truffle/intrinsics/state_intrinsics.hpp"
#include "truffle/intrinsics/text_intrinsics.hpp"
#include "truffle/intrinsics/time_and_io_intrinsics.hpp"
#include "truffle/tasks/task_intrinsics.hpp"

namespace vesk::truffle {

void registerStandardIntrinsics(IntrinsicRegistry& registry) {
    // A group gets into standardIntrinsics only through these calls, directly or from within one
    // of them; a new group that none of them reaches is missing from both entry points.
    registerCoreIntrinsics(registry);
    registerCollectionIntrinsics(registry);
    registerTextIntrinsics(registry);
    registerApplicationIntrinsics(registry);
    registerTimeAndIoIntrinsics(registry);
    tasks::registerTaskIntrinsics(registry);
    registerStateIntrinsics(registry);
    registerProcessIntrinsics(registry);
    registerFileIntrinsics(registry);
    registerLogIntrinsics(registry);
    registerMonotonicClockIntrinsics(registry);
    registerProviderIntrinsics(registry);
    registerObservationIntrinsics(registry);
    registerReflectionIntrinsics(registry);
    registerFormatIntrinsics(registry);
    registerNetworkIntrinsics(registry);
}

IntrinsicRegistry standardIntrinsics() {
    IntrinsicRegistry registry;
    registerStandardIntrinsics(registry);
    return registry;
}

}  // namespace vesk::truffle
