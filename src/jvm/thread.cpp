/*
 * Runs a function on a named thread, either owned and joined by an object or detached. In both
 * forms the new thread names itself, publishes its interrupt flag through a promise and then runs
 * the body, while the starter waits for that flag.
 */
#include "jvm/thread.hpp"

#include <future>

#include <pthread.h>

namespace vesk::jvm {
namespace {

thread_local std::string threadName;

void nameCurrentThread(const std::string& name) {
    threadName = name;
    // Fifteen bytes and the terminating null fill the 16 that Linux allows; a longer name would be
    // refused whole, not shortened.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace

HostThread::HostThread(std::string name, std::function<void()> body) : name_(std::move(name)) {
    std::promise<std::shared_ptr<execution::ThreadInterrupt>> started;
    auto flag = started.get_future();
    thread_ = std::thread([this, &started, body = std::move(body)] {
        nameCurrentThread(name_);
        started.set_value(execution::ThreadInterrupt::current());
        try {
            body();
        } catch (...) {
            // An exception leaving a thread function would end the process, so it is kept for
            // `failure()`.
            failure_ = std::current_exception();
        }
    });
    interrupt_ = flag.get();
}

HostThread::~HostThread() { join(); }

void HostThread::interrupt() { interrupt_->interrupt(); }

void HostThread::join() {
    // The destructor joins too, so a second call after an explicit `join` must do nothing.
    if (thread_.joinable()) {
        thread_.join();
    }
}

const std::string& HostThread::currentName() noexcept { return threadName; }

std::shared_ptr<execution::ThreadInterrupt> HostThread::startDetached(std::string name, std::function<void()> body) {
    std::promise<std::shared_ptr<execution::ThreadInterrupt>> started;
    auto flag = started.get_future();
    std::thread([&started, name = std::move(name), body = std::move(body)] {
        nameCurrentThread(name);
        started.set_value(execution::ThreadInterrupt::current());
        body();
    }).detach();
    return flag.get();
}

}  // namespace vesk::jvm
