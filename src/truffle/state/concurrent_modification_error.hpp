#pragma once

#include "base/failure.hpp"

namespace vesk::truffle {

// A collection changed during an iteration other than through the iterator's
// own remove: "collection was modified during iteration".
class ConcurrentModificationError : public base::Failure {
public:
    using Failure::Failure;
};

}  // namespace vesk::truffle
