#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/jar_binding_runtime.hpp"
#include "truffle/nodes/intrinsics.hpp"

namespace vesk::execution {
class ExecutionState;
}

// The host call intrinsics JAR_INVOKE and JAR_INVOKE_VOID: every call Vesk
// code makes into a host class.
namespace vesk::bridge {

// The name of the thread a host call runs on outside a borrowed execution.
inline constexpr const char* bindingThreadName = "vesk-java-binding";

// Adds both intrinsics (one operation) to the registry.
void registerHostCallIntrinsics(truffle::IntrinsicRegistry& registry);

// Calls the runtime for one host call and chooses its thread: with the host
// runtime, or with a callback among the arguments, outside a borrowed
// execution, the call runs on one of the runtime's "vesk-java-binding"
// threads (binding_threads.hpp) while the calling thread waits with the run's
// lock lent out (callbacks of that thread take the lock meanwhile), woken by
// the call's end; otherwise on the calling thread, the lock lent out. The
// call's own failure is rethrown as it is. When the wait itself fails (the
// waiting thread was interrupted), the call's thread is interrupted while it
// still runs the call, and a closable result that still arrives is closed,
// not lost.
[[nodiscard]] ResultPtr invokeJar(const std::shared_ptr<JarBindingRuntime>& runtime, bool hostRuntime,
                                  execution::ExecutionState& state, const std::optional<std::string>& call,
                                  const std::vector<jvm::Ref>& arguments);

}  // namespace vesk::bridge
