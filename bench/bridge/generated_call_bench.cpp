// A host call through the generated binding table against a direct C++ call
// of the same host function, on the borrowed-execution path (no thread, the
// run's lock lent out and taken back): CharSequence.length of a host string,
// and the component library's ColorMath.format. Each reports both per-call
// times and their ratio: `...OverDirect` through the call id, as host code
// calls the runtime, `linkedOverDirect` through the linked call a call site
// keeps, as Vesk code calls it. `intrinsicCall` is the length call as Vesk
// code makes it, through a call node's own operation.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bindings/binding_linkage.hpp"
#include "bridge/generated_table.hpp"
#include "bridge/host_call_intrinsics.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/test_program_parts.hpp"
#include "jvm/boxes.hpp"
#include "jvm/host_string.hpp"
#include "theme/color_math.hpp"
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

constexpr std::string_view lengthTail = ":instance_method:java.lang.CharSequence:length:()I";

// The generated table's call id ending in `tail`, made once, as a call site
// holds its id.
std::string callId(std::string_view tail) {
    for (const auto& [id, call] : generated::binding::linkedCalls().calls) {
        if (id.ends_with(tail)) {
            return id;
        }
    }
    return {};
}

// The host functions themselves, called as C++ code calls them.
[[gnu::noinline]] jvm::Ref directLength(const std::shared_ptr<jvm::String>& text) {
    return bridge::boxResult(static_cast<std::int32_t>(text->units().size()));
}

[[gnu::noinline]] jvm::Ref directFormat(std::int32_t color) {
    return bridge::table::text(theme::ColorMath::format(color));
}

// Times `generated` (one host call) against `direct`, 1000 calls each per
// iteration, inside a borrowed execution.
template <class Generated, class Direct>
void timedOverDirect(benchmark::State& bench, Run& run, Generated generatedCall, Direct direct) {
    constexpr int calls = 1000;
    std::chrono::nanoseconds generated{0};
    std::chrono::nanoseconds directTime{0};
    auto& callbacks = run.state->callbacks();
    callbacks.hostCall([&] {
        callbacks.invoke([&] {
            for (auto _ : bench) {
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < calls; ++i) {
                    benchmark::DoNotOptimize(generatedCall());
                }
                const auto middle = std::chrono::steady_clock::now();
                for (int i = 0; i < calls; ++i) {
                    benchmark::DoNotOptimize(direct());
                }
                const auto end = std::chrono::steady_clock::now();
                generated += middle - start;
                directTime += end - middle;
            }
        });
    });
    const double total = static_cast<double>(bench.iterations()) * calls;
    const double generatedNs = static_cast<double>(generated.count()) / total;
    const double directNs = static_cast<double>(directTime.count()) / total;
    bench.counters["generated_ns"] = generatedNs;
    bench.counters["direct_ns"] = directNs;
    bench.counters["ratio"] = generatedNs / directNs;
}

template <class Direct>
void generatedOverDirect(benchmark::State& bench, std::string_view tail, const std::vector<jvm::Ref>& arguments,
                         Direct direct) {
    Run run;
    const std::string id = callId(tail);
    timedOverDirect(
        bench, run, [&] { return bridge::invokeJar(run.runtime, true, *run.state, id, arguments); }, direct);
}

void lengthOverDirect(benchmark::State& bench) {
    const auto text = jvm::String::of("generated");
    generatedOverDirect(bench, lengthTail, {text},
                        [&] { return directLength(text); });
}
BENCHMARK(lengthOverDirect);

// The length call through its linked call, resolved once as a call node
// resolves it, with the run's lock lent out as every host call lends it.
void linkedOverDirect(benchmark::State& bench) {
    Run run;
    const std::string id = callId(lengthTail);
    const auto linked = run.runtime->linkedCall(std::u16string(id.begin(), id.end()));
    const auto text = jvm::String::of("generated");
    const std::vector<jvm::Ref> arguments{text};
    timedOverDirect(
        bench, run,
        [&] { return run.state->callbacks().hostCall([&] { return run.runtime->invoke(*linked, arguments); }); },
        [&] { return directLength(text); });
}
BENCHMARK(linkedOverDirect);

void colorFormatOverDirect(benchmark::State& bench) {
    constexpr std::int32_t blue = 0x2563EBFF;
    generatedOverDirect(bench, ":static_method:dev.vesklanguage.theme.ColorMath:format:(I)Ljava/lang/String;",
                        {jvm::integerOf(blue)}, [] { return directFormat(blue); });
}
BENCHMARK(colorFormatOverDirect);

// The same call as Vesk code makes it: the host call intrinsic with the call
// id as a Vesk string and a Vesk string receiver (converted to a host string
// on every call), its Integer result converted back; per call.
void intrinsicCall(benchmark::State& bench) {
    Run run;
    const std::string id = callId(lengthTail);
    truffle::IntrinsicRegistry registry;
    bridge::registerHostCallIntrinsics(registry);
    const truffle::IntrinsicOperationPtr operation = registry.forSite(abi::IntrinsicId::JAR_INVOKE);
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
