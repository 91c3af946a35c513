#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle::tasks {

// The task machinery's operations, bound by id: `TASK_START`, `TASK_CONTINUE`,
// `TASK_TERMINATION`, `JAR_TASK_AWAIT`, `JAR_TASK_CANCEL`, `JAR_TASK_COMPLETED`,
// `JAR_TASK_CLOSE`, `TASK_JAVA_COMPLETION` and the completion sources'
// `COMPLETION_*`. They share one
// table of the runs that have started tasks.
void registerTaskIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle::tasks
