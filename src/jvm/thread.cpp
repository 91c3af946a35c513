#include "jvm/thread.hpp"

#include <future>

#include <pthread.h>

namespace vesk::jvm {
namespace {

thread_local std::string threadName;

}  // namespace

HostThread::HostThread(std::string name, std::function<void()> body) : name_(std::move(name)) {
    std::promise<std::shared_ptr<execution::ThreadInterrupt>> started;
    auto flag = started.get_future();
    thread_ = std::thread([this, &started, body = std::move(body)] {
        threadName = name_;
        pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
        started.set_value(execution::ThreadInterrupt::current());
        try {
            body();
        } catch (...) {
            failure_ = std::current_exception();
        }
    });
    interrupt_ = flag.get();
}

HostThread::~HostThread() { join(); }

void HostThread::interrupt() { interrupt_->interrupt(); }

void HostThread::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

const std::string& HostThread::currentName() noexcept { return threadName; }

}  // namespace vesk::jvm
