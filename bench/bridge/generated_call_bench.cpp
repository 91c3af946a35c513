// A host call through the generated binding table against a direct C++ call
// of the same host function, on the borrowed-execution path (no thread, the
// run's lock lent out and taken back): CharSequence.length of a host string,
// the component library's ColorMath.format and a text control's setText (on
// the UI thread, as a guest callback calls it). Each reports both per-call
// times and their ratio: `...OverDirect` through the call id, as host code
// calls the runtime, `linkedOverDirect` through the linked call a call site
// keeps, as Vesk code calls it, `inlineOverDirect` that call keeping the lock,
// as a call site calls a member that runs inline. `setTextFromTheRunsThread` is setText as the
// run's thread of a `kit` program calls it; `intrinsicCall` the length call
// as Vesk code makes it, through a call node's own operation.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include <QApplication>

#include "bindings/binding_linkage.hpp"
#include "bridge/generated_table.hpp"
#include "bridge/host_call_intrinsics.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/test_program_parts.hpp"
#include "jvm/boxes.hpp"
#include "jvm/host_string.hpp"
#include "theme/color_math.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/component/input.hpp"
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

// `arguments` gives each generated call its arguments.
template <class Arguments, class Direct>
void generatedOverDirect(benchmark::State& bench, std::string_view tail, Arguments arguments, Direct direct) {
    Run run;
    const std::string id = callId(tail);
    timedOverDirect(
        bench, run, [&] { return bridge::invokeJar(run.runtime, true, *run.state, id, arguments()); }, direct);
}

void lengthOverDirect(benchmark::State& bench) {
    const std::vector<jvm::Ref> arguments{jvm::String::of("generated")};
    const auto text = std::dynamic_pointer_cast<jvm::String>(arguments[0]);
    generatedOverDirect(bench, lengthTail, [&]() -> const auto& { return arguments; },
                        [&] { return directLength(text); });
}
BENCHMARK(lengthOverDirect);

// The length call through its linked call, resolved once as a call node
// resolves it: with the run's lock lent out as a host call lends it, or kept
// as a call node keeps it for a member that runs inline (the length is one).
void linkedLengthOverDirect(benchmark::State& bench, bool lend) {
    Run run;
    const std::string id = callId(lengthTail);
    const auto linked = run.runtime->linkedCall(std::u16string(id.begin(), id.end()));
    const auto text = jvm::String::of("generated");
    const std::vector<jvm::Ref> arguments{text};
    if (!lend && !linked->call().runsInline()) {
        bench.SkipWithError("the length call does not run inline");
        return;
    }
    const auto call = [&] { return run.runtime->invoke(*linked, arguments); };
    timedOverDirect(
        bench, run, [&] { return lend ? run.state->callbacks().hostCall(call) : call(); },
        [&] { return directLength(text); });
}

void linkedOverDirect(benchmark::State& bench) { linkedLengthOverDirect(bench, true); }
BENCHMARK(linkedOverDirect);

void inlineOverDirect(benchmark::State& bench) { linkedLengthOverDirect(bench, false); }
BENCHMARK(inlineOverDirect);

void colorFormatOverDirect(benchmark::State& bench) {
    constexpr std::int32_t blue = 0x2563EBFF;
    const std::vector<jvm::Ref> arguments{jvm::integerOf(blue)};
    generatedOverDirect(bench, ":static_method:dev.vesklanguage.theme.ColorMath:format:(I)Ljava/lang/String;",
                        [&]() -> const auto& { return arguments; }, [] { return directFormat(blue); });
}
BENCHMARK(colorFormatOverDirect);

// The application object the setText benchmarks need and the input they
// write to; offscreen unless a platform is chosen.
struct InputWindow {
    static const char* offscreenByDefault() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return "vesk_generated_call_bench";
    }

    int argc = 1;
    // The platform is chosen before the application object reads it.
    std::array<char*, 2> argv{const_cast<char*>(offscreenByDefault()), nullptr};
    QApplication application{argc, argv.data()};
    std::shared_ptr<ui::binding::HostNode> input =
        ui::binding::HostNode::create<ui::component::Input>(ui::binding::uiClasses().input);
};

// Two texts in turn, so that every call changes the control.
void setTextOverDirect(benchmark::State& bench) {
    const InputWindow window;
    const auto& input = window.input;
    auto& text = input->as<ui::component::Input>().textProperty();
    const std::array<jvm::Ref, 2> hostTexts{jvm::String::of("first"), jvm::String::of("second")};
    const std::array<QString, 2> texts{QStringLiteral("first"), QStringLiteral("second")};
    std::vector<jvm::Ref> arguments{input, nullptr};
    std::size_t generatedTurn = 0;
    std::size_t directTurn = 0;
    generatedOverDirect(
        bench, ":instance_method:javafx.scene.control.TextInputControl:setText:(Ljava/lang/String;)V",
        [&]() -> const auto& {
            arguments[1] = hostTexts[++generatedTurn % 2];
            return arguments;
        },
        [&] {
            text.set(texts[++directTurn % 2]);
            return nullptr;
        });
}
BENCHMARK(setTextOverDirect);

// The same setText as the run's own thread makes it in a `kit` program: on a
// binding thread, then queued onto the UI thread (this one, which runs the
// events meanwhile); per call, wall time.
void setTextFromTheRunsThread(benchmark::State& bench) {
    const InputWindow window;
    const auto& input = window.input;
    const std::string id =
        callId(":instance_method:javafx.scene.control.TextInputControl:setText:(Ljava/lang/String;)V");
    const std::array<jvm::Ref, 2> hostTexts{jvm::String::of("first"), jvm::String::of("second")};
    constexpr int calls = 100;
    for (auto _ : bench) {
        std::atomic<bool> done = false;
        std::thread runThread([&] {
            Run run;
            for (int i = 0; i < calls; ++i) {
                benchmark::DoNotOptimize(
                    bridge::invokeJar(run.runtime, true, *run.state, id, {input, hostTexts[i % 2]}));
            }
            done = true;
        });
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        runThread.join();
    }
    bench.counters["per_call_ns"] = benchmark::Counter(static_cast<double>(bench.iterations()) * calls,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(setTextFromTheRunsThread)->UseRealTime();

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
