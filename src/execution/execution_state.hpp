#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "execution/application_log_session.hpp"
#include "execution/execution_context.hpp"
#include "execution/context_values.hpp"
#include "execution/guest_callback_scheduler.hpp"
#include "execution/program_parts.hpp"
#include "execution/resource_scope.hpp"
#include "execution/wait_control.hpp"

namespace vesk::execution {

// The state of one run, argument 0 of every call target. Creating it makes
// the calling thread the run's owner and takes the run's lock. Live-update
// bindings are never present in this system and have no component.
class ExecutionState {
public:
    // Fails with a missing-value error "values" when `values` is absent.
    [[nodiscard]] static std::shared_ptr<ExecutionState> create(std::shared_ptr<const ExecutionContext> context,
                                                                const AnnotationRuntime& annotations,
                                                                std::shared_ptr<const GuestValueFactory> values);

    ExecutionState(const ExecutionState&) = delete;
    ExecutionState& operator=(const ExecutionState&) = delete;

    [[nodiscard]] const ExecutionContext& context() const noexcept { return *context_; }
    [[nodiscard]] const std::shared_ptr<const ExecutionContext>& contextPointer() const noexcept { return context_; }
    [[nodiscard]] AnnotationExecution& annotationExecution() const noexcept { return *annotationExecution_; }
    // The same, shared by values that keep it (enum values).
    [[nodiscard]] const std::shared_ptr<AnnotationExecution>& annotationExecutionPointer() const noexcept {
        return annotationExecution_;
    }
    [[nodiscard]] const GuestValueFactory& values() const noexcept { return *values_; }
    [[nodiscard]] ResourceScope& resources() const noexcept { return *resources_; }
    [[nodiscard]] GuestCallbackScheduler& callbacks() noexcept { return callbacks_; }
    [[nodiscard]] const ExecutionContexts& contexts() const noexcept { return contexts_; }
    [[nodiscard]] ApplicationLogSession& logs() noexcept { return logs_; }

    // Closes the scheduler, then the resources, so that no Vesk code runs
    // while they close. A resource-close failure is added to `primary` as
    // suppressed when a primary failure is given (the run failed); otherwise
    // it is raised.
    void close(const std::exception_ptr& primary);

    // Waits, with the run's lock lent out, until `condition` holds, testing it
    // every 10 ms without the lock. The control's checkpoint is consulted
    // before each sleep, so its cancellation and timeout end the wait. An
    // interrupt of the waiting thread sets its flag again and ends the wait
    // with "Vesk callback wait was interrupted" unless the condition holds.
    void runCallbacksUntil(const std::function<bool()>& condition, const WaitControl* control);

private:
    ExecutionState(std::shared_ptr<const ExecutionContext> context, const AnnotationRuntime& annotations,
                   std::shared_ptr<const GuestValueFactory> values);

    GuestCallbackScheduler callbacks_;  // first: the lock is taken before anything else is made
    ExecutionContexts contexts_;
    std::shared_ptr<const ExecutionContext> context_;
    std::shared_ptr<AnnotationExecution> annotationExecution_;
    std::shared_ptr<const GuestValueFactory> values_;
    std::shared_ptr<ResourceScope> resources_;
    ApplicationLogSession logs_;
};

}  // namespace vesk::execution
