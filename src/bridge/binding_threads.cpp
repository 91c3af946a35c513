#include "bridge/binding_threads.hpp"

#include <chrono>
#include <condition_variable>
#include <utility>
#include <vector>

#include "bridge/host_call_intrinsics.hpp"
#include "jvm/thread.hpp"

namespace vesk::bridge {

void BindingCall::interrupt() {
    const std::lock_guard hold(mutex_);
    if (running_) {
        thread_->interrupt();
    }
}

void BindingCall::finish() {
    const std::lock_guard hold(mutex_);
    running_ = false;
    thread_->clear();
}

namespace {

// How long a thread waits idle for its next call before it ends.
constexpr auto idleLimit = std::chrono::seconds(10);

}  // namespace

// What the threads share with their owner, kept by each thread as long as it runs.
struct BindingThreads::Pool {
    // One thread: the call handed to it, while it waits idle for one.
    struct Worker {
        std::condition_variable wake;
        std::shared_ptr<execution::ThreadInterrupt> interrupt;
        std::function<void()> body;
        std::shared_ptr<BindingCall> call;
    };

    // The thread's loop: its first call, then each one handed to it while idle.
    void serve(const std::shared_ptr<Worker>& worker) {
        std::unique_lock hold(mutex);
        while (worker->body) {
            std::function<void()> body = std::exchange(worker->body, {});
            const std::shared_ptr<BindingCall> call = std::move(worker->call);
            hold.unlock();
            body();
            body = {};
            call->finish();
            hold.lock();
            if (closed) {
                return;
            }
            idle.push_back(worker);
            const bool handed = worker->wake.wait_for(hold, idleLimit, [&] { return worker->body || closed; });
            if (!handed || !worker->body) {
                std::erase(idle, worker);
                return;
            }
        }
    }

    std::mutex mutex;
    std::vector<std::shared_ptr<Worker>> idle;
    bool closed = false;
};

BindingThreads::BindingThreads() : pool_(std::make_shared<Pool>()) {}

BindingThreads::~BindingThreads() {
    const std::lock_guard hold(pool_->mutex);
    pool_->closed = true;
    for (const auto& worker : pool_->idle) {
        worker->wake.notify_one();
    }
}

std::shared_ptr<BindingCall> BindingThreads::run(std::function<void()> body) {
    const std::lock_guard hold(pool_->mutex);
    std::shared_ptr<Pool::Worker> worker;
    if (pool_->idle.empty()) {
        worker = std::make_shared<Pool::Worker>();
        // The thread names its flag before it serves, and serves once this
        // lets go of the pool: its first call is handed to it by then.
        worker->interrupt = jvm::HostThread::startDetached(bindingThreadName,
                                                           [pool = pool_, worker] { pool->serve(worker); });
    } else {
        worker = std::move(pool_->idle.back());
        pool_->idle.pop_back();
    }
    worker->body = std::move(body);
    worker->call = std::make_shared<BindingCall>(worker->interrupt);
    worker->wake.notify_one();
    return worker->call;
}

}  // namespace vesk::bridge
