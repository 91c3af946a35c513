/*
 * Implements the HTTP and WebSocket services that relay tests forward to, on top of the shared
 * loopback server. For HTTP, respond fills in a response object from the parsed request, while
 * breakOff writes raw bytes to the socket for the paths whose answer must be cut, split or reset.
 * The path and query of the request alone choose the behaviour, so no state is kept between
 * requests.
 */
#include "relay/local_services.hpp"

#include <charconv>
#include <chrono>
#include <thread>

#include <boost/asio/write.hpp>

#include "platform/loopback_services.hpp"

namespace vesk::relay::testing {

namespace http = boost::beast::http;
using platform::testing::HttpRequest;
using platform::testing::HttpResponse;

namespace {

// The value of `name` in the query of `target` ("" when absent).
std::string_view query(std::string_view target, std::string_view name) {
    const std::size_t question = target.find('?');
    std::string_view rest = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    while (!rest.empty()) {
        const std::string_view pair = rest.substr(0, rest.find('&'));
        // The extra 1 drops the '&'; the last pair has none, so min keeps the count within rest.
        // For "ms=5" that is min(4, 5) = 4, which ends the loop.
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        // A name without '=' counts as absent. Values are returned as written, with no
        // percent-decoding.
        if (pair.substr(0, pair.find('=')) == name && pair.find('=') != std::string_view::npos) {
            return pair.substr(pair.find('=') + 1);
        }
    }
    return {};
}

// Stops at the first character that is not a digit, so "12x" gives 12. Empty text leaves 0, which
// makes /large without a size an empty body and /slow without a time no wait.
std::size_t number(std::string_view text) {
    std::size_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void respond(const HttpRequest& request, HttpResponse& response) {
    const std::string_view target(request.target().data(), request.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    response.set("X-Echo-Method", request.method_string());
    response.set("X-Echo-Target", request.target());
    for (const auto& field : request) {
        // insert keeps repeated fields apart, where set would leave only the last one.
        response.insert("X-Echo-Header", std::string(field.name_string()) + ": " + std::string(field.value()));
    }
    response.set(http::field::content_type, "application/octet-stream");
    response.body() = request.body();
    // The echo headers are already in place here, so the special paths carry them as well.
    if (path == "/large") {
        response.body() = largeBody(number(query(target, "bytes")));
    } else if (path == "/status") {
        response.result(static_cast<unsigned>(number(query(target, "code"))));
    } else if (path == "/redirect") {
        response.result(http::status::found);
        response.set(http::field::location, std::string(query(target, "to")));
    } else if (path == "/slow") {
        std::this_thread::sleep_for(std::chrono::milliseconds(number(query(target, "ms"))));
    }
    // Done last, so that it also empties the body that /large put in.
    if (request.method() == http::verb::head) {
        response.body().clear();
    }
}

// /cut announces a body of 1000 bytes, sends 10 and closes; /split answers
// "split" in two writes and keeps the connection; /reset resets the
// connection once it has read the request.
bool breakOff(const HttpRequest& request, platform::testing::LoopbackServer::Socket& socket) {
    // True means the request has been answered on the socket itself, false that no special path
    // matched and nothing was written. Write errors are dropped, since the other side may already
    // have gone.
    const std::string_view target(request.target().data(), request.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    boost::system::error_code ignored;
    if (path == "/cut") {
        // The string_view leaves out the literal's terminating zero, which a buffer over the array
        // itself would send.
        boost::asio::write(socket,
                           boost::asio::buffer(std::string_view("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")),
                           ignored);
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        return true;
    }
    if (path == "/split") {
        // Many services write the head and the body apart: with Nagle's wait
        // the body follows only once the head is acknowledged.
        boost::asio::write(socket, boost::asio::buffer(std::string_view("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n")),
                           ignored);
        boost::asio::write(socket, boost::asio::buffer(std::string_view("split")), ignored);
        return true;
    }
    if (path == "/reset") {
        // Lingering for zero seconds makes close send a reset instead of an orderly end.
        socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
        return true;
    }
    return false;
}

void echoWebSocket(platform::testing::LoopbackServer::Socket& socket) {
    platform::testing::echoWebSocket(socket, closingMessage);
}

}  // namespace

void serveEchoHttp(platform::testing::LoopbackServer::Socket& socket) {
    platform::testing::serveHttp(socket, respond, breakOff);
}

std::string largeBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t index = 0; index < size; ++index) {
        // index * 7 alone would repeat every 256 bytes; index / 251 shifts it. Byte 0 is 0, but
        // byte 256 is (1792 + 1) % 256 = 1.
        body[index] = static_cast<char>((index * 7 + index / 251) % 256);
    }
    return body;
}

LocalServices::LocalServices() : http(serveEchoHttp), webSocket(echoWebSocket) {}

std::string LocalServices::baseUrl() const { return "http://127.0.0.1:" + std::to_string(http.port()); }

}  // namespace vesk::relay::testing
