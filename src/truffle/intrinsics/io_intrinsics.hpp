#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// `Bytes` (IO_BYTES_*), strict UTF-8 coding (IO_TEXT_ENCODE_UTF8,
// IO_TEXT_DECODE_UTF8), the protected region IO_USE and the hand-over of a
// resource to an explicit owner (RESOURCE_TRANSFER_OWNERSHIP).
void registerIoIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
