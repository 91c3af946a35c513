// Host-backed tasks: cancellation before and while running, interruption and
// termination, unwrapping of failures, finishing once, reporting once, and
// what is left after the run closes.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bridge/binding_failures.hpp"
#include "bridge/binding_task.hpp"
#include "jvm/boxes.hpp"
#include "jvm/thread.hpp"
#include "run_fixture.hpp"

namespace vesk::bridge {
namespace {

using testhost::eventually;

// Runs continuations at once on the calling thread.
class DirectExecutor final : public TaskExecutor {
public:
    // Nothing is queued: when execute returns, the action has already run, so a test can check the
    // effect of a settlement on the next line without waiting.
    void execute(HostAction action) override { action(); }
};

// Keeps the host value as it is inside a Scalar, so a test can read the body's own result back
// through value().
FutureBindingTask::Mapper scalar() {
    return [](const jvm::Ref& value) { return std::make_shared<const JarBindingResult::Scalar>(value); };
}

// The message of the failure `action` fails with, and of its carried failure.
struct AwaitFailure {
    // Besides a real message this can hold the markers "raised itself" and "no failure", which
    // tell the other two outcomes of await apart.
    std::string message;
    // For "raised itself" this is the message of the raised failure, as nothing carries it; for
    // "no failure" it is empty.
    std::string cause;
};

// An exception_ptr can only be looked into by rethrowing it. The pointer must not be null, and a
// failure that is not a std::exception leaves this function uncaught.
std::string messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        return base::messageOf(caught);
    }
}

// Handlers are tried in order, so the specific one has to stand before the one for std::exception.
// With a held start, run the computation or cancel the task first; otherwise the await has nothing
// to wait for on this thread.
AwaitFailure awaitFailure(FutureBindingTask& task) {
    try {
        static_cast<void>(task.await());
    } catch (const JarBindingInvocationException& failure) {
        return {failure.message().value_or(""), messageOf(failure.failure())};
    } catch (const std::exception& failure) {
        return {"raised itself", base::messageOf(failure)};
    }
    return {"no failure", ""};
}

// A starter that keeps the computation instead of running it.
struct HeldStart {
    // Filled when the task calls its starter. The tests run it right after create, so create must
    // have called the starter by the time it returns.
    HostAction computation;
    // The starter captures this object by address, so the HeldStart must stay in place until the
    // task has been started. The failure handler is ignored because storing the action starts
    // nothing that could fail.
    [[nodiscard]] FutureBindingTask::Starter starter() {
        return [this](HostAction run, const FutureBindingTask::FailureHandler&) { computation = std::move(run); };
    }
};

}  // namespace

TEST(BindingTasks, ACancelledTaskThatNeverStartedNeverRunsItsBody) {
    HeldStart start;
    std::atomic<int> runs{0};
    const auto task = FutureBindingTask::create(
        start.starter(), [&]() -> jvm::Ref { return jvm::integerOf(++runs); }, scalar(),
        std::make_shared<DirectExecutor>());
    EXPECT_FALSE(task->completed());
    EXPECT_TRUE(task->cancel(false));
    EXPECT_FALSE(task->cancel(false));  // done already
    EXPECT_TRUE(task->completed());
    // No body ever began, so there is nothing left to wait for and the termination is done along
    // with the cancellation.
    EXPECT_TRUE(task->ownedTermination()->done());
    EXPECT_EQ(awaitFailure(*task).message, "Java task was cancelled");
    // The held action is still callable after the cancellation and must notice it by itself; if it
    // ran the body, runs would be 1.
    start.computation();  // a late start runs nothing
    EXPECT_EQ(runs, 0);
}

// Completion and termination are two separate ends here: the first follows the cancel call, the
// second waits for the body to leave its thread.
TEST(BindingTasks, ACancelledRunningTaskEndsAtOnceAndTerminatesWhenItsBodyReturns) {
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::atomic<bool> sawInterrupt{false};
    const auto task = FutureBindingTask::create(
        FutureBindingTask::onNewThread(),
        [&]() -> jvm::Ref {
            started = true;
            // Taken inside the body, so it belongs to the thread that runs the body and not to the
            // one that cancels.
            const auto self = execution::ThreadInterrupt::current();
            while (!release) {
                // Once true the flag stays true, whatever later polls return. The loop does not
                // leave on an interrupt, which keeps the body running until the test releases it.
                sawInterrupt = sawInterrupt || self->isInterrupted();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return jvm::integerOf(1);
        },
        scalar(), std::make_shared<DirectExecutor>());
    // Without this wait the cancel could come before the body starts, and the termination would
    // then be done at once, as in the test above.
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    EXPECT_TRUE(task->cancel(true));
    EXPECT_TRUE(task->completed());
    EXPECT_EQ(awaitFailure(*task).message, "Java task was cancelled");
    EXPECT_TRUE(eventually([&] { return sawInterrupt.load(); }));
    // Not a race: release is still false, so the body cannot have returned.
    EXPECT_FALSE(task->ownedTermination()->done());  // the body still runs
    release = true;
    // Polled, because the body may sleep once more before it sees release and returns on its own
    // thread.
    EXPECT_TRUE(eventually([&] { return task->ownedTermination()->done(); }));
}

TEST(BindingTasks, FailuresSettleUnwrapped) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::string message;
        std::string cause;
    };
    // In the first case both wrappers are peeled off, so the cause is the StateError "inner". In
    // the second there is nothing inside to unwrap, so the wrapper itself is the cause. In the
    // third the carried failure reaches the awaiting caller without an invocation exception around
    // it.
    const std::vector<Case> cases{
        {"twice wrapped",
         [] {
             throw CompletionWrapper(std::nullopt, std::make_exception_ptr(ExecutionWrapper(
                                                       std::nullopt, std::make_exception_ptr(base::StateError("inner")))));
         },
         "Java task completed exceptionally", "inner"},
        {"a wrapper without cause stays", [] { throw CompletionWrapper(std::string("bare")); },
         "Java task completed exceptionally", "bare"},
        {"a carried Vesk failure is raised itself",
         [] { throw JarBindingCallbackException(std::make_exception_ptr(base::StateError("guest"))); },
         "raised itself", "guest"},
    };
    // A task settles once, so each case needs its own start and task.
    for (const Case& test : cases) {
        HeldStart start;
        const auto task = FutureBindingTask::create(
            start.starter(),
            [&]() -> jvm::Ref {
                // Each case throws here; the return after it only satisfies the body's signature.
                test.fail();
                return nullptr;
            },
            scalar(), std::make_shared<DirectExecutor>());
        // The body runs on this thread, yet its exception must end up in the task and not come out
        // of this call.
        start.computation();
        const AwaitFailure failure = awaitFailure(*task);
        EXPECT_EQ(failure.message, test.message) << test.what;
        EXPECT_EQ(failure.cause, test.cause) << test.what;
    }
}

TEST(BindingTasks, AHostStageHasNoOwnedTerminationAndItsCancellationIsNoFailure) {
    const auto stage = std::make_shared<Completion<jvm::Ref>>();
    const auto task = FutureBindingTask::fromCompletion(stage, scalar(), std::make_shared<DirectExecutor>());
    // The task runs no body of its own for a given stage, so callers have to expect null here.
    EXPECT_EQ(task->ownedTermination(), nullptr);
    const auto first = task->completion();
    EXPECT_EQ(task->completion(), first);  // subscribed once
    // Cancels the stage, not the task. The direct executor carries this on to the completion
    // within the call, so its state can be checked next.
    stage->cancel();
    EXPECT_EQ(first->state(), Completion<ResultPtr>::State::CANCELLED);
    EXPECT_EQ(awaitFailure(*task).message, "Java task was cancelled");
}

TEST(BindingTasks, AContinuationStartsAfterItsPrerequisite) {
    HeldStart start;
    const auto first = FutureBindingTask::create(
        start.starter(), []() -> jvm::Ref { return jvm::integerOf(1); }, scalar(), std::make_shared<DirectExecutor>());
    // The second task has no held start: its starter is the settling of the first, and it shares
    // the first one's executor.
    const auto second = FutureBindingTask::create(FutureBindingTask::after(first->completion(), first->continuationExecutor()),
                                                  []() -> jvm::Ref { return jvm::integerOf(2); }, scalar(),
                                                  first->continuationExecutor());
    EXPECT_FALSE(second->completed());
    start.computation();
    EXPECT_EQ(second->await()->as<JarBindingResult::Scalar>().value()->toString(), "2");
}

// ---- registrations, over a run of the test host

namespace {

// With dispatching on, actions go through dispatch and run on the calling thread; with it off, the
// executor runs them on a thread of its own.
class CountingCallbacks final : public TaskCallbacks {
public:
    explicit CountingCallbacks(bool dispatching) : dispatching_(dispatching) {}
    [[nodiscard]] bool dispatches() const override { return dispatching_; }
    void dispatch(execution::ExecutionState&, HostAction action) override { action(); }
    void registered(execution::ExecutionState&) override { ++registrations; }
    void unregistered(execution::ExecutionState&) override { ++unregistrations; }
    [[nodiscard]] bool reports() const override { return true; }
    // Counted before raise is called, so reportsMade and raised differ when raise throws nothing.
    // A failure of another type passes on to the caller.
    void report(execution::ExecutionState&, HostAction raise) override {
        ++reportsMade;
        try {
            raise();
        } catch (const JarBindingInvocationException&) {
            ++raised;
        }
    }
    std::atomic<int> registrations{0};
    std::atomic<int> unregistrations{0};
    std::atomic<int> reportsMade{0};
    std::atomic<int> raised{0};

private:
    bool dispatching_;
};

// Members are initialised in the order declared, and that order matters: the executor needs the
// callbacks, the task needs start and the executor, and the registration needs both task and
// executor.
struct RegisteredTask {
    std::shared_ptr<CountingCallbacks> callbacks;
    std::shared_ptr<TaskCallbackExecutor> executor;
    HeldStart start;
    std::shared_ptr<FutureBindingTask> task;
    std::shared_ptr<TaskRegistration> registration;
    std::atomic<int> released{0};

    RegisteredTask(testhost::TestRun& run, std::function<jvm::Ref()> body, bool dispatching = true)
        : callbacks(std::make_shared<CountingCallbacks>(dispatching)),
          executor(std::make_shared<TaskCallbackExecutor>(run.runtime->runLink(*run.state), callbacks)),
          task(FutureBindingTask::create(start.starter(), std::move(body), scalar(), executor)),
          registration(std::make_shared<TaskRegistration>(task, executor->run())) {
        // Bound in the constructor body, when released already exists. The action captures this,
        // so the object must outlive the registration's finish.
        registration->bind([this] { ++released; });
    }
};

}  // namespace

TEST(TaskRegistrations, FinishRunsOnceFromManyThreads) {
    testhost::TestRun run;
    RegisteredTask registered(run, []() -> jvm::Ref { return jvm::integerOf(1); });
    EXPECT_EQ(registered.callbacks->registrations, 1);
    // The threads are joined inside the host call, while the run's lock is lent out; joining with
    // the lock held could block finishers that need it.
    run.state->callbacks().hostCall([&] {
        std::vector<std::thread> finishers;
        for (int i = 0; i < 8; ++i) {
            finishers.emplace_back([&] { registered.registration->finish(); });
        }
        for (std::thread& finisher : finishers) {
            finisher.join();
        }
    });
    EXPECT_EQ(registered.released, 1);
    EXPECT_EQ(registered.callbacks->unregistrations, 1);
    EXPECT_TRUE(registered.task->completed());  // finishing closed the task
}

TEST(TaskRegistrations, AnUnobservedFailureIsReportedOnceAndAnAwaitedOneNever) {
    testhost::TestRun run;
    const auto failing = []() -> jvm::Ref { throw base::StateError(std::string("lost")); };
    RegisteredTask unobserved(run, failing);
    // Nobody awaits this task, so settling it on this thread makes the report before the call
    // returns.
    unobserved.start.computation();
    EXPECT_EQ(unobserved.callbacks->reportsMade, 1);
    EXPECT_EQ(unobserved.callbacks->raised, 1);  // the raise action rethrows the task's failure
    EXPECT_EQ(unobserved.released, 1);

    RegisteredTask awaited(run, failing);
    // The delay lets the main thread get into await first; a failure that settles with no one
    // waiting is reported, as the first half shows.
    std::thread settle([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        awaited.start.computation();
    });
    // As the task intrinsic waits: with the run's lock lent out, so the
    // settling thread can finish the registration.
    run.state->callbacks().hostCall([&] {
        try {
            static_cast<void>(awaited.registration->await());
            ADD_FAILURE() << "no failure";
        } catch (const JarBindingInvocationException& failure) {
            EXPECT_EQ(failure.message().value_or(""), "Java task completed exceptionally");
        }
        // Joined while the lock is still lent, and before the count is read, so no report can
        // arrive after the check.
        settle.join();
    });
    EXPECT_EQ(awaited.callbacks->reportsMade, 0);
}

TEST(TaskRegistrations, AfterTheRunClosesNoVeskCodeRuns) {
    testhost::TestRun run;
    RegisteredTask dispatched(run, []() -> jvm::Ref { return jvm::integerOf(1); });
    RegisteredTask threaded(run, []() -> jvm::Ref { return jvm::integerOf(1); }, false);
    // Both registrations are made before the end, and neither body has been started.
    run.end();
    try {
        dispatched.executor->execute([] {});
        ADD_FAILURE() << "no failure";
    } catch (const RejectedExecutionError& failure) {
        EXPECT_EQ(failure.message().value_or(""), "Vesk execution is closed");
    }
    // Lives on the test's stack and is written by another thread, which is why the test waits for
    // it before going on.
    std::atomic<bool> ran{false};
    threaded.executor->execute([&] { ran = true; });  // still a "vesk-task" thread
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
    // Finishing still releases the registration and completes the task, but skips the unregistered
    // callback, since the run is closed.
    dispatched.registration->finish();
    EXPECT_EQ(dispatched.released, 1);
    EXPECT_EQ(dispatched.callbacks->unregistrations, 0);
    EXPECT_TRUE(dispatched.task->completed());
}

}  // namespace vesk::bridge
