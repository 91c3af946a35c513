/*
 * Creates a run's state, shuts it down in a fixed order and lets host code wait while guest
 * callbacks run. The scheduler frames the whole life of a run: it is built before the other
 * members, lends out the run's lock during a wait and is closed before the resources.
 */
#include "execution/execution_state.hpp"

#include <chrono>

#include "base/failure.hpp"
#include "execution/suppression.hpp"
#include "execution/thread_interrupt.hpp"

namespace vesk::execution {

std::shared_ptr<ExecutionState> ExecutionState::create(std::shared_ptr<const ExecutionContext> context,
                                                       const AnnotationRuntime& annotations,
                                                       std::shared_ptr<const GuestValueFactory> values) {
    // Both pointers are checked before the constructor is entered, so a rejected call never builds
    // the scheduler and never takes the run's lock.
    return std::shared_ptr<ExecutionState>(new ExecutionState(base::requirePresent(std::move(context), "context"),
                                                              annotations,
                                                              base::requirePresent(std::move(values), "values")));
}

ExecutionState::ExecutionState(std::shared_ptr<const ExecutionContext> context, const AnnotationRuntime& annotations,
                               std::shared_ptr<const GuestValueFactory> values)
    : context_(std::move(context)),
      annotationExecution_(annotations.newExecution()),
      values_(std::move(values)),
      resources_(ResourceScope::create()) {}

void ExecutionState::close(const std::exception_ptr& primary) {
    // The scheduler first: no Vesk code (an owner's release, an executor's
    // dispatch) may run while the resources close after the entry returned.
    callbacks_.close();
    try {
        resources_->close();
    } catch (const ResourceCloseException&) {
        // A close failure that could not be attached to the primary one is rethrown here, so it is
        // not lost. Exceptions of other types pass straight through this handler.
        if (!addSuppressed(primary, std::current_exception())) {
            throw;
        }
    }
}

void ExecutionState::runCallbacksUntil(const std::function<bool()>& condition, const WaitControl* control) {
    constexpr auto poll = std::chrono::milliseconds(10);
    callbacks_.hostCall([&] {
        const auto interrupt = ThreadInterrupt::current();
        // The condition is tested before the checkpoint, so a wait whose condition already holds
        // returns normally even if its control would report cancellation or a timeout.
        while (!condition()) {
            if (control != nullptr) {
                control->checkpoint();
            }
            try {
                interrupt->sleepFor(poll);
            } catch (const InterruptedError&) {
                // Catching the interrupt must not hide it from callers, so the flag is set again
                // before either exit. The condition gets one last test because it may have come
                // true during the sleep.
                interrupt->interrupt();
                if (condition()) {
                    return;
                }
                throw base::StateError(std::string("Vesk callback wait was interrupted"), std::current_exception());
            }
        }
    });
}

}  // namespace vesk::execution
