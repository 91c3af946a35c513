#pragma once

#include <memory>

#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/program_parts.hpp"

namespace vesk::runtime {

// The runnable program of the built-in data: its entry point (`main` of the
// application package), the optional log start-up (`startApplicationLogs` of
// "std.logging"), the annotation runtime, the guest value factory, the program
// tables and the bridge targets.
class ExecutableProgram {
public:
    // Fails with a missing-value error naming the first absent component
    // ("entryPoint", "annotations", "values", "program", "bridgeTargets").
    ExecutableProgram(std::shared_ptr<const execution::CallTarget> entryPoint,
                      std::shared_ptr<const execution::CallTarget> logStartup,
                      std::shared_ptr<const execution::AnnotationRuntime> annotations,
                      std::shared_ptr<const execution::GuestValueFactory> values,
                      std::shared_ptr<const execution::RuntimeProgram> program,
                      std::shared_ptr<const execution::BridgeTargets> bridgeTargets);

    [[nodiscard]] const std::shared_ptr<const execution::CallTarget>& entryPoint() const noexcept {
        return entryPoint_;
    }
    // Null when the program has no log start-up.
    [[nodiscard]] const std::shared_ptr<const execution::CallTarget>& logStartup() const noexcept {
        return logStartup_;
    }
    [[nodiscard]] const std::shared_ptr<const execution::AnnotationRuntime>& annotations() const noexcept {
        return annotations_;
    }
    [[nodiscard]] const std::shared_ptr<const execution::GuestValueFactory>& values() const noexcept { return values_; }
    [[nodiscard]] const std::shared_ptr<const execution::RuntimeProgram>& program() const noexcept { return program_; }
    [[nodiscard]] const std::shared_ptr<const execution::BridgeTargets>& bridgeTargets() const noexcept {
        return bridgeTargets_;
    }

    // Runs one program: creates the run's state (taking the run's lock),
    // registers the run with the bridge, and with the library logs routed to
    // the run calls the log start-up and then `main`, each with [state]. Then,
    // whatever happened, closes the log session, the state and the bridge
    // registration, in this order. A failure while closing never replaces the
    // run's own failure: it is added to it as suppressed.
    void execute(const std::shared_ptr<const execution::ExecutionContext>& context) const;

    // The run's state, as `execute` creates it.
    [[nodiscard]] std::shared_ptr<execution::ExecutionState> execution(
        const std::shared_ptr<const execution::ExecutionContext>& context) const;

private:
    std::shared_ptr<const execution::CallTarget> entryPoint_;
    std::shared_ptr<const execution::CallTarget> logStartup_;
    std::shared_ptr<const execution::AnnotationRuntime> annotations_;
    std::shared_ptr<const execution::GuestValueFactory> values_;
    std::shared_ptr<const execution::RuntimeProgram> program_;
    std::shared_ptr<const execution::BridgeTargets> bridgeTargets_;
};

// The prepared program: the translation of guest failures over its source map
// (`locations`) and the runnable program.
class PreparedTruffleProgram {
public:
    PreparedTruffleProgram(std::shared_ptr<const execution::GuestFailureTranslator> locations,
                           std::shared_ptr<const ExecutableProgram> executable);

    [[nodiscard]] const std::shared_ptr<const execution::GuestFailureTranslator>& locations() const noexcept {
        return locations_;
    }
    [[nodiscard]] const std::shared_ptr<const ExecutableProgram>& executable() const noexcept { return executable_; }

    // Runs the program and flushes the context's output writer; a guest
    // failure leaves as its VeskExecutionException, others unchanged.
    void execute(const std::shared_ptr<const execution::ExecutionContext>& context) const;

private:
    std::shared_ptr<const execution::GuestFailureTranslator> locations_;
    std::shared_ptr<const ExecutableProgram> executable_;
};

}  // namespace vesk::runtime
