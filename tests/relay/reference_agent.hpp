#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "relay/test_relay.hpp"

// A plain C++ agent that speaks the relay protocol with its stop-and-wait
// chunking and no interpreter: the other end for the harness's own tests and
// the benchmark's baseline for the agent.
//
// It keeps one control connection to the relay, connecting again 100 ms after
// every end, and reports "connecting", "relay-connected", "ready" and
// "disconnected: " plus a message as the agent does. It takes one frame at a
// time: a finished request is forwarded to the local HTTP service at once and
// its response goes out in chunks of 8192 bytes, one for each "ack"; a tunnel
// message is sent to the local WebSocket service, whose one reply is sent back
// the same way. It neither pings nor watches the relay.
namespace vesk::relay::testing {

class ReferenceAgent {
public:
    using StatusListener = std::function<void(const std::string&)>;

    // `listener`, when given, hears every status as it is reported, on the
    // agent's thread.
    ReferenceAgent(std::string controlUrl, std::string localBaseUrl, StatusListener listener = {});
    ~ReferenceAgent();
    ReferenceAgent(const ReferenceAgent&) = delete;
    ReferenceAgent& operator=(const ReferenceAgent&) = delete;

    [[nodiscard]] std::vector<std::string> statuses() const;
    // Waits until `status` has been reported `count` times in all.
    void awaitStatus(std::string_view status, int count = 1, Wait wait = defaultWait) const;

private:
    void run();
    void session();
    void report(std::string status);

    const std::string controlUrl_;
    const std::string localBaseUrl_;
    const StatusListener listener_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> statuses_;
    bool stopping_ = false;
    boost::asio::ip::tcp::socket* control_ = nullptr;  // the connection being served, to end it on stop
    std::thread thread_;
};

}  // namespace vesk::relay::testing
