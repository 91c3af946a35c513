#include "truffle/nodes/runtime_value_execution.hpp"

namespace vesk::truffle::RuntimeValueExecution {
namespace {

thread_local execution::ExecutionState* currentState = nullptr;

}  // namespace

execution::ExecutionState* current() noexcept { return currentState; }

Scope::Scope(execution::ExecutionState& state) noexcept : previous_(currentState) { currentState = &state; }

Scope::~Scope() { currentState = previous_; }

}  // namespace vesk::truffle::RuntimeValueExecution
