#pragma once

#include "execution/resource_scope.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::RuntimeValues {

// A host object that the run's resource scope owns, and closes at the latest
// when the run ends, while Vesk code holds it through a resource value (the
// streams and files of the io intrinsics, the task registrations and
// completion sources of the task intrinsics).
class ScopedHost : public HostObject, public execution::HostResource {};

}  // namespace vesk::truffle::RuntimeValues
