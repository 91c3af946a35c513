/*
 * Takes one piece of work from waiting through running to finished, while its future may settle
 * earlier through a cancellation. The callback hooked to the future and the run step compete for
 * the atomic phase: whichever moves it out of Waiting decides whether the work ever runs. Once it
 * runs, a mutex guards the runner, through which a cancellation interrupts the working thread. The
 * termination settles last.
 */
#include "truffle/tasks/host_task.hpp"

#include <utility>

namespace vesk::truffle::tasks {

// `phase_` tests the member `work_`, which is already set because it is declared earlier; a task
// without work starts Finished, so `run` returns at once.
HostTask::HostTask(HostFuturePtr future, HostFuturePtr termination, Work work, Gate gate,
                   std::shared_ptr<ContinuationExecutor> executor) noexcept
    : future_(std::move(future)),
      termination_(std::move(termination)),
      work_(std::move(work)),
      gate_(std::move(gate)),
      executor_(std::move(executor)),
      phase_(work_ ? Phase::Waiting : Phase::Finished) {}

std::shared_ptr<HostTask> HostTask::create(Work work, Gate gate, std::shared_ptr<ContinuationExecutor> executor,
                                           const Starter& starter) {
    const std::shared_ptr<HostTask> task(new HostTask(std::make_shared<HostFuture>(), std::make_shared<HostFuture>(),
                                                      base::requirePresent(std::move(work), "work"),
                                                      base::requirePresent(std::move(gate), "gate"),
                                                      base::requirePresent(std::move(executor), "continuationExecutor")));
    // Held weakly, since the task owns the future and a strong capture would close a cycle.
    task->future_->whenDone([weak = std::weak_ptr<HostTask>(task)] {
        if (const auto self = weak.lock()) {
            self->settled();
        }
    });
    try {
        starter(task);
    } catch (...) {
        // If the work has not started, this triggers `settled`, which finishes the phase, so a
        // later `run` does nothing.
        task->future_->fail(std::current_exception());
    }
    return task;
}

std::shared_ptr<HostTask> HostTask::fromCompletion(HostFuturePtr future,
                                                   std::shared_ptr<ContinuationExecutor> executor) {
    return std::shared_ptr<HostTask>(new HostTask(base::requirePresent(std::move(future), "future"), nullptr, {}, {},
                                                  base::requirePresent(std::move(executor), "continuationExecutor")));
}

void HostTask::settled() {
    Phase waiting = Phase::Waiting;
    if (phase_.compare_exchange_strong(waiting, Phase::Finished, std::memory_order_acq_rel)) {
        termination_->succeed({});
        return;
    }
    if (future_->outcome() != Outcome::Cancelled) {
        return;
    }
    // A null runner means that `step` has not published it yet and will call here itself, or that
    // the work has already been left.
    const std::lock_guard guard(runnerMutex_);
    if (runner_ != nullptr) {
        interrupted_ = true;
        runner_->interrupt();
    }
}

void HostTask::run() {
    if (phase() != Phase::Waiting) {
        return;
    }
    try {
        gate_([this] { step(); });
    } catch (...) {
        future_->fail(std::current_exception());
    }
}

void HostTask::step() {
    Phase waiting = Phase::Waiting;
    if (!phase_.compare_exchange_strong(waiting, Phase::Running, std::memory_order_acq_rel)) {
        return;
    }
    const auto interrupt = execution::ThreadInterrupt::current();
    {
        const std::lock_guard guard(runnerMutex_);
        runner_ = interrupt;
    }
    // A cancellation between the phase change and now found no runner to interrupt.
    if (future_->outcome() == Outcome::Cancelled) {
        settled();
    }
    try {
        // The local dies with this block, releasing the work's captures before the termination
        // settles.
        const Work work = std::move(work_);
        work_ = nullptr;
        future_->succeed(work());
    } catch (...) {
        future_->fail(std::current_exception());
    }
    {
        // Under the mutex a cancellation either set `interrupted_` before this or finds no runner,
        // so no interrupt arrives after the clear.
        const std::lock_guard guard(runnerMutex_);
        runner_ = nullptr;
        // The thread may serve other work (a dispatcher's); the interrupt was this task's.
        if (interrupted_) {
            interrupt->clear();
        }
    }
    phase_.store(Phase::Finished, std::memory_order_release);
    termination_->succeed({});
}

}  // namespace vesk::truffle::tasks
