/*
 * Drives the HTTP transport against real servers on the loopback interface and checks what goes
 * over the wire, what comes back and how failures are classified. Most tests start a server with a
 * canned answer or a handler of their own, send one request under a timeout, then read the
 * response body in pieces until its end. Server handlers run on other threads, so requests kept
 * for later inspection go through a locked store. The last tests need no network: they exercise
 * the body buffer and the URI redaction directly.
 */
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/http/body_window.hpp"
#include "platform/http/http_transport.hpp"
#include "platform/http/request_rules.hpp"
#include "platform/loopback_server.hpp"

namespace vesk::platform::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using testing::LoopbackServer;
using Request = beast::http::request<beast::http::string_body>;
using namespace std::chrono_literals;

// Splits the timeout into whole seconds and the remaining nanoseconds: 300ms gives 0 and 300 *
// 1,000,000 = 300,000,000, and 5s gives 5 and 0. The callback always answers false, so only the
// time limit can end an operation.
truffle::OperationControl controlOf(std::chrono::milliseconds timeout) {
    return truffle::OperationControl([] { return false; },
                                     truffle::PlatformDuration(timeout.count() / 1000,
                                                               static_cast<std::int32_t>(timeout.count() % 1000) * 1'000'000));
}

template <typename Stream>
Request readRequest(Stream& stream) {
    // Bytes read beyond the request are lost with this local buffer, so the helper suits clients
    // that wait for each answer before sending again.
    beast::flat_buffer buffer;
    Request request;
    beast::http::read(stream, buffer, request);
    return request;
}

// The requests a server received, for the test to look at afterwards.
class Received {
public:
    void add(Request request) {
        const std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    // Returns a copy, since a handler thread may still be adding while the test looks at the
    // result.
    std::vector<Request> requests() {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    std::mutex mutex_;
    std::vector<Request> requests_;
};

// A server that answers every request of a connection with `answer`.
LoopbackServer answering(std::string answer, Received* received = nullptr) {
    // The handler keeps the bare pointer, so a test must declare its Received before the server;
    // the server is then destroyed first and joins its handlers while the pointer is still good.
    return LoopbackServer([answer = std::move(answer), received](LoopbackServer::Socket& socket) {
        for (;;) {
            // Throws once the client disconnects, which is the only way out of this loop; the
            // server catches the exception and the handler thread ends.
            Request request = readRequest(socket);
            if (received != nullptr) {
                // Recorded before the answer is written, so a client that has its response can
                // rely on finding the request here.
                received->add(std::move(request));
            }
            asio::write(socket, asio::buffer(answer));
        }
    });
}

std::string url(const LoopbackServer& server, std::string_view path = "/") {
    return "http://127.0.0.1:" + std::to_string(server.port()) + std::string(path);
}

PlatformHttpRequest get(std::string uri, std::vector<PlatformHttpHeader> headers = {}) {
    return PlatformHttpRequest(HttpMethod::GET, std::move(uri), std::move(headers), std::nullopt);
}

std::string readAll(PlatformHttpResponse& response) {
    std::string body;
    // Asks for more than a read may return, so that each round also checks the 65,536 byte cap.
    for (PlatformRead read = response.read(100'000); !read.isEof(); read = response.read(100'000)) {
        EXPECT_LE(read.length(), 65536);
        body.append(read.bytes().begin(), read.bytes().end());
    }
    return body;
}

template <typename Action>
PlatformHttpException failureOf(Action&& action) {
    try {
        action();
    } catch (const PlatformHttpException& failure) {
        return failure;
    }
    // Reached only if the action succeeded. Throwing fails the test, as there is no exception to
    // return; failures of another type pass through unchanged.
    throw std::logic_error("the action did not fail");
}

TEST(HttpTransport, ReturnsARedirectUnfollowed) {
    Received received;
    const LoopbackServer server = answering(
        "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", &received);
    const auto transport = makeHttpTransport();
    const auto response = transport->send(get(url(server, "/start")), controlOf(5s));
    EXPECT_EQ(response->status(), 302);
    EXPECT_THAT(response->headers(), ::testing::Contains(PlatformHttpHeader{"location", "/elsewhere"}));
    EXPECT_TRUE(response->read(10).isEof());
    const std::vector<Request> requests = received.requests();
    // A single recorded request proves that the redirect was not followed; the status alone would
    // not rule out a second one.
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].target(), "/start");
}

TEST(HttpTransport, GivesHeadersInLowerCaseSortedWithRepeatedOnesInOrder) {
    // Larger than the 65,536 bytes one read can give, so the body has to be put together from
    // several reads.
    const std::string body(100'000, 'b');
    const LoopbackServer server = answering("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nDate: today\r\n"
                                            "Set-Cookie: b=2\r\nX-Spaced:   kept inside   \r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" + body);
    const auto transport = makeHttpTransport();
    const auto response = transport->send(get(url(server)), controlOf(5s));
    // ElementsAre fixes the full list and its order. Sorting goes by name only: the cookies keep
    // their order of arrival, a=1 before b=2, and the spaces around "kept inside" are gone while
    // the inner one stays.
    EXPECT_THAT(response->headers(), ::testing::ElementsAre(PlatformHttpHeader{"content-length", "100000"},
                                                            PlatformHttpHeader{"date", "today"},
                                                            PlatformHttpHeader{"set-cookie", "a=1"},
                                                            PlatformHttpHeader{"set-cookie", "b=2"},
                                                            PlatformHttpHeader{"x-spaced", "kept inside"}));
    EXPECT_EQ(readAll(*response), body);
    EXPECT_TRUE(response->read(1).isEof());
}

TEST(HttpTransport, SendsMethodHeadersAndBodyAsGivenAndNothingOfItsOwnChoosing) {
    Received received;
    const LoopbackServer server = answering("HTTP/1.1 204 No Content\r\n\r\n", &received);
    const auto transport = makeHttpTransport();
    const std::vector<std::uint8_t> body(5000, 'x');
    const auto response = transport->send(
        PlatformHttpRequest(HttpMethod::PATCH, url(server, "/items?id=7"),
                            {{"X-Repeated", "one"}, {"X-Repeated", "two"}, {"X-Empty", ""}}, body),
        controlOf(5s));
    EXPECT_EQ(response->status(), 204);
    EXPECT_TRUE(response->read(1).isEof());
    const std::vector<Request> requests = received.requests();
    ASSERT_EQ(requests.size(), 1U);
    const Request& request = requests[0];
    EXPECT_EQ(request.method_string(), "PATCH");
    EXPECT_EQ(request.target(), "/items?id=7");
    EXPECT_EQ(request.body(), std::string(5000, 'x'));
    std::vector<std::string> repeated;
    // Walks all fields because a lookup by name would yield just the first of the two values.
    for (const auto& field : request) {
        if (field.name_string() == "X-Repeated") {
            repeated.emplace_back(field.value());
        }
    }
    EXPECT_THAT(repeated, ::testing::ElementsAre("one", "two"));
    // A header with an empty value still has to be sent, not dropped.
    EXPECT_EQ(request.count("X-Empty"), 1U);
    // The request had a body and named none of these headers, so any that turned up would have
    // been added by the transport.
    EXPECT_EQ(request.count("Expect"), 0U);
    EXPECT_EQ(request.count("Content-Type"), 0U);
    EXPECT_EQ(request.count("Accept-Encoding"), 0U);
    EXPECT_EQ(request.count("Cookie"), 0U);
}

TEST(HttpTransport, HeadResponseEndsAtOnce) {
    // Announces 1234 bytes and sends none, as is right for HEAD. A client that believed the length
    // would wait until its timeout instead of reaching the end.
    const LoopbackServer server = answering("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n");
    const auto response = makeHttpTransport()->send(
        PlatformHttpRequest(HttpMethod::HEAD, url(server), {}, std::nullopt), controlOf(5s));
    EXPECT_EQ(response->status(), 200);
    EXPECT_TRUE(response->read(100).isEof());
    EXPECT_TRUE(response->read(100).isEof());
}

TEST(HttpTransport, TricklingBodyFailsTheReadWhenTheSendsTimeoutHasPassed) {
    const LoopbackServer server([](LoopbackServer::Socket& socket) {
        readRequest(socket);
        asio::write(socket, asio::buffer(std::string_view("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")));
        // A byte every 10 ms, for 5 seconds or more if the client stays. No single wait comes near
        // 300 ms, so a timer restarted by each byte would not fire; only a limit counted from the
        // send does. The announced 100,000 bytes never arrive, so the body cannot end normally.
        for (int byte = 0; byte < 500; ++byte) {
            asio::write(socket, asio::buffer(std::string_view("x")));
            std::this_thread::sleep_for(10ms);
        }
    });
    const auto transport = makeHttpTransport();
    const auto started = std::chrono::steady_clock::now();
    const auto response = transport->send(get(url(server)), controlOf(300ms));
    const PlatformHttpException failure = failureOf([&] {
        // Only the exception from read() ends this loop; reaching the end of the body would be a
        // test failure.
        for (;;) {
            ASSERT_FALSE(response->read(65536).isEof());
        }
    });
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(failure.operation(), HttpOperation::READ);
    EXPECT_EQ(failure.failure(), HttpFailure::TIMEOUT);
    EXPECT_EQ(failure.message(), "HTTP response read timed out");
    // The timeout closes the body: it is reported once, and later reads say CLOSED.
    const PlatformHttpException after = failureOf([&] { (void)response->read(1); });
    EXPECT_EQ(after.failure(), HttpFailure::CLOSED);
    EXPECT_EQ(after.message(), "HTTP response body is closed");
}

TEST(HttpTransport, ServerThatNeverAnswersTimesTheSendOut) {
    const LoopbackServer server([](LoopbackServer::Socket& socket) {
        readRequest(socket);
        char byte = 0;
        boost::system::error_code ignored;
        socket.read_some(asio::buffer(&byte, 1), ignored);  // until the client gives up
    });
    const PlatformHttpException failure =
        failureOf([&] { (void)makeHttpTransport()->send(get(url(server)), controlOf(100ms)); });
    EXPECT_EQ(failure.operation(), HttpOperation::SEND);
    EXPECT_EQ(failure.failure(), HttpFailure::TIMEOUT);
    EXPECT_EQ(failure.message(), "HTTP request timed out");
}

TEST(HttpTransport, RefusedConnectionIsConnect) {
    // Holds its port for the whole test, so no other process can start listening there and turn
    // the refusal into an answer.
    const testing::RefusedPort refused;
    const PlatformHttpException failure = failureOf([&] {
        (void)makeHttpTransport()->send(get("http://127.0.0.1:" + std::to_string(refused.port()) + "/"),
                                        controlOf(5s));
    });
    EXPECT_EQ(failure.operation(), HttpOperation::SEND);
    EXPECT_EQ(failure.failure(), HttpFailure::CONNECT);
}

// The handler refers to the caller's context, so that must be declared before the server and
// outlive it.
LoopbackServer tlsServer(asio::ssl::context& tls) {
    return LoopbackServer([&tls](LoopbackServer::Socket& socket) {
        // Wraps the socket by reference: the server keeps ownership and can still shut it down to
        // unblock a handshake or read.
        asio::ssl::stream<LoopbackServer::Socket&> stream(socket, tls);
        stream.handshake(asio::ssl::stream_base::server);
        readRequest(stream);
        asio::write(stream, asio::buffer(std::string_view("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure")));
    });
}

TEST(HttpTransport, UntrustedCertificateIsTls) {
    const auto certificate = testing::TestCertificate::make();
    auto tls = testing::serverTlsContext(certificate);
    const LoopbackServer server = tlsServer(tls);
    // The transport is made without extra certificates, so nothing vouches for the one the server
    // presents.
    const PlatformHttpException failure = failureOf([&] {
        (void)makeHttpTransport()->send(get("https://localhost:" + std::to_string(server.port()) + "/"),
                                        controlOf(5s));
    });
    EXPECT_EQ(failure.failure(), HttpFailure::TLS);
}

TEST(HttpTransport, TrustedCertificateAnswersOverTls) {
    const auto certificate = testing::TestCertificate::make();
    auto tls = testing::serverTlsContext(certificate);
    const LoopbackServer server = tlsServer(tls);
    // The server's own certificate is passed in as trusted, which is the one difference from the
    // failing test above.
    const auto transport = makeHttpTransport({certificate.certificatePem});
    const auto response =
        transport->send(get("https://localhost:" + std::to_string(server.port()) + "/"), controlOf(5s));
    EXPECT_EQ(readAll(*response), "secure");
}

TEST(HttpTransport, TrustedCertificateForAnotherNameIsTls) {
    const auto certificate = testing::TestCertificate::make("DNS:other.test");
    auto tls = testing::serverTlsContext(certificate);
    const LoopbackServer server = tlsServer(tls);
    const PlatformHttpException failure = failureOf([&] {
        (void)makeHttpTransport({certificate.certificatePem})
            ->send(get("https://127.0.0.1:" + std::to_string(server.port()) + "/"), controlOf(5s));
    });
    EXPECT_EQ(failure.failure(), HttpFailure::TLS);
}

TEST(HttpTransport, IgnoresTheProxyOfTheEnvironment) {
    const LoopbackServer proxy = answering("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    const LoopbackServer server = answering("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect");
    const std::string proxyUrl = url(proxy);
    for (const char* variable : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        ::setenv(variable, proxyUrl.c_str(), 1);
    }
    // The transport is made after the variables are set, so it would be caught whether it read
    // them on creation or on sending. The body shows who answered, and the count shows that the
    // proxy was not even contacted.
    const auto response = makeHttpTransport()->send(get(url(server)), controlOf(5s));
    EXPECT_EQ(readAll(*response), "direct");
    EXPECT_EQ(proxy.connections(), 0);
}

// A request that must be refused, with the exact message expected; the method is always GET.
struct RefusedRequest {
    std::string uri;
    std::vector<PlatformHttpHeader> headers;
    std::string message;
};

TEST(HttpTransport, RefusesBadRequestsBeforeSendingAnything) {
    const LoopbackServer server = answering("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    const std::string base = url(server);
    const std::vector<RefusedRequest> cases{
        {base, {{"Host", "elsewhere"}}, "restricted header name: \"Host\""},
        {base, {{"connection", "close"}}, "restricted header name: \"connection\""},
        {base, {{"Content-Length", "3"}}, "restricted header name: \"Content-Length\""},
        {base, {{"Expect", "100-continue"}}, "restricted header name: \"Expect\""},
        {base, {{"UPGRADE", "h2c"}}, "restricted header name: \"UPGRADE\""},
        {base, {{"X Bad", "v"}}, "invalid header name: \"X Bad\""},
        {base, {{"", "v"}}, "invalid header name: \"\""},
        {base, {{"X-Bad\r\nInjected", "v"}}, "invalid header name: \"X-Bad\\r\\nInjected\""},
        {base, {{"X-A", "a\r\nInjected: 1"}}, "invalid header value: \"a\\r\\nInjected: 1\""},
        {base, {{"X-A", "a\nInjected: 1"}}, "invalid header value: \"a\\nInjected: 1\""},
        {base, {{"X-A", std::string("a\0b", 3)}}, "invalid header value: \"a\\x00b\""},
        {"ftp://127.0.0.1/", {}, "invalid URI scheme ftp"},
        {"127.0.0.1/path", {}, "URI with undefined scheme"},
        {"http:///path", {}, "unsupported URI http:///path"},
        {"http://user:secret@/x?token=1", {}, "unsupported URI http:///x"},
        {"http://127.0.0.1/a b", {}, "malformed URI: illegal character at index 18"},
        {"http://127.0.0.1:65536/", {}, "malformed URI: bad port"},
        {"http://127.0.0.1:99999/", {}, "malformed URI: bad port"},
    };
    const auto transport = makeHttpTransport();
    for (const RefusedRequest& refused : cases) {
        const PlatformHttpException failure =
            failureOf([&] { (void)transport->send(get(refused.uri, refused.headers), controlOf(5s)); });
        EXPECT_EQ(failure.operation(), HttpOperation::SEND) << refused.message;
        EXPECT_EQ(failure.failure(), HttpFailure::INVALID_REQUEST) << refused.message;
        EXPECT_EQ(failure.message(), refused.message);
        // Unlike the message, uri() returns the URI exactly as the caller gave it.
        EXPECT_EQ(failure.uri(), refused.uri);
    }
    const PlatformHttpException zero = failureOf(
        [&] { (void)transport->send(get(base), truffle::OperationControl([] { return false; }, {0, 0})); });
    EXPECT_EQ(zero.message(), "timeout must be positive");
    // One check after all cases: a refusal that came only after connecting would show up in this
    // count.
    EXPECT_EQ(server.connections(), 0);
}

TEST(HttpTransport, ClosedResponseRefusesReadsAndClosesOnce) {
    const LoopbackServer server = answering("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody");
    const auto response = makeHttpTransport()->send(get(url(server)), controlOf(5s));
    // A size of 0 is a caller's mistake even on an open response, and is told apart from the
    // CLOSED failure below.
    EXPECT_THROW((void)response->read(0), base::ArgumentError);
    response->close();
    response->close();
    const PlatformHttpException failure = failureOf([&] { (void)response->read(4); });
    EXPECT_EQ(failure.operation(), HttpOperation::READ);
    EXPECT_EQ(failure.failure(), HttpFailure::CLOSED);
}

TEST(HttpTransport, ReusesOneConnectionForRequestsInTurn) {
    const LoopbackServer server = answering("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    const auto transport = makeHttpTransport();
    for (int round = 0; round < 3; ++round) {
        const auto response = transport->send(get(url(server)), controlOf(5s));
        // Reading to the end matters here: a connection can carry the next request only once the
        // previous body is off it.
        EXPECT_EQ(readAll(*response), "ok");
    }
    EXPECT_EQ(server.connections(), 1);
}

TEST(BodyWindow, AReaderSlowerThanTheNetworkGetsEveryByteInOrderFromABoundedWindow) {
    BodyWindow window;
    // Pieces are 16,384 bytes and values run from 0 to 250. As 16,384 % 251 = 69, each piece
    // starts 69 further on than the one before, so a lost, repeated or swapped piece breaks the
    // sequence at its first byte.
    std::string piece(16 * 1024, '\0');
    std::uint8_t next = 0;
    std::uint8_t expected = 0;
    std::size_t largest = 0;
    for (int read = 0; read < 1000; ++read) {
        // The network fills the window while the reader takes a piece a round.
        for (bool taken = true; taken;) {
            for (char& byte : piece) {
                byte = static_cast<char>((next + (&byte - piece.data())) % 251);
            }
            taken = window.add(piece);
            // A refused piece was not stored, so next stays put and the same bytes are offered
            // again in the next round.
            if (taken) {
                next = static_cast<std::uint8_t>((next + piece.size()) % 251);
            }
        }
        // Measured after filling and before taking, when the window holds the most.
        largest = std::max(largest, window.held());
        for (const std::uint8_t byte : window.take(65536)) {
            ASSERT_EQ(byte, expected);
            expected = static_cast<std::uint8_t>((expected + 1) % 251);
        }
    }
    // The window may go past its limit, but only up to this bound, however far the reader falls
    // behind.
    EXPECT_LE(largest, 2 * BodyWindow::limit + piece.size());
}

TEST(RequestRules, RedactsUserInformationQueryAndFragment) {
    EXPECT_EQ(redactedUri("https://user:pw@host:8443/path?token=secret#part"), "https://host:8443/path");
    EXPECT_EQ(redactedUri("wss://relay.example/socket"), "wss://relay.example/socket");
    // Text that is no URI does not fail; it is still cut at the question mark.
    EXPECT_EQ(redactedUri("not a uri?x"), "not a uri");
}

}  // namespace
}  // namespace vesk::platform::http
