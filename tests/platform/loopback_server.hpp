#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/test_certificate.hpp"

// A server on 127.0.0.1 for the transports' tests: each connection runs the
// test's handler on a thread of its own. Destroying the server shuts every
// connection down and waits for the handlers. It takes a free port unless it
// is given one (a server started again where its clients expect it).
namespace vesk::platform::testing {

class LoopbackServer {
public:
    using Socket = boost::asio::ip::tcp::socket;
    using Handler = std::function<void(Socket&)>;

    explicit LoopbackServer(Handler handler, std::uint16_t port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept { return port_; }
    [[nodiscard]] int connections() const noexcept { return connections_.load(); }
    // True once the server has stopped accepting (the handlers may still run).
    [[nodiscard]] bool stopping() const noexcept { return stopping_.load(); }

private:
    void accept();

    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    Handler handler_;
    std::uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::shared_ptr<Socket>> sockets_;
    std::vector<std::thread> threads_;
    std::thread acceptor_thread_;
};

// A loopback port that refuses connections for as long as this object lives:
// it is bound but never listens, so no other server can take it meanwhile
// (a port merely found free can be handed to a test running beside).
class RefusedPort {
public:
    RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    [[nodiscard]] std::uint16_t port() const noexcept { return port_; }

private:
    boost::asio::io_context context_;
    boost::asio::ip::tcp::socket socket_;
    std::uint16_t port_ = 0;
};

// A server context presenting `certificate`.
[[nodiscard]] boost::asio::ssl::context serverTlsContext(const TestCertificate& certificate);

}  // namespace vesk::platform::testing
