/*
 * Builds runnable programs from plain C++ functions, so that runs and their shutdown can be tested
 * without compiling Vesk code. programOf wraps the functions as call targets in an
 * ExecutableProgram, and preparedOf joins such a program with a translator that understands
 * GuestFailure. For the host side, RecordingLinkage hands out a binding runtime, and
 * RecordingRuntime writes its steps to a shared EventLog, so a test can compare their order.
 */
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "execution/host_services.hpp"
#include "execution/program_parts.hpp"
#include "execution/test_program_parts.hpp"
#include "execution/vesk_execution_exception.hpp"
#include "runtime/executable_program.hpp"
#include "runtime/native_application_program.hpp"

namespace vesk::testing {

// A guest failure as the interpreter would raise it, for tests.
class GuestFailure : public base::Failure {
public:
    GuestFailure(std::string message, std::string uri, std::int32_t line, std::int32_t column)
        : Failure(std::move(message)), uri_(std::move(uri)), line_(line), column_(column) {}
    // The position is public because TestTranslator reads it directly when it builds the execution
    // exception.
    std::string uri_;
    std::int32_t line_;
    std::int32_t column_;
};

// Translates GuestFailure as the interpreter's source map would.
class TestTranslator final : public execution::GuestFailureTranslator {
public:
    // An exception_ptr can be examined by type only by rethrowing it, so `failure` must not be
    // null. A GuestFailure becomes an UNCAUGHT_EXCEPTION with its message and position; everything
    // else is caught too and gives nullopt, so the rethrown exception does not escape.
    std::optional<execution::VeskExecutionException> translate(const std::exception_ptr& failure) const override {
        try {
            std::rethrow_exception(failure);
        } catch (const GuestFailure& guest) {
            return execution::VeskExecutionException(execution::RuntimeErrorCode::UNCAUGHT_EXCEPTION, guest.message(),
                                                     guest.uri_, guest.line_, guest.column_, {}, failure);
        } catch (...) {
            return std::nullopt;
        }
    }
};

// A C++ call target standing in for a guest function.
class FunctionTarget final : public execution::CallTarget {
public:
    explicit FunctionTarget(std::function<void(execution::ExecutionState&)> body) : body_(std::move(body)) {}
    // The function must not be empty, or the call throws std::bad_function_call. State captured by
    // the function is kept from one call to the next, although this method is const.
    void callWithState(execution::ExecutionState& state) const override { body_(state); }

private:
    std::function<void(execution::ExecutionState&)> body_;
};

// An ordered record of what happened, shared by the test doubles.
class EventLog {
public:
    void add(std::string event) {
        const std::lock_guard guard(mutex_);
        events_.push_back(std::move(event));
    }
    // Returns a copy made under the lock, so the caller can go through it while other threads keep
    // adding events.
    [[nodiscard]] std::vector<std::string> events() const {
        const std::lock_guard guard(mutex_);
        return events_;
    }

private:
    // Mutable so that the const events() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// A host binding runtime that registers runs and records its life.
class RecordingRuntime final : public execution::JarBindingRuntime {
public:
    explicit RecordingRuntime(std::shared_ptr<EventLog> log, bool closeFails = false)
        : log_(std::move(log)), closeFails_(closeFails) {}

    // Only the state is used. The returned registration shares the log, so its removal is recorded
    // in sequence with the runtime's own events.
    std::unique_ptr<execution::BridgeRegistration> registerRun(const execution::RuntimeProgram&,
                                                               const execution::BridgeTargets&,
                                                               const execution::GuestValueFactory&,
                                                               execution::ExecutionState& state) override {
        log_->add("bridge registered");
        class Registration final : public execution::BridgeRegistration {
        public:
            Registration(std::shared_ptr<EventLog> log, execution::ExecutionState& state)
                : log_(std::move(log)), state_(state) {}
            void close() override {
                // The text depends on whether the run's callbacks are already closed at this
                // moment, which makes the shutdown order visible in the log: "bridge removed
                // early" means that the bridge went first.
                log_->add(state_.callbacks().closed() ? "bridge removed after scheduler closed"
                                                      : "bridge removed early");
            }

        private:
            std::shared_ptr<EventLog> log_;
            // Held by reference, so the state must still exist when close is called.
            execution::ExecutionState& state_;
        };
        return std::make_unique<Registration>(log_, state);
    }

    void close() override {
        log_->add("runtime closed");
        // The event is added before the throw, so a close that fails is still on record.
        if (closeFails_) {
            throw base::StateError(std::string("runtime close failed"));
        }
    }

private:
    std::shared_ptr<EventLog> log_;
    bool closeFails_;
};

// Returns the same runtime on each call, so the test can keep its own pointer to it and inspect it
// after the run.
class RecordingLinkage final : public runtime::HostBindingLinkage {
public:
    explicit RecordingLinkage(std::shared_ptr<execution::JarBindingRuntime> runtime) : runtime_(std::move(runtime)) {}
    std::shared_ptr<execution::JarBindingRuntime> closedWorld() const override { return runtime_; }
    std::string toString() const override { return "RecordingLinkage"; }

private:
    std::shared_ptr<execution::JarBindingRuntime> runtime_;
};

// Without `logStartup` the program gets a null target. Wrapping the empty function instead would
// give a target that looks present and throws when called.
inline std::shared_ptr<const runtime::ExecutableProgram> programOf(
    std::function<void(execution::ExecutionState&)> main,
    std::function<void(execution::ExecutionState&)> logStartup = nullptr) {
    return std::make_shared<const runtime::ExecutableProgram>(
        std::make_shared<FunctionTarget>(std::move(main)),
        logStartup ? std::make_shared<FunctionTarget>(std::move(logStartup)) : nullptr,
        std::make_shared<NoAnnotations>(), std::make_shared<NoValues>(), std::make_shared<NoTables>(),
        std::make_shared<NoBridgeTargets>());
}

// The program has no log start-up, and a GuestFailure thrown by `main` can be translated with its
// position.
inline std::shared_ptr<const runtime::PreparedTruffleProgram> preparedOf(
    std::function<void(execution::ExecutionState&)> main) {
    return std::make_shared<const runtime::PreparedTruffleProgram>(std::make_shared<TestTranslator>(),
                                                                   programOf(std::move(main)));
}

}  // namespace vesk::testing
