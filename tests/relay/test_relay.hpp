#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loopback_server.hpp"
#include "relay/relay_frame.hpp"
#include "relay/websocket_wire.hpp"

// A relay on a loopback port for the agent's tests: it takes the agent's
// control connections and lets a test play the remote peer on each of them.
// Every wait has a timeout and fails with a RelayTestFailure naming what was
// awaited and what came instead, so a broken agent fails a test, never hangs it.
namespace vesk::relay::testing {

using Wait = std::chrono::milliseconds;
inline constexpr Wait defaultWait{5000};
// The most data bytes one frame carries, both ways.
inline constexpr std::size_t chunkBytes = 8192;

class RelayTestFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Response {
    std::int32_t status = 0;
    Headers headers;
    std::string body;
    std::vector<std::size_t> chunkSizes;
};

struct TunnelMessage {
    std::string bytes;
    bool binary = false;

    bool operator==(const TunnelMessage&) const = default;
};

// One control connection of the agent, seen from the relay's side, with the
// remote peer's part in the protocol. Frames the agent writes are read in
// their written form (all thirteen members in order), must be of a type the
// agent sends with only that type's members set, and once a peer is adopted
// must carry its session; anything else fails the wait that meets it.
class AgentConnection {
public:
    AgentConnection(WireSocket::Socket& socket, const std::atomic<bool>& answerPings);
    AgentConnection(const AgentConnection&) = delete;
    AgentConnection& operator=(const AgentConnection&) = delete;

    // Reads until the connection ends; run by the relay's connection thread.
    void serve();

    // The next frame of the agent.
    [[nodiscard]] Frame next(Wait wait = defaultWait);
    // The next frame, which must be of `type`.
    Frame expect(std::string_view type, Wait wait = defaultWait);
    // The first frame with `id`, which must be of `type`; frames of other ids
    // stay queued in order.
    Frame expect(std::string_view type, std::string_view id, Wait wait = defaultWait);
    // Fails when a frame arrives within `window`.
    void expectNothing(Wait window);
    // Waits until the agent has closed or dropped the connection; frames
    // still queued are discarded.
    void awaitEnd(Wait wait = defaultWait);

    // A frame of `type` for `id` from the adopted peer session.
    [[nodiscard]] Frame frame(std::string_view type, std::string_view id = {}) const;
    void send(const Frame& frame);
    void sendText(std::string_view text);
    void sendBinary(std::string_view bytes);
    void sendPing(std::string_view payload = {});
    // A WebSocket Close from the relay's side.
    void close(std::uint16_t code = 1000, std::string_view reason = {});
    // Ends the TCP connection without a Close.
    void drop();
    [[nodiscard]] bool ended() const;
    // WebSocket Pings the agent sent, and Pongs it sent.
    [[nodiscard]] int pings() const;
    [[nodiscard]] int pongs() const;
    // Waits until the agent has sent `count` Pings in all.
    void awaitPings(int count, Wait wait = defaultWait);

    // Takes the agent's opening "agent.hello" and checks its members.
    Frame awaitAgentHello(Wait wait = defaultWait);
    // Adopts `session` as the peer: sends "hello" and takes the "ready".
    void hello(std::string_view session = "peer-1", Wait wait = defaultWait);
    void goodbye();
    void cancel(std::string_view id);

    // Sends the request with its body in chunks, taking an "upload.ack" for
    // each frame.
    void upload(std::string_view id, std::string_view method, std::string_view path, const Headers& headers,
                std::string_view body, Wait wait = defaultWait);
    // Takes every "http.response" chunk of `id`, acknowledging each, and checks
    // that status, headers and `binary` repeat on every chunk.
    Response download(std::string_view id, Wait wait = defaultWait);
    Response request(std::string_view id, std::string_view method, std::string_view path, const Headers& headers = {},
                     std::string_view body = {}, Wait wait = defaultWait);

    // Sends "ws.open" and takes the "ws.opened".
    void openTunnel(std::string_view id, std::string_view path, std::optional<std::int32_t> port = {},
                    const Headers& headers = {}, Wait wait = defaultWait);
    void sendMessage(std::string_view id, const TunnelMessage& message, Wait wait = defaultWait);
    TunnelMessage receiveMessage(std::string_view id, Wait wait = defaultWait);
    void closeTunnel(std::string_view id);

private:
    // A message of the agent, decoded on arrival; `fault` says why it is no
    // frame when `frame` is empty.
    struct Arrival {
        std::optional<Frame> frame;
        std::string fault;
    };

    void write(Opcode opcode, std::string_view payload);
    // Waits for the first arrival `pick` chooses (its index in the inbox) and
    // takes it out; `what` names it in the failure.
    template <typename Pick>
    Arrival take(Pick pick, std::string_view what, Wait wait);
    [[nodiscard]] static Arrival arrival(const WireMessage& message);
    // The frame of `arrival`; throws its fault when it is none, or when it
    // does not carry the adopted session.
    [[nodiscard]] Frame taken(Arrival&& arrival) const;

    WireSocket wire_;
    const std::atomic<bool>& answerPings_;
    std::string session_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Arrival> inbox_;
    bool ended_ = false;
    int pings_ = 0;
    int pongs_ = 0;
    std::mutex writeMutex_;
};

// The relay: listens on a loopback port (a free one, or the one given, so a
// test can stop it and start it again where the agent expects it).
class TestRelay {
public:
    explicit TestRelay(std::uint16_t port = 0);
    ~TestRelay();
    TestRelay(const TestRelay&) = delete;
    TestRelay& operator=(const TestRelay&) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept { return port_; }
    [[nodiscard]] std::string controlUrl() const;

    // Whether the agent's Pings are answered with Pongs (they are at first).
    void answerPings(bool answer) noexcept { answerPings_.store(answer); }
    // The next connection of the agent that no test has taken yet.
    std::shared_ptr<AgentConnection> awaitAgent(Wait wait = defaultWait);
    [[nodiscard]] int connections() const;

    // Ends every connection and stops listening.
    void stop();
    // Listens again on the same port.
    void start();

private:
    void accept(WireSocket::Socket& socket);

    std::uint16_t port_;
    std::atomic<bool> answerPings_{true};
    mutable std::mutex mutex_;
    std::condition_variable accepted_;
    std::deque<std::shared_ptr<AgentConnection>> waiting_;
    int connections_ = 0;
    std::unique_ptr<platform::testing::LoopbackServer> server_;
};

}  // namespace vesk::relay::testing
