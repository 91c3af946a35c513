#pragma once

#include "base/failure.hpp"

namespace vesk::truffle {

// A collection changed during an iteration other than through the iterator's
// own remove (the host runtime's concurrent-modification failure; no message).
class ConcurrentModificationError : public base::Failure {
public:
    using Failure::Failure;
};

}  // namespace vesk::truffle
