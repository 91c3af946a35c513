/*
 * Holds each thread's current execution state, null until a scope enters one.
 */
#include "truffle/nodes/runtime_value_execution.hpp"

namespace vesk::truffle::RuntimeValueExecution::detail {

constinit thread_local execution::ExecutionState* currentState = nullptr;

}  // namespace vesk::truffle::RuntimeValueExecution::detail
