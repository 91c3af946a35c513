// A host call through the generated binding table against a direct C++ call
// of the same host function: CharSequence.length of a host string, on the
// borrowed-execution path (no thread, the run's lock lent out and taken back).
// `generatedOverDirect` reports both per-call times and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "bindings/binding_linkage.hpp"
#include "bridge/generated_table.hpp"
#include "bridge/host_call_intrinsics.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/test_program_parts.hpp"
#include "jvm/host_string.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/string_value.hpp"

namespace {

using namespace vesk;

// One run over the generated table's runtime, its lock held by this thread.
class Run {
    testing::NoAnnotations annotations_;
    testing::NoTables tables_;
    testing::NoBridgeTargets targets_;
    testing::NoValues values_;

public:
    Run()
        : runtime(std::dynamic_pointer_cast<bridge::JvmJarBindingRuntime>(
              generated::binding::BindingLinkage().closedWorld())),
          state(execution::ExecutionState::create(execution::ExecutionContext::create({.jarBindingRuntime = runtime}),
                                                  annotations_, std::make_shared<testing::NoValues>())),
          registration(runtime->registerRun(tables_, targets_, values_, *state)) {}
    ~Run() {
        state->close(nullptr);
        registration->close();
        runtime->close();
    }

    std::shared_ptr<bridge::JvmJarBindingRuntime> runtime;
    std::shared_ptr<execution::ExecutionState> state;
    std::unique_ptr<execution::BridgeRegistration> registration;
};

std::string lengthId() {
    for (const auto& [id, call] : generated::binding::linkedCalls().calls) {
        if (id.ends_with(":instance_method:java.lang.CharSequence:length:()I")) {
            return id;
        }
    }
    return {};
}

// The host function itself, called as C++ code calls it.
[[gnu::noinline]] jvm::Ref directLength(const std::shared_ptr<jvm::String>& text) {
    return bridge::boxResult(static_cast<std::int32_t>(text->units().size()));
}

void generatedOverDirect(benchmark::State& bench) {
    Run run;
    const std::optional<std::string> id = lengthId();  // made once, as a call site holds its id
    const auto text = jvm::String::of("generated");
    const std::vector<jvm::Ref> arguments{text};
    constexpr int calls = 1000;
    std::chrono::nanoseconds generated{0};
    std::chrono::nanoseconds direct{0};
    auto& callbacks = run.state->callbacks();
    callbacks.hostCall([&] {
        callbacks.invoke([&] {
            for (auto _ : bench) {
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < calls; ++i) {
                    benchmark::DoNotOptimize(bridge::invokeJar(run.runtime, true, *run.state, id, arguments));
                }
                const auto middle = std::chrono::steady_clock::now();
                for (int i = 0; i < calls; ++i) {
                    benchmark::DoNotOptimize(directLength(text));
                }
                const auto end = std::chrono::steady_clock::now();
                generated += middle - start;
                direct += end - middle;
            }
        });
    });
    const double total = static_cast<double>(bench.iterations()) * calls;
    const double generatedNs = static_cast<double>(generated.count()) / total;
    const double directNs = static_cast<double>(direct.count()) / total;
    bench.counters["generated_ns"] = generatedNs;
    bench.counters["direct_ns"] = directNs;
    bench.counters["ratio"] = generatedNs / directNs;
}
BENCHMARK(generatedOverDirect);

// The same call as Vesk code makes it: the host call intrinsic with the call
// id as a Vesk string and a Vesk string receiver (converted to a host string
// on every call), its Integer result converted back; per call.
void intrinsicCall(benchmark::State& bench) {
    Run run;
    const auto id = lengthId();
    truffle::IntrinsicRegistry registry;
    bridge::registerHostCallIntrinsics(registry);
    const truffle::IntrinsicOperationPtr& operation = registry.find(abi::IntrinsicId::JAR_INVOKE);
    const std::vector<truffle::RuntimeValues::Value> arguments{
        truffle::RuntimeValues::string(std::u16string(id.begin(), id.end())),
        truffle::RuntimeValues::string(u"generated")};
    const truffle::RuntimeValues::RuntimeType integer = truffle::RuntimeValues::RuntimeTypes::integerType();
    const truffle::RuntimeValues::Value none;
    const truffle::IntrinsicCall call{none, arguments, &integer.type(), &run.state->context(), nullptr, nullptr,
                                      run.state.get()};
    auto& callbacks = run.state->callbacks();
    callbacks.hostCall([&] {
        callbacks.invoke([&] {
            for (auto _ : bench) {
                benchmark::DoNotOptimize(operation->execute(call));
            }
        });
    });
}
BENCHMARK(intrinsicCall);

}  // namespace
