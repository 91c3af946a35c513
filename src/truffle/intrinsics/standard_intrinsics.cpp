#include "truffle/intrinsics/standard_intrinsics.hpp"

#include "truffle/intrinsics/application_intrinsics.hpp"
#include "truffle/intrinsics/collection_intrinsics.hpp"
#include "truffle/intrinsics/core_intrinsics.hpp"
#include "truffle/intrinsics/observation_intrinsics.hpp"
#include "truffle/intrinsics/reflection_intrinsics.hpp"
#include "truffle/intrinsics/text_intrinsics.hpp"

namespace vesk::truffle {

void registerStandardIntrinsics(IntrinsicRegistry& registry) {
    registerCoreIntrinsics(registry);
    registerCollectionIntrinsics(registry);
    registerTextIntrinsics(registry);
    registerApplicationIntrinsics(registry);
    registerObservationIntrinsics(registry);
    registerReflectionIntrinsics(registry);
}

}  // namespace vesk::truffle
