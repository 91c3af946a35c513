#include "truffle/intrinsics/standard_intrinsics.hpp"

#include "truffle/intrinsics/application_intrinsics.hpp"
#include "truffle/intrinsics/collection_intrinsics.hpp"
#include "truffle/intrinsics/core_intrinsics.hpp"
#include "truffle/intrinsics/network_intrinsics.hpp"
#include "truffle/intrinsics/text_intrinsics.hpp"
#include "truffle/intrinsics/time_and_io_intrinsics.hpp"

namespace vesk::truffle {

void registerStandardIntrinsics(IntrinsicRegistry& registry) {
    registerCoreIntrinsics(registry);
    registerCollectionIntrinsics(registry);
    registerTextIntrinsics(registry);
    registerApplicationIntrinsics(registry);
    registerTimeAndIoIntrinsics(registry);
    registerNetworkIntrinsics(registry);
}

}  // namespace vesk::truffle
