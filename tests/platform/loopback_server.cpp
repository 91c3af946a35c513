/*
 * Runs a small TCP server for tests: one thread accepts connections and starts a further thread
 * with the test's handler for each. The lists of sockets and threads are shared between the
 * accepting thread and the destructor under a mutex. Shutdown goes in order: stop accepting, shut
 * the sockets down to unblock the handlers, then join them.
 */
#include "platform/loopback_server.hpp"

#include <sys/socket.h>

#include <boost/asio/buffer.hpp>

namespace vesk::platform::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

LoopbackServer::LoopbackServer(Handler handler, std::uint16_t port)
    : acceptor_(context_, tcp::endpoint(asio::ip::address_v4::loopback(), port)), handler_(std::move(handler)) {
    // Port 0 lets the system choose, so the real number has to be read back.
    port_ = acceptor_.local_endpoint().port();
    acceptor_thread_ = std::thread([this] { accept(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_.store(true);
    // Shutting the listening socket down wakes the blocked accept.
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    acceptor_thread_.join();
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& socket : sockets_) {
            ::shutdown(socket->native_handle(), SHUT_RDWR);
        }
        // Taken out under the lock but joined after it is released, so that waiting for handlers
        // does not hold the mutex.
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void LoopbackServer::accept() {
    while (!stopping_.load()) {
        auto socket = std::make_shared<Socket>(context_);
        boost::system::error_code error;
        acceptor_.accept(*socket, error);
        if (error || stopping_.load()) {
            return;
        }
        ++connections_;
        const std::lock_guard lock(mutex_);
        sockets_.push_back(socket);
        // The handler's thread shares ownership of the socket, and an exception escaping it would
        // end the whole process.
        threads_.emplace_back([this, socket] {
            try {
                handler_(*socket);
            } catch (const std::exception&) {
                // The client went away; the test judges by what it saw.
            }
        });
    }
}

RefusedPort::RefusedPort() : socket_(context_) {
    socket_.open(tcp::v4());
    socket_.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    port_ = socket_.local_endpoint().port();
}

asio::ssl::context serverTlsContext(const TestCertificate& certificate) {
    asio::ssl::context context(asio::ssl::context::tls_server);
    context.use_certificate_chain(asio::buffer(certificate.certificatePem));
    context.use_private_key(asio::buffer(certificate.privateKeyPem), asio::ssl::context::pem);
    return context;
}

}  // namespace vesk::platform::testing
