/*
 * Runs a guest entry point inside state made for that one run, and tears the run down again
 * whether it succeeds or fails. PreparedTruffleProgram::execute is the outer layer: it calls
 * ExecutableProgram::execute, then turns a guest failure into its located form and flushes the
 * output. The objects hold only shared const parts, so what changes during a run lives in the
 * context, the execution state and the bridge registration.
 */
#include "runtime/executable_program.hpp"

#include "base/failure.hpp"
#include "execution/suppression.hpp"
#include "execution/vesk_execution_exception.hpp"
#include "logging/dependency_logs.hpp"
#include "logging/run_log_sink.hpp"

namespace vesk::runtime {

using execution::ExecutionContext;
using execution::ExecutionState;

ExecutableProgram::ExecutableProgram(std::shared_ptr<const execution::CallTarget> entryPoint,
                                     std::shared_ptr<const execution::CallTarget> logStartup,
                                     std::shared_ptr<const execution::AnnotationRuntime> annotations,
                                     std::shared_ptr<const execution::GuestValueFactory> values,
                                     std::shared_ptr<const execution::RuntimeProgram> program,
                                     std::shared_ptr<const execution::BridgeTargets> bridgeTargets)
    : entryPoint_(base::requirePresent(std::move(entryPoint), "entryPoint")),
      logStartup_(std::move(logStartup)),
      annotations_(base::requirePresent(std::move(annotations), "annotations")),
      values_(base::requirePresent(std::move(values), "values")),
      program_(base::requirePresent(std::move(program), "program")),
      bridgeTargets_(base::requirePresent(std::move(bridgeTargets), "bridgeTargets")) {}

std::shared_ptr<ExecutionState> ExecutableProgram::execution(
    const std::shared_ptr<const ExecutionContext>& context) const {
    return ExecutionState::create(context, *annotations_, values_);
}

void ExecutableProgram::execute(const std::shared_ptr<const ExecutionContext>& context) const {
    // Created before the try block: if this throws there is no state to close, and the failure
    // goes straight to the caller.
    const std::shared_ptr<ExecutionState> state = execution(context);
    // Declared outside the try block so that the closing steps can see it; it stays null when
    // registerRun throws.
    std::unique_ptr<execution::BridgeRegistration> registration;
    std::exception_ptr failure;
    try {
        registration = context->jarBindingRuntime()->registerRun(*program_, *bridgeTargets_, *values_, *state);
        logging::RunLogSink sink(state);
        logging::DependencyLogs::within(sink, [&] {
            if (logStartup_) {
                logStartup_->callWithState(*state);
            }
            entryPoint_->callWithState(*state);
        });
    } catch (...) {
        failure = std::current_exception();
    }

    // Starts from the run's failure, which is null after a successful run. Each closing step has
    // its own run call, so one that throws does not keep the later ones from running.
    execution::FailureCollector closing(failure);
    closing.run([&] {
        if (const auto close = state->logs().closeFunction()) {
            close();
        }
    });
    // The state is told the first failure so far, which can come from closing the logs when the
    // run itself succeeded.
    closing.run([&] { state->close(closing.first()); });
    closing.run([&] {
        if (registration) {
            registration->close();
        }
    });
    closing.rethrow();
}

PreparedTruffleProgram::PreparedTruffleProgram(std::shared_ptr<const execution::GuestFailureTranslator> locations,
                                               std::shared_ptr<const ExecutableProgram> executable)
    : locations_(base::requirePresent(std::move(locations), "locations")),
      executable_(base::requirePresent(std::move(executable), "executable")) {}

void PreparedTruffleProgram::execute(const std::shared_ptr<const ExecutionContext>& context) const {
    try {
        executable_->execute(context);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        std::optional<execution::VeskExecutionException> translated = locations_->translate(failure);
        // Flushed before the failure leaves, so that what the guest printed comes out ahead of any
        // report a caller writes.
        context->output()->flush();
        if (translated) {
            throw std::move(*translated);
        }
        // Rethrows the exception still being handled, so its original type reaches the caller.
        throw;
    }
    context->output()->flush();
}

}  // namespace vesk::runtime
