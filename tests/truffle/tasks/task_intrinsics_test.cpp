/*
 * Calls the task and completion operations of a compiled probe program by intrinsic id and
 * compares their answers. Each test builds a run with its own execution state, wraps host lambdas
 * as guest function values, and passes them in as work and as the owner's callbacks, which count
 * into atomics. The test thread holds the run's lock, so work on another thread advances only
 * while that lock is lent out, by hostCall or during an await. Closing the run ends what is left,
 * and tests do so explicitly when they want to read the counters afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/thread_interrupt.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/tree_kit.hpp"
#include "truffle/compiled_program.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/tasks/task_values.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/runtime_values.hpp"

// The task operations against std.concurrent as compiled: tasks started with
// host-made work and owner callbacks, so that what the owner hears can be counted.
namespace vesk::truffle::testing {
namespace {

using abi::IntrinsicId;
using namespace std::chrono_literals;

// Prepared on the first call and kept for the whole process, so the runs share one program. The
// owning pointer is handed out, not just a reference, because each run keeps a share in it.
const std::shared_ptr<const PreparedProgram>& preparedProbe() {
    static const std::shared_ptr<const PreparedProgram> prepared = prepareCompiled(VESK_TASK_PROBE, VESK_MODULES_DIR);
    return prepared;
}

const PreparedProgram& program() { return *preparedProbe(); }

// A host function value running `body` with the call's arguments.
class HostBody final : public CallTarget {
public:
    using Body = std::function<Value(std::span<const Value>)>;
    // Bodies may be called on a task's thread as well as on the test's, so those that keep state
    // capture atomics by reference.
    explicit HostBody(Body body) : body_(std::move(body)) {}
    Value call(const CallArguments& arguments) const override { return body_(arguments.values); }
    [[nodiscard]] std::string toString() const override { return "HostBody"; }

private:
    const Body body_;
};

// One function type, built on first use, serves every function value made here, whatever its body
// does with the arguments.
Value function(HostBody::Body body) {
    static const core::CoreTypePtr type = core::CoreType::Function::make(
        core::CoreType::Special::make(core::CoreType::SpecialKind::DYNAMIC), {}, core::CoreNullability::NON_NULL);
    RuntimeValues::ClosureValue::Parts parts;
    parts.target = std::make_shared<HostBody>(std::move(body));
    parts.functionType = type;
    return Value(RuntimeValues::ClosureValue::make(std::move(parts)));
}

// One run of the probe program; the test thread owns its lock.
class ProbeRun {
public:
    // The last argument uses the aliasing constructor of shared_ptr: it points at the program's
    // value factory but shares ownership of the whole prepared program, so the factory can't
    // outlive what it belongs to.
    ProbeRun()
        : state_(execution::ExecutionState::create(
              execution::ExecutionContext::create(), *program().annotations(),
              std::shared_ptr<const GuestValueFactory>(preparedProbe(), &program().values()))),
          taskType_(RuntimeValues::runtimeType(probe("sampleTask"))),
          sourceType_(RuntimeValues::runtimeType(probe("sampleSource"))) {}
    // The counting callbacks hold references to this object's counters, so a copy would leave them
    // counting into the first one.
    ProbeRun(const ProbeRun&) = delete;
    ProbeRun& operator=(const ProbeRun&) = delete;
    ~ProbeRun() { close(); }

    // The flag lets a test close the run early and the destructor call this again without a second
    // close of the state.
    void close() {
        if (!closed_) {
            closed_ = true;
            state_->close(nullptr);
        }
    }

    // Each operation passes through here. The vector is taken by value, so the arguments live
    // until execute() returns; type stays null for operations that are called without a result
    // type.
    Value operator()(IntrinsicId id, std::vector<Value> arguments,
                     const RuntimeValues::RuntimeType* type = nullptr) const {
        const IntrinsicCall call{Value(),  arguments, type != nullptr ? &type->type() : nullptr, &state_->context(),
                                 nullptr, nullptr,   state_.get()};
        return program().intrinsics().find(id)->execute(call);
    }

    // A task whose owner callbacks count into `registered` and `released`.
    Value start(const Value& work) {
        // Work goes first, and the owner's register and release callbacks take the third and
        // fourth places. A test can read registered as 1 as soon as this returns.
        return (*this)(IntrinsicId::TASK_START,
                       {work, Value::null(), counting(registered), counting(released), Value::null()}, &taskType_);
    }
    // The termination task of `task`, completing with 5; guest null when it has none.
    Value termination(const Value& task) const {
        // The 5 comes from this function and not from the work, so a test whose work returns 1 can
        // tell the two apart.
        return (*this)(IntrinsicId::TASK_TERMINATION, {task, function([](std::span<const Value>) {
                                                           return Value::ofInteger(5);
                                                       })},
                       &taskType_);
    }
    Value completionFuture(const Value& task) const {
        return (*this)(IntrinsicId::TASK_JAVA_COMPLETION, {task}, &taskType_);
    }
    Value source() const { return (*this)(IntrinsicId::COMPLETION_CREATE, {}, &sourceType_); }
    Value sourceTask(const Value& source) const {
        return (*this)(IntrinsicId::COMPLETION_TASK, {source}, &taskType_);
    }
    bool flag(IntrinsicId id, std::vector<Value> arguments) const {
        return (*this)(id, std::move(arguments)).asBoolean();
    }

    // Lends the run's lock out until `condition` holds (at most 5 s).
    void lendUntil(const std::function<bool()>& condition) const {
        // The condition is polled while the lock is lent out, so it should read nothing but
        // atomics. Running out of time raises no failure here; the checks that follow have to show
        // it.
        state_->callbacks().hostCall([&] {
            for (int wait = 0; wait < 5000 && !condition(); ++wait) {
                std::this_thread::sleep_for(1ms);
            }
        });
    }

    // The message of the guest exception that awaiting `task` throws.
    std::string awaitFailure(const Value& task) const {
        // Only exceptions thrown as guest values are caught. Another kind leaves the helper and
        // fails the test. For a cancelled task the message is the class name of the cancellation.
        try {
            static_cast<void>((*this)(IntrinsicId::JAR_TASK_AWAIT, {task}));
        } catch (const VeskThrownException& thrown) {
            return base::messageOf(thrown);
        }
        return "no failure";
    }

    [[nodiscard]] execution::ExecutionState& state() const { return *state_; }

    // Both counters are declared before the state and so destroyed after it, which keeps the
    // references in the callbacks valid while the state shuts down.
    std::atomic<int> registered{0};
    std::atomic<int> released{0};

private:
    Value probe(std::string_view name) const { return callWith(*program().function("task_probe", name), *state_, {}); }
    static Value counting(std::atomic<int>& count) {
        return function([&count](std::span<const Value>) {
            count.fetch_add(1);
            return Value();
        });
    }

    // Has to come before the two types, whose initialisers run probe functions and need a live
    // state for that.
    std::shared_ptr<execution::ExecutionState> state_;
    RuntimeValues::RuntimeType taskType_;
    RuntimeValues::RuntimeType sourceType_;
    bool closed_ = false;
};

Value returns5() {
    return function([](std::span<const Value>) { return Value::ofInteger(5); });
}

// After two awaits, a refused cancel, a close of the task and the end of the run, the owner must
// have heard exactly one release. In the cancelled row this holds although the work never ran.
TEST(TaskIntrinsicsTest, AwaitCancelAndTheOwnerHearOnce) {
    struct Case {
        const char* name;
        bool fails;
        bool cancelFirst;
        const char* failure;  // null: the task gives 5
        int workRuns;
    };
    const Case cases[] = {
        {"completes, awaited twice", false, false, nullptr, 1},
        {"awaiting a failed task", true, false, "x", 1},
        {"cancelled before start", false, true, "vesk.truffle.CancellationError", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ProbeRun run;
        std::atomic<int> runs{0};
        // The test thread has the lock when start() returns, so the work can't begin before the
        // cancel below. That makes the expected count of 0 runs certain and not a matter of
        // timing.
        const Value task = run.start(function([&](std::span<const Value>) {
            runs.fetch_add(1);
            if (test.fails) {
                throw base::StateError(std::string("x"));
            }
            return Value::ofInteger(5);
        }));
        EXPECT_EQ(run.registered.load(), 1);
        if (test.cancelFirst) {
            EXPECT_TRUE(run.flag(IntrinsicId::JAR_TASK_CANCEL, {task}));
            // Work that never began leaves nothing to wait for, so the termination task is
            // complete as soon as it is asked for.
            const Value termination = run.termination(task);
            EXPECT_TRUE(run.flag(IntrinsicId::JAR_TASK_COMPLETED, {termination}));
        }
        for (int await = 0; await < 2; ++await) {
            if (test.failure == nullptr) {
                // The await has to give up the lock while it waits, or the work could not run on
                // its thread.
                EXPECT_EQ(run(IntrinsicId::JAR_TASK_AWAIT, {task}).asInteger(), 5);
            } else {
                EXPECT_EQ(run.awaitFailure(task), test.failure);
            }
        }
        EXPECT_TRUE(run.flag(IntrinsicId::JAR_TASK_COMPLETED, {task}));
        EXPECT_FALSE(run.flag(IntrinsicId::JAR_TASK_CANCEL, {task}));
        run(IntrinsicId::JAR_TASK_CLOSE, {task});
        // Called while the counter that the work refers to is still alive, and before the release
        // count is read, so that a second release during shutdown would show.
        run.close();
        EXPECT_EQ(runs.load(), test.workRuns);
        EXPECT_EQ(run.released.load(), 1);
    }
}

TEST(TaskIntrinsicsTest, CancelWhileRunningCompletesAtOnceAndTerminatesLater) {
    ProbeRun run;
    std::atomic<bool> started{false};
    std::atomic<bool> leave{false};
    const Value task = run.start(function([&](std::span<const Value>) {
        // Waits with the lock lent out, as a delay does, and goes on after the interrupt.
        run.state().callbacks().hostCall([&] {
            started.store(true);
            try {
                // The cancel is what ends this sleep early; the loop in the handler then keeps the
                // work from finishing until the test has looked.
                execution::ThreadInterrupt::current()->sleepFor(10s);
            } catch (const execution::InterruptedError&) {
                while (!leave.load()) {
                    std::this_thread::sleep_for(1ms);
                }
            }
        });
        // Comes too late for the cancelled task: the await of the task must still report the
        // cancellation, while its termination gives 5.
        return Value::ofInteger(1);
    }));
    // Makes sure that the cancel meets running work. Before the start it would complete the
    // termination at once, and the check for a pending one would fail.
    run.lendUntil([&] { return started.load(); });
    EXPECT_TRUE(run.flag(IntrinsicId::JAR_TASK_CANCEL, {task}));
    EXPECT_TRUE(run.flag(IntrinsicId::JAR_TASK_COMPLETED, {task}));
    const Value termination = run.termination(task);
    EXPECT_FALSE(run.flag(IntrinsicId::JAR_TASK_COMPLETED, {termination}));
    // Must come before the await of the termination, which can't complete while the work is still
    // looping.
    leave.store(true);
    EXPECT_EQ(run(IntrinsicId::JAR_TASK_AWAIT, {termination}).asInteger(), 5);
    EXPECT_EQ(run.awaitFailure(task), "vesk.truffle.CancellationError");
    run.close();
    // The task was not closed by this test, so its one release came from the cancelled work coming
    // to its end.
    EXPECT_EQ(run.released.load(), 1);
}

// The task's own completion (on its thread) races with closing it here.
TEST(TaskIntrinsicsTest, AConcurrentFinishReleasesOnce) {
    ProbeRun run;
    for (int round = 0; round < 40; ++round) {
        // The counter runs on across the rounds of a single run, so each round compares with its
        // own starting point: round 3 begins at 3 and must end at 4.
        const int before = run.released.load();
        const Value task = run.start(returns5());
        // In even rounds the condition holds at once, so the close follows after only a brief loan
        // of the lock and may meet the task midway. Odd rounds wait for the release first, so the
        // close meets a task that is already released.
        run.lendUntil([&, round] { return round % 2 == 0 || run.released.load() > before; });
        run(IntrinsicId::JAR_TASK_CLOSE, {task});
        // Covers the even rounds, where the release may still be on its way after the close.
        run.lendUntil([&] { return run.released.load() > before; });
        EXPECT_EQ(run.released.load(), before + 1) << "round " << round;
    }
    run.close();
    // A second release that arrived after its own round had been checked would still push this
    // total past 40.
    EXPECT_EQ(run.released.load(), 40);
}

TEST(TaskIntrinsicsTest, TheRunsEndCancelsRunningWorkAndWaitsForItsThread) {
    std::atomic<bool> left{false};
    ProbeRun run;
    std::atomic<bool> started{false};
    static_cast<void>(run.start(function([&](std::span<const Value>) {
        run.state().callbacks().hostCall([&] {
            started.store(true);
            try {
                execution::ThreadInterrupt::current()->sleepFor(10s);
            } catch (const execution::InterruptedError&) {
                // Makes the thread slow to leave, so that a close() which didn't wait for it would
                // return with left still false.
                std::this_thread::sleep_for(50ms);
            }
        });
        // Stored after hostCall has returned, so it shows that the work went on to its end and was
        // not merely interrupted.
        left.store(true);
        return Value::ofInteger(1);
    })));
    // The work must be running before the run ends, since the case is about interrupting it and
    // waiting for its thread.
    run.lendUntil([&] { return started.load(); });
    run.close();
    EXPECT_TRUE(left.load());
    // The release is Vesk code, and none runs once the run has ended.
    EXPECT_EQ(run.released.load(), 0);
}

TEST(TaskIntrinsicsTest, ACompletionSourceSettlesOnce) {
    enum class Second : std::uint8_t { Succeed, Fail, Close };
    struct Case {
        const char* name;
        Second second;
    };
    const Case cases[] = {{"succeed twice", Second::Succeed}, {"fail after succeed", Second::Fail},
                          {"close after succeed", Second::Close}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Can be const, as tests of completion sources never call start(), which needs to hand out
        // the counters.
        const ProbeRun run;
        const Value source = run.source();
        const Value task = run.sourceTask(source);
        EXPECT_FALSE(run.flag(IntrinsicId::JAR_TASK_COMPLETED, {task}));
        EXPECT_TRUE(run.flag(IntrinsicId::COMPLETION_SUCCEED, {source, Value::ofInteger(5)}));
        switch (test.second) {
            case Second::Succeed:
                EXPECT_FALSE(run.flag(IntrinsicId::COMPLETION_SUCCEED, {source, Value::ofInteger(6)}));
                break;
            case Second::Fail: {
                // The fail operation takes a guest value, so the host exception is wrapped as one
                // first.
                const Value error = program().values().hostExceptionValue(
                    std::make_exception_ptr(base::StateError(std::string("late"))), run.state());
                EXPECT_FALSE(run.flag(IntrinsicId::COMPLETION_FAIL, {source, error}));
                break;
            }
            case Second::Close:
                // Gives no answer to compare; that it changed nothing shows in the await below,
                // which still returns 5.
                run(IntrinsicId::COMPLETION_CLOSE, {source});
                break;
        }
        EXPECT_EQ(run(IntrinsicId::JAR_TASK_AWAIT, {task}).asInteger(), 5);
        // A source's task has no work of its own that could still be running, hence guest null and
        // not a completed task.
        EXPECT_TRUE(run.termination(task).isNull());
    }
}

// Cancelling through one task settles the source itself. The sibling is then complete and
// cancelled as well, and a later succeed on the source is refused.
TEST(TaskIntrinsicsTest, TasksOfOneSourceShareItsOutcome) {
    const ProbeRun run;
    const Value source = run.source();
    const Value one = run.sourceTask(source);
    const Value other = run.sourceTask(source);
    EXPECT_TRUE(run.flag(IntrinsicId::JAR_TASK_CANCEL, {one}));
    EXPECT_TRUE(run.flag(IntrinsicId::JAR_TASK_COMPLETED, {other}));
    EXPECT_FALSE(run.flag(IntrinsicId::COMPLETION_SUCCEED, {source, Value::ofInteger(1)}));
    EXPECT_EQ(run.awaitFailure(other), "vesk.truffle.CancellationError");

    // A failed source hands its tasks the very error object.
    const Value failed = run.source();
    const Value error = program().values().hostExceptionValue(
        std::make_exception_ptr(base::StateError(std::string("no route"))), run.state());
    EXPECT_TRUE(run.flag(IntrinsicId::COMPLETION_FAIL, {failed, error}));
    try {
        static_cast<void>(run(IntrinsicId::JAR_TASK_AWAIT, {run.sourceTask(failed)}));
        ADD_FAILURE() << "no failure";
    } catch (const VeskThrownException& thrown) {
        // Compares identity and not the message, so a failure wrapped again or copied on its way
        // would be caught.
        EXPECT_TRUE(thrown.value().sameReference(error));
    }
}

// Settles from either end: the first two rows act on the source and look at the future, the third
// cancels the future and looks at the source.
TEST(TaskIntrinsicsTest, ACompletionFutureFollowsItsTaskAndCancelsIt) {
    enum class Settle : std::uint8_t { Succeed, Fail, CancelTheFuture };
    struct Case {
        const char* name;
        Settle settle;
        tasks::Outcome future;
        bool sourceTaskDone;
    };
    const Case cases[] = {
        {"the task completes", Settle::Succeed, tasks::Outcome::Succeeded, true},
        {"the task fails", Settle::Fail, tasks::Outcome::Failed, true},
        {"the future is cancelled while the task is pending", Settle::CancelTheFuture, tasks::Outcome::Cancelled, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ProbeRun run;
        const Value source = run.source();
        const Value task = run.sourceTask(source);
        const Value projected = run.completionFuture(task);
        // The cast to a reference throws if the opaque value holds another kind of object, which
        // fails the test. The reference points into that object, so projected has to stay in
        // scope.
        auto& future = dynamic_cast<tasks::TaskCompletionFuture&>(*projected.as<RuntimeValues::OpaqueValue>().value());
        EXPECT_FALSE(future.future().done());
        switch (test.settle) {
            case Settle::Succeed:
                EXPECT_TRUE(run.flag(IntrinsicId::COMPLETION_SUCCEED, {source, Value::ofInteger(5)}));
                // The future passes on that the task completed but not its value: the source was
                // given 5 and the result here is empty.
                EXPECT_TRUE(future.future().result().isEmpty());
                break;
            case Settle::Fail:
                EXPECT_TRUE(run.flag(IntrinsicId::COMPLETION_FAIL,
                                     {source, program().values().hostExceptionValue(
                                                  std::make_exception_ptr(base::StateError(std::string("x"))),
                                                  run.state())}));
                break;
            case Settle::CancelTheFuture:
                EXPECT_TRUE(future.cancel());
                // The cancel went through the task to its source, so there is nothing left for
                // this call to settle.
                EXPECT_FALSE(run.flag(IntrinsicId::COMPLETION_SUCCEED, {source, Value::ofInteger(5)}));
                break;
        }
        // No waiting or lending of the lock comes before these checks, so the future must have
        // followed by the time the settling call returned.
        EXPECT_EQ(future.future().outcome(), test.future);
        EXPECT_EQ(run.flag(IntrinsicId::JAR_TASK_COMPLETED, {task}), test.sourceTaskDone);
        // Once settled, cancelling answers whether it was cancelled.
        EXPECT_EQ(future.cancel(), test.future == tasks::Outcome::Cancelled);
    }
}

}  // namespace
}  // namespace vesk::truffle::testing
