#pragma once

// A small test host for host calls made by running Vesk code: one class
// `test.host.Calc` whose static members the programs and the thread tests
// call through the host call intrinsics.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/jvm_jar_binding_runtime.hpp"

namespace vesk::bridge::testhost {

// What the members share; one per opened runtime.
struct HostState {
    std::atomic<int> resets{0};
    std::atomic<int> closedServers{0};
    std::string lastThread;  // the logical thread name of the last `threadName` call
    // Called by `probe` and `inlineProbe` (the same member, the second
    // linked to run inline), on the calling thread.
    std::function<void()> probed;
    // `openServer` blocks until `release`.
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<bool> entered{false};
    void release() {
        {
            const std::lock_guard hold(mutex);
            open = true;
        }
        released.notify_all();
    }
};

// "java-v19:<digests>:static_method:test.host.Calc:<name>:<descriptor>".
[[nodiscard]] std::string callId(const std::string& name, const std::string& descriptor);

// Members: twice (I)I, reset ()V, resets ()I, boom ()V (fails "boom"),
// threadName ()Ljava/lang/String;, probe and inlineProbe ()V (call `probed`),
// callBack (Ljava/lang/Runnable;)V,
// openServer ()Ltest/host/Server; (blocks until released; a closable result),
// flip (Ltest/host/Mode;)Ltest/host/Mode; (the other constant), className
// (Ljava/lang/Class;)Ljava/lang/String;, textClass ()Ljava/lang/Class;,
// note (Ljava/lang/String;)V (an INFO library record of logger "test.host"),
// and over a Ljava/lang/Throwable;: describe (its text and superclass's name),
// raise (throws it) and keep (returns it).
// The enum `test.host.Mode` (FAST, SLOW) stands for `host_calls.Mode`.
// `application`: the application call table (none by default).
[[nodiscard]] std::shared_ptr<JvmJarBindingRuntime> openRuntime(
    const std::shared_ptr<HostState>& state,
    std::shared_ptr<const JavaApplicationLinkage> application = JavaApplicationLinkage::empty());

}  // namespace vesk::bridge::testhost
