#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// `Bytes` (IO_BYTES_*), strict UTF-8 coding (IO_TEXT_ENCODE_UTF8,
// IO_TEXT_DECODE_UTF8) and the protected region IO_USE.
void registerIoIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
