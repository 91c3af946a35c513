#pragma once

// One run over the test host: its state (the test thread owns the run and
// holds its lock) and its registration with the runtime's bridge.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/test_program_parts.hpp"
#include "test_host.hpp"

namespace vesk::bridge::testhost {

class TestRun {
    // First: the state refers to them.
    testing::NoAnnotations annotations_;
    testing::NoTables tables_;
    testing::NoBridgeTargets targets_;
    testing::NoValues values_;

public:
    explicit TestRun(std::shared_ptr<const JavaApplicationLinkage> application = JavaApplicationLinkage::empty())
        : host(std::make_shared<HostState>()),
          runtime(openRuntime(host, std::move(application))),
          state(execution::ExecutionState::create(execution::ExecutionContext::create({.jarBindingRuntime = runtime}),
                                                  annotations_, std::make_shared<testing::NoValues>())),
          registration(runtime->registerRun(tables_, targets_, values_, *state)) {}
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;
    ~TestRun() { end(); }

    // Closes the state, then the registration, as a run ends.
    void end() {
        if (registration != nullptr) {
            state->close(nullptr);
            registration->close();
            registration = nullptr;
        }
    }

    [[nodiscard]] ResultPtr call(const std::string& name, const std::string& descriptor,
                                 const std::vector<jvm::Ref>& arguments = {});

    std::shared_ptr<HostState> host;
    std::shared_ptr<JvmJarBindingRuntime> runtime;
    std::shared_ptr<execution::ExecutionState> state;
    std::unique_ptr<execution::BridgeRegistration> registration;
};

// Waits (bounded) until `condition` holds; false when it never did.
[[nodiscard]] inline bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace vesk::bridge::testhost
