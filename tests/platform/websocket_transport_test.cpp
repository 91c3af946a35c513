/*
 * Drives the client's WebSocketTransport against servers on the loopback interface and checks
 * events, failures and the state of the connection afterwards. The servers come in three kinds:
 * Beast streams that behave well, handlers that write raw bytes to break the protocol, and one
 * behind TLS. Client calls carry a time limit made by controlOf, and failureOf turns an expected
 * exception into a value to inspect. Server handlers run apart from the test, so what they see
 * comes back through promises; those are declared before the server that refers to them.
 */
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform/loopback_server.hpp"
#include "platform/websocket/websocket_transport.hpp"

namespace vesk::platform::websocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using testing::LoopbackServer;
using namespace std::chrono_literals;

// Splits the time into whole seconds and nanoseconds: 1500 ms becomes 1 and 500'000'000. The
// remainder is at most 999 ms, so the product stays within 32 bits.
truffle::OperationControl controlOf(std::chrono::milliseconds timeout) {
    return truffle::OperationControl([] { return false; },
                                     truffle::PlatformDuration(timeout.count() / 1000,
                                                               static_cast<std::int32_t>(timeout.count() % 1000) * 1'000'000));
}

// The read throws when the connection ends, so a handler may also call this last, just to stay
// until the client leaves.
std::string textOf(ws::stream<LoopbackServer::Socket&>& stream, beast::flat_buffer& buffer) {
    buffer.clear();
    stream.read(buffer);
    return beast::buffers_to_string(buffer.data());
}

// A server that accepts the handshake and runs `body` on the connection.
template <typename Body>
LoopbackServer webSocketServer(Body body) {
    // The body is copied into the handler, which runs after this function has returned. Whatever
    // the body itself captures by reference must outlive the server.
    return LoopbackServer([body](LoopbackServer::Socket& socket) {
        ws::stream<LoopbackServer::Socket&> stream(socket);
        stream.accept();
        body(stream);
    });
}

// Answers every message with the same message, of the same kind.
void echo(ws::stream<LoopbackServer::Socket&>& stream) {
    beast::flat_buffer buffer;
    // Only an exception from a read or write, such as the client's Close, leaves this loop.
    for (;;) {
        buffer.clear();
        stream.read(buffer);
        // The stream sends text unless told otherwise, so without this line a binary message would
        // come back as text.
        stream.text(stream.got_text());
        stream.write(buffer.data());
    }
}

std::string url(const LoopbackServer& server, const char* scheme = "ws", const char* host = "127.0.0.1") {
    return std::string(scheme) + "://" + host + ":" + std::to_string(server.port()) + "/socket";
}

// The default limit of 1 << 20 bytes is also the limit on sends that a later test exceeds by one
// byte.
std::shared_ptr<PlatformWebSocket> connect(WebSocketTransport& transport, const std::string& uri,
                                           std::int32_t maximumMessageBytes = 1 << 20) {
    return transport.connect(uri, {}, {}, maximumMessageBytes, controlOf(5s));
}

// Returns a copy of the expected exception. Other exceptions pass through, and an action that
// succeeds raises a logic_error, so neither can be mistaken for the failure under test.
template <typename Action>
PlatformWebSocketException failureOf(Action&& action) {
    try {
        action();
    } catch (const PlatformWebSocketException& failure) {
        return failure;
    }
    throw std::logic_error("the action did not fail");
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(WebSocketTransport, EchoesTextAndBinaryWithHandshakeHeadersAndSubprotocol) {
    // Carries the headers from the server's side to the test, whose `get` waits until they have
    // been read.
    std::promise<std::vector<std::string>> seen;
    const LoopbackServer server([&seen](LoopbackServer::Socket& socket) {
        beast::flat_buffer buffer;
        beast::http::request<beast::http::string_body> request;
        beast::http::read(socket, buffer, request);
        std::vector<std::string> traces;
        // Walks all fields because a lookup by name would give only the first of the two X-Trace
        // headers.
        for (const auto& field : request) {
            if (field.name_string() == "X-Trace") {
                traces.emplace_back(field.value());
            }
        }
        traces.emplace_back(request[beast::http::field::sec_websocket_protocol]);
        seen.set_value(traces);
        ws::stream<LoopbackServer::Socket&> stream(socket);
        // Must be set before the handshake is accepted. Choosing the second of the offered
        // protocols shows that the client reports the server's choice and not simply its own first
        // offer.
        stream.set_option(ws::stream_base::decorator(
            [](ws::response_type& response) { response.set(beast::http::field::sec_websocket_protocol, "second"); }));
        // The request has already been read from the socket, so it is handed over instead of being
        // awaited again.
        stream.accept(request);
        echo(stream);
    });
    const auto transport = makeWebSocketTransport();
    const auto socket = transport->connect(url(server), {{"X-Trace", "one"}, {"X-Trace", "two"}},
                                           {"first", "second"}, 1 << 20, controlOf(5s));
    EXPECT_THAT(seen.get_future().get(), ::testing::ElementsAre("one", "two", "first, second"));
    EXPECT_EQ(socket->subprotocol(), "second");
    socket->sendText("héllo", controlOf(5s));
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(TextEvent{"héllo"}));
    // An empty message must still arrive as a message, and as binary.
    socket->sendBinary({}, controlOf(5s));
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(BinaryEvent{}));
}

TEST(WebSocketTransport, FragmentedMessageAtTheLimitArrivesAndOneByteMoreFailsTheConnection) {
    // 1000 bytes of UTF-8 in 500 characters, then 1001 bytes; each sent as three fragments.
    const auto fragmented = [](ws::stream<LoopbackServer::Socket&>& stream, const std::string& text) {
        // Rounds a third down to an even number so that no cut splits a two-byte character. For
        // 1000 bytes this gives 333, then 166 pairs, so fragments of 332, 332 and 336 bytes; for
        // 1001 the last one has 337.
        const std::size_t third = text.size() / 3 / 2 * 2;
        stream.text(true);
        stream.write_some(false, asio::buffer(text.data(), third));
        stream.write_some(false, asio::buffer(text.data() + third, third));
        stream.write_some(true, asio::buffer(text.data() + 2 * third, text.size() - 2 * third));
    };
    std::string atLimit;
    for (int character = 0; character < 500; ++character) {
        // This character takes two bytes in UTF-8, so the limit is shown to count bytes and not
        // characters.
        atLimit += "é";
    }
    const LoopbackServer server = webSocketServer([&](ws::stream<LoopbackServer::Socket&>& stream) {
        fragmented(stream, atLimit);
        fragmented(stream, atLimit + "x");
        beast::flat_buffer buffer;
        stream.read(buffer);  // until the client drops the connection
    });
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server), 1000);
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(TextEvent{atLimit}));
    // The second round shows that the failure stays with the connection and is not used up by the
    // first receive.
    for (int receive = 0; receive < 2; ++receive) {
        const PlatformWebSocketException failure = failureOf([&] { (void)socket->receive(controlOf(5s)); });
        EXPECT_EQ(failure.operation(), WebSocketOperation::RECEIVE);
        EXPECT_EQ(failure.reason(), WebSocketFailure::MESSAGE_TOO_LARGE);
        EXPECT_EQ(failure.message(), "WebSocket message exceeds maximumMessageBytes");
    }
}

TEST(WebSocketTransport, ReceiveTimeoutKeepsTheLaterMessage) {
    const LoopbackServer server = webSocketServer([](ws::stream<LoopbackServer::Socket&>& stream) {
        beast::flat_buffer buffer;
        // The server sends nothing before it has "go", so the client's first receive is certain to
        // run into its timeout. The message that follows must reach the second receive, so a
        // timed-out receive may neither close the connection nor swallow what comes later.
        EXPECT_EQ(textOf(stream, buffer), "go");
        stream.write(asio::buffer(std::string_view("later")));
        textOf(stream, buffer);
    });
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    const PlatformWebSocketException failure = failureOf([&] { (void)socket->receive(controlOf(20ms)); });
    EXPECT_EQ(failure.operation(), WebSocketOperation::RECEIVE);
    EXPECT_EQ(failure.reason(), WebSocketFailure::TIMEOUT);
    EXPECT_EQ(failure.message(), "WebSocket operation timed out");
    socket->sendText("go", controlOf(5s));
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(TextEvent{"later"}));
}

TEST(WebSocketTransport, PingBringsAPongAndAnOversizePingLeavesTheConnectionWorking) {
    const LoopbackServer server = webSocketServer(echo);
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    socket->ping(bytes("beat"), controlOf(5s));
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(PongEvent{bytes("beat")}));
    // The protocol allows a control frame 125 bytes of payload, so 126 is the smallest size to
    // refuse.
    const PlatformWebSocketException oversize =
        failureOf([&] { socket->ping(std::vector<std::uint8_t>(126, 'p'), controlOf(5s)); });
    EXPECT_EQ(oversize.operation(), WebSocketOperation::SEND);
    EXPECT_EQ(oversize.reason(), WebSocketFailure::INVALID_REQUEST);
    // One byte over the limit given to `connect`, which thus holds for sending too. The exchange
    // after it works, so the refusal cannot have left part of a message on the wire.
    const PlatformWebSocketException tooLong = failureOf([&] { socket->sendText(std::string(1 << 20, 'a') + "b", controlOf(5s)); });
    EXPECT_EQ(tooLong.operation(), WebSocketOperation::SEND);
    EXPECT_EQ(tooLong.reason(), WebSocketFailure::MESSAGE_TOO_LARGE);
    socket->sendText("still open", controlOf(5s));
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(TextEvent{"still open"}));
}

TEST(WebSocketTransport, HandshakeAnswersOtherThanTheSwitchFailForWhatTheyAre) {
    // A complete answer with another status is a refused handshake. A connection that ends before
    // or within the answer is an IO failure, and bytes that are not HTTP are a protocol failure.
    // The last three messages are Beast's own error texts.
    const struct {
        std::string answer;  // written after the request, then the server ends the connection
        WebSocketFailure reason;
        std::string message;
    } answers[] = {
        {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", WebSocketFailure::HANDSHAKE,
         "WebSocket handshake refused with HTTP status 403"},
        {"", WebSocketFailure::IO, "end of stream"},
        {"HTTP/1.1 101 Switching", WebSocketFailure::IO, "partial message"},
        {"garbage\r\n\r\n", WebSocketFailure::PROTOCOL, "bad version"},
    };
    for (const auto& [answer, reason, message] : answers) {
        const LoopbackServer server([&answer](LoopbackServer::Socket& socket) {
            beast::flat_buffer buffer;
            beast::http::request<beast::http::string_body> request;
            // The request is read in full first, since closing a socket with unread data may reset
            // the connection and lose the answer.
            beast::http::read(socket, buffer, request);
            asio::write(socket, asio::buffer(answer));
            socket.close();
        });
        const auto transport = makeWebSocketTransport();
        const PlatformWebSocketException failure = failureOf([&] { (void)connect(*transport, url(server)); });
        EXPECT_EQ(failure.operation(), WebSocketOperation::CONNECT) << message;
        EXPECT_EQ(failure.reason(), reason) << message;
        EXPECT_EQ(failure.message(), message);
    }
}

TEST(WebSocketTransport, PeersCloseIsReportedByEveryLaterReceiveAfterTheWaitingMessage) {
    const LoopbackServer server = webSocketServer([](ws::stream<LoopbackServer::Socket&>& stream) {
        // Message and Close go out back to back, so both may be waiting when the client first
        // receives. The message has to be delivered before the Close is reported.
        stream.write(asio::buffer(std::string_view("last words")));
        stream.close(ws::close_reason(ws::close_code::normal, "bye"));
        beast::flat_buffer buffer;
        stream.read(buffer);
    });
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(TextEvent{"last words"}));
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(ClosedEvent{1000, "bye"}));
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(ClosedEvent{1000, "bye"}));
}

// Builds a frame byte by byte, with nothing computed or checked, so that a test can also state a
// wrong length or a forbidden bit. In {0x88, 5, 0x03, 0xE8} with "why", the length 5 is two bytes
// of code and three of reason, and 0x03E8 is 1000.
std::string frameOf(std::initializer_list<int> bytes, std::string_view payload = {}) {
    std::string frame;
    for (const int byte : bytes) {
        frame.push_back(static_cast<char>(byte));
    }
    return frame.append(payload);
}

// What a raw-frame server does once its frame is written.
enum class Then { DROP, HOLD };

// Accepts the handshake and writes `frame` as it is; then drops the TCP
// connection, or holds it until the client drops it and reports that.
LoopbackServer rawFrameServer(std::string frame, Then then, std::promise<void>* dropped = nullptr) {
    return LoopbackServer([frame = std::move(frame), then, dropped](LoopbackServer::Socket& socket) {
        {
            // The stream serves only for the handshake. It refers to the socket without owning it,
            // so the socket stays open after this block and the frame can be written past Beast's
            // own framing.
            ws::stream<LoopbackServer::Socket&> stream(socket);
            stream.accept();
        }
        asio::write(socket, asio::buffer(frame));
        if (then == Then::DROP) {
            socket.close();
            return;
        }
        std::array<char, 256> scratch{};
        // Whatever the client sends is read and thrown away; an error means that the client has
        // ended the connection, and only then is the promise fulfilled.
        beast::error_code error;
        while (!error) {
            (void)socket.read_some(asio::buffer(scratch), error);
        }
        if (dropped != nullptr) {
            dropped->set_value();
        }
    });
}

TEST(WebSocketTransport, PeersCloseIsTakenAsItsFrameArrivesWhateverThePeerDoesNext) {
    const struct {
        const char* name;
        std::string frame;
        ClosedEvent closed;
    } closes[] = {
        {"code and reason", frameOf({0x88, 5, 0x03, 0xE8}, "why"), {1000, "why"}},
        {"no status code", frameOf({0x88, 0}), {1005, ""}},
    };
    for (const auto& [name, frame, closed] : closes) {
        for (const Then then : {Then::DROP, Then::HOLD}) {
            // A promise can be fulfilled once, so each round has its own. In the DROP rounds it
            // stays unfulfilled and is not waited for.
            std::promise<void> dropped;
            const LoopbackServer server = rawFrameServer(frame, then, &dropped);
            const auto transport = makeWebSocketTransport();
            const auto socket = connect(*transport, url(server));
            // The same event comes twice, although in the DROP rounds there is no longer a peer.
            // Code 1005 stands for a Close that carried no code and is not itself sent.
            for (int receive = 0; receive < 2; ++receive) {
                EXPECT_EQ(socket->receive(controlOf(1s)), WebSocketEvent(closed)) << name;
            }
            const PlatformWebSocketException send = failureOf([&] { socket->sendText("late", controlOf(1s)); });
            EXPECT_EQ(send.reason(), WebSocketFailure::CLOSED) << name;
            if (then == Then::HOLD) {
                // With no call waiting, the client ends the teardown within its deadline.
                EXPECT_EQ(dropped.get_future().wait_for(5s), std::future_status::ready) << name;
            }
        }
    }
}

TEST(WebSocketTransport, PeersProtocolViolationIsTheConnectionsFailureAtOnce) {
    // Each frame is meant to break one rule. 0xC3 opens a two-byte character that 0x28 cannot
    // continue. 'a' ^ 1 is the letter masked with the first mask byte, so that frame is correct
    // except that a server must not mask. 0x03E7 is 999 and 0x03ED is 1005, neither allowed on the
    // wire. The last frame spells the length 5 in the longer form meant for 126 and up.
    const struct {
        const char* name;
        std::string frame;
    } violations[] = {
        {"text that is not UTF-8", frameOf({0x81, 2, 0xC3, 0x28})},
        {"continuation of no message", frameOf({0x80, 1}, "a")},
        {"masked frame from the server", frameOf({0x81, 0x81, 1, 2, 3, 4, 'a' ^ 1})},
        {"reserved bit", frameOf({0xC1, 1}, "a")},
        {"reserved opcode", frameOf({0x83, 0})},
        {"Ping of 126 bytes", frameOf({0x89, 126, 0, 126}, std::string(126, 'p'))},
        {"fragmented Ping", frameOf({0x09, 1}, "p")},
        {"close code 999", frameOf({0x88, 2, 0x03, 0xE7})},
        {"close code 1005", frameOf({0x88, 2, 0x03, 0xED})},
        {"close reason that is not UTF-8", frameOf({0x88, 4, 0x03, 0xE8, 0xC3, 0x28})},
        {"length not in its shortest form", frameOf({0x81, 126, 0, 5}, "hello")},
    };
    for (const auto& [name, frame] : violations) {
        for (const Then then : {Then::DROP, Then::HOLD}) {
            const LoopbackServer server = rawFrameServer(frame, then);
            const auto transport = makeWebSocketTransport();
            const auto socket = connect(*transport, url(server));
            // The failure must be the same whether the server drops or holds the connection, and
            // on a second receive as well.
            for (int receive = 0; receive < 2; ++receive) {
                const PlatformWebSocketException failure = failureOf([&] { (void)socket->receive(controlOf(2s)); });
                EXPECT_EQ(failure.operation(), WebSocketOperation::RECEIVE) << name;
                EXPECT_EQ(failure.reason(), WebSocketFailure::PROTOCOL) << name << ": " << failure.message().value_or("");
            }
            const PlatformWebSocketException send = failureOf([&] { socket->sendText("late", controlOf(2s)); });
            EXPECT_EQ(send.operation(), WebSocketOperation::SEND) << name;
            // A later send reports the violation too, rather than a plain CLOSED, so the first
            // cause is not lost.
            EXPECT_EQ(send.reason(), WebSocketFailure::PROTOCOL) << name;
        }
    }
}

TEST(WebSocketTransport, FinishSendsCloseDiscardsUnreadDataAndReleasesTheConnection) {
    std::promise<ws::close_reason> received;
    const LoopbackServer server = webSocketServer([&](ws::stream<LoopbackServer::Socket&>& stream) {
        // Nobody receives this message, so `finish` has to get past it to reach the peer's Close.
        stream.write(asio::buffer(std::string_view("never read")));
        beast::flat_buffer buffer;
        beast::error_code error;
        // Beast answers the client's Close inside the read and then reports an error, which ends
        // the loop; after that the stream holds the received code and reason.
        while (!error) {
            stream.read(buffer, error);
        }
        received.set_value(stream.reason());
    });
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    socket->finish(1000, "done", controlOf(5s));
    const ws::close_reason reason = received.get_future().get();
    EXPECT_EQ(reason.code, ws::close_code::normal);
    EXPECT_EQ(std::string(reason.reason.c_str()), "done");
    EXPECT_EQ(failureOf([&] { socket->sendText("late", controlOf(5s)); }).reason(), WebSocketFailure::CLOSED);
}

TEST(WebSocketTransport, FinishRefusesCodesAndReasonsACloseMayNotCarryAndStaysOpen) {
    const LoopbackServer server = webSocketServer(echo);
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    // The codes are either reserved, such as 1005 and 1006, or outside the usable ranges: 999 and
    // 5000 lie beyond the ends, and 2999 is just below 3000, where codes for applications begin.
    // The last row has a good code, but 124 bytes of reason and 2 of code make 126, one more than
    // a control frame may carry.
    const struct {
        std::int32_t code;
        std::size_t reasonBytes;
    } refused[] = {{999, 0}, {1004, 0}, {1005, 0}, {1006, 0}, {1015, 0}, {2999, 0}, {5000, 0}, {1000, 124}};
    for (const auto& [code, reasonBytes] : refused) {
        const PlatformWebSocketException failure =
            failureOf([&] { socket->finish(code, std::string(reasonBytes, 'r'), controlOf(5s)); });
        EXPECT_EQ(failure.operation(), WebSocketOperation::CLOSE) << code;
        EXPECT_EQ(failure.reason(), WebSocketFailure::INVALID_REQUEST) << code;
    }
    // The echo still works, so no refused call has sent a Close.
    socket->sendText("still open", controlOf(5s));
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(TextEvent{"still open"}));
}

TEST(WebSocketTransport, FinishWithoutThePeersCloseTimesOutAndReleasesTheConnection) {
    // The server reads raw bytes, so it never answers the Close.
    std::promise<void> dropped;
    const LoopbackServer server = webSocketServer([&](ws::stream<LoopbackServer::Socket&>& stream) {
        std::array<char, 256> scratch{};
        beast::error_code error;
        while (!error) {
            (void)stream.next_layer().read_some(asio::buffer(scratch), error);
        }
        dropped.set_value();
    });
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    // The call fails, but the connection must be released all the same: later receives find it
    // closed, and the server's read ends.
    const PlatformWebSocketException failure = failureOf([&] { socket->finish(1000, "", controlOf(50ms)); });
    EXPECT_EQ(failure.operation(), WebSocketOperation::CLOSE);
    EXPECT_EQ(failure.reason(), WebSocketFailure::TIMEOUT);
    EXPECT_EQ(failureOf([&] { (void)socket->receive(controlOf(5s)); }).reason(), WebSocketFailure::CLOSED);
    EXPECT_EQ(dropped.get_future().wait_for(5s), std::future_status::ready);
}

TEST(WebSocketTransport, SendThatTimesOutDropsTheConnection) {
    // The server reads nothing until the client's send has timed out, so the
    // socket buffers fill up; then it reads until the connection ends.
    std::promise<void> timedOut;
    std::promise<void> dropped;
    const LoopbackServer server = webSocketServer([&](ws::stream<LoopbackServer::Socket&>& stream) {
        // Waits without a time limit, so the test has to fulfil the promise on its way out.
        timedOut.get_future().wait();
        std::array<char, 65536> scratch{};
        beast::error_code error;
        while (!error) {
            (void)stream.next_layer().read_some(asio::buffer(scratch), error);
        }
        dropped.set_value();
    });
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    const std::string message(1 << 20, 'm');
    std::optional<PlatformWebSocketException> failure;
    // Each message is one mebibyte, so the loop offers at most 256 MiB. The bound only ends a run
    // in which the buffers never fill; normally a send fails much earlier.
    for (int sent = 0; !failure && sent < 256; ++sent) {
        try {
            socket->sendText(message, controlOf(200ms));
        } catch (const PlatformWebSocketException& timeout) {
            failure = timeout;
        }
    }
    // Comes before the assertion, which may leave the test at once while the server is still
    // waiting for this.
    timedOut.set_value();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason(), WebSocketFailure::TIMEOUT);
    // A message cut off partway cannot be followed by another, so a send that timed out costs the
    // connection and not only the message.
    EXPECT_EQ(failureOf([&] { socket->sendText("late", controlOf(5s)); }).reason(), WebSocketFailure::CLOSED);
    EXPECT_EQ(dropped.get_future().wait_for(5s), std::future_status::ready);
}

TEST(WebSocketTransport, SecondReceiveIsBusyWhileTheFirstWaits) {
    const LoopbackServer server = webSocketServer(echo);
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    // The two receives race for the start: the one that comes second is busy,
    // so the first tries until it is the one waiting, and the probes here
    // until they meet it waiting.
    auto first = std::async(std::launch::async, [&] {
        for (;;) {
            try {
                // Tries again on BUSY alone; another failure travels through the future and comes
                // out at `get`.
                return socket->receive(controlOf(5s));
            } catch (const PlatformWebSocketException& failure) {
                if (failure.reason() != WebSocketFailure::BUSY) {
                    throw;
                }
            }
        }
    });
    // A probe that found the socket free leaves a pause before the next one, so the first receive gets its turn
    // even on a loaded machine; the deadline only ends a run that never meets it.
    std::optional<PlatformWebSocketException> busy;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!busy && std::chrono::steady_clock::now() < deadline) {
        // A probe fails with BUSY while the other receive holds the connection, and with TIMEOUT
        // after 1 ms when it had the connection to itself. It cannot take a message, as the server
        // only echoes and nothing has been sent yet.
        const PlatformWebSocketException failure = failureOf([&] { (void)socket->receive(controlOf(1ms)); });
        if (failure.reason() == WebSocketFailure::BUSY) {
            busy = failure;
        } else {
            std::this_thread::sleep_for(2ms);
        }
    }
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->message(), "Only one receive operation may be active");
    // Sent only now, when the probes are over, so that the first receive is the one to get the
    // echo.
    socket->sendText("for the first", controlOf(5s));
    EXPECT_EQ(first.get(), WebSocketEvent(TextEvent{"for the first"}));
}

TEST(WebSocketTransport, SendsAndReceivesFromTwoThreadsShareTheConnection) {
    const LoopbackServer server = webSocketServer(echo);
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    constexpr int messages = 2000;
    // Receiving has to run alongside sending: the server echoes each message before it reads the
    // next, so with nobody taking the echoes both directions could fill up and stall.
    auto received = std::async(std::launch::async, [&] {
        std::vector<WebSocketEvent> events;
        for (int i = 0; i < messages; ++i) {
            events.push_back(socket->receive(controlOf(10s)));
        }
        return events;
    });
    for (int i = 0; i < messages; ++i) {
        socket->sendText(std::to_string(i), controlOf(10s));
    }
    const std::vector<WebSocketEvent> events = received.get();
    for (int i = 0; i < messages; ++i) {
        // The server echoes in order, so event number i must carry the text i. A lost, doubled or
        // swapped message fails here, and the assertion stops at the first mismatch instead of
        // reporting thousands.
        ASSERT_EQ(events[static_cast<std::size_t>(i)], WebSocketEvent(TextEvent{std::to_string(i)})) << i;
    }
}

TEST(WebSocketTransport, CloseFromAnotherThreadEndsAWaitingReceiveAndDropsTheConnection) {
    std::promise<void> dropped;
    const LoopbackServer server = webSocketServer([&](ws::stream<LoopbackServer::Socket&>& stream) {
        beast::flat_buffer buffer;
        beast::error_code error;
        stream.read(buffer, error);
        dropped.set_value();
    });
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    auto receive =
        std::async(std::launch::async, [&] { return failureOf([&] { (void)socket->receive(controlOf(10s)); }); });
    // Gives the receive time to start waiting. Should it start later, it meets a closed connection
    // and fails with the same reason, so a slow machine does not break the test.
    std::this_thread::sleep_for(20ms);
    socket->close();
    EXPECT_EQ(receive.get().reason(), WebSocketFailure::CLOSED);
    // The server's read ends only if the client really lets go of the connection, so this checks
    // more than the client's own state.
    EXPECT_EQ(dropped.get_future().wait_for(5s), std::future_status::ready);
}

TEST(WebSocketTransport, PeersPingIsAnsweredWhileAReceiveWaits) {
    const LoopbackServer server = webSocketServer([](ws::stream<LoopbackServer::Socket&>& stream) {
        bool ponged = false;
        // Beast hands over control frames only while a read runs, so this is called from within
        // the reads below. The Pong was sent before "after", so the flag is settled by the time
        // that text has been read.
        stream.control_callback(
            [&](ws::frame_type kind, beast::string_view) { ponged = ponged || kind == ws::frame_type::pong; });
        stream.ping("beat");
        beast::flat_buffer buffer;
        EXPECT_EQ(textOf(stream, buffer), "after");
        stream.write(asio::buffer(std::string_view(ponged ? "ponged" : "no pong")));
        textOf(stream, buffer);
    });
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    // The Ping itself is not an event for the caller: the receive sees nothing and times out, yet
    // the Pong must have gone out meanwhile.
    EXPECT_EQ(failureOf([&] { (void)socket->receive(controlOf(1s)); }).reason(), WebSocketFailure::TIMEOUT);
    socket->sendText("after", controlOf(5s));
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(TextEvent{"ponged"}));
}

TEST(WebSocketTransport, PeersPingIsAnsweredWhileNoCallWaits) {
    const LoopbackServer server = webSocketServer([](ws::stream<LoopbackServer::Socket&>& stream) {
        stream.ping("beat");
        std::this_thread::sleep_for(500ms);
        // The client has sent nothing since the handshake, so bytes waiting on the raw socket can
        // only be its Pong. Looking below the WebSocket stream avoids a read that would block if
        // none had come.
        const bool ponged = stream.next_layer().available() > 0;
        stream.write(asio::buffer(std::string_view(ponged ? "ponged" : "no pong")));
        beast::flat_buffer buffer;
        stream.read(buffer);  // the Pong, then until the client drops the connection
    });
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    // Longer than the server's 500 ms, so the server has already made up its mind when the client
    // makes its first call. A client that answers Pings only during its calls would get "no pong".
    std::this_thread::sleep_for(1s);  // a program busy elsewhere
    EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(TextEvent{"ponged"}));
}

TEST(WebSocketTransport, ClosedConnectionRefusesSendsAndReceives) {
    const LoopbackServer server = webSocketServer(echo);
    const auto transport = makeWebSocketTransport();
    const auto socket = connect(*transport, url(server));
    socket->close();
    // Closing twice must be harmless.
    socket->close();
    const PlatformWebSocketException send = failureOf([&] { socket->sendText("x", controlOf(5s)); });
    EXPECT_EQ(send.operation(), WebSocketOperation::SEND);
    EXPECT_EQ(send.reason(), WebSocketFailure::CLOSED);
    EXPECT_EQ(send.message(), "WebSocket is closed");
    const PlatformWebSocketException receive = failureOf([&] { (void)socket->receive(controlOf(5s)); });
    EXPECT_EQ(receive.reason(), WebSocketFailure::CLOSED);
}

// Arguments for one `connect` that must be refused, with the exact message expected.
struct RefusedConnect {
    std::string uri;
    std::vector<http::PlatformHttpHeader> headers;
    std::vector<std::string> subprotocols;
    std::int32_t maximumMessageBytes;
    std::string message;
};

TEST(WebSocketTransport, RefusesBadConnectsBeforeAnyNetworkActivity) {
    const LoopbackServer server = webSocketServer(echo);
    const std::string base = url(server);
    // Each row breaks one rule and keeps the rest valid, so the message shows which check refused
    // it. A line break in a header value appears escaped in the message, as a backslash and an n.
    const std::vector<RefusedConnect> cases{
        {base, {}, {}, 0, "maximumMessageBytes must be positive"},
        {"http://127.0.0.1/", {}, {}, 10, "invalid URI scheme http"},
        {base, {{"sec-websocket-key", "x"}}, {}, 10, "Illegal header: sec-websocket-key"},
        {base, {{"Host", "x"}}, {}, 10, "restricted header name: \"Host\""},
        {base, {{"X-A", "a\nb"}}, {}, 10, "invalid header value: \"a\\nb\""},
        {base, {}, {"chat", "chat"}, 10, "duplicate subprotocol: \"chat\""},
        {base, {}, {"a b"}, 10, "invalid subprotocol: \"a b\""},
    };
    const auto transport = makeWebSocketTransport();
    for (const RefusedConnect& refused : cases) {
        const PlatformWebSocketException failure = failureOf([&] {
            (void)transport->connect(refused.uri, refused.headers, refused.subprotocols, refused.maximumMessageBytes,
                                     controlOf(5s));
        });
        EXPECT_EQ(failure.operation(), WebSocketOperation::CONNECT) << refused.message;
        EXPECT_EQ(failure.reason(), WebSocketFailure::INVALID_REQUEST) << refused.message;
        EXPECT_EQ(failure.message(), refused.message);
    }
    // The server has counted no connection, so the arguments were checked before a socket was
    // opened to it.
    EXPECT_EQ(server.connections(), 0);
}

TEST(WebSocketTransport, RefusedPortIsConnect) {
    const auto transport = makeWebSocketTransport();
    const testing::RefusedPort refused;
    const PlatformWebSocketException failure = failureOf([&] {
        (void)connect(*transport, "ws://127.0.0.1:" + std::to_string(refused.port()) + "/");
    });
    EXPECT_EQ(failure.operation(), WebSocketOperation::CONNECT);
    // The reason CONNECT is for a TCP connection that could not be made; the operation of the same
    // name also covers failed handshakes and refused arguments.
    EXPECT_EQ(failure.reason(), WebSocketFailure::CONNECT);
}

LoopbackServer secureEchoServer(asio::ssl::context& tls) {
    // The TLS context is held by reference, so the caller must keep it alive longer than the
    // server.
    return LoopbackServer([&tls](LoopbackServer::Socket& socket) {
        ws::stream<asio::ssl::stream<LoopbackServer::Socket&>> stream(socket, tls);
        // The TLS handshake has to be complete before the WebSocket one, which travels inside it.
        stream.next_layer().handshake(asio::ssl::stream_base::server);
        stream.accept();
        beast::flat_buffer buffer;
        for (;;) {
            buffer.clear();
            stream.read(buffer);
            // Replies are text, the stream's default, whatever came in; that is enough here
            // because the client sends only text.
            stream.write(buffer.data());
        }
    });
}

TEST(WebSocketTransport, SecureConnectionVerifiesTheServersName) {
    // The default names cover both the host name and the address, so each host tried below finds a
    // matching entry.
    const auto certificate = testing::TestCertificate::make();
    auto tls = testing::serverTlsContext(certificate);
    const LoopbackServer server = secureEchoServer(tls);
    // The certificate signs itself, so handing it over as an authority is what makes the server
    // acceptable.
    const auto trusting = makeWebSocketTransport({certificate.certificatePem});
    for (const char* host : {"localhost", "127.0.0.1"}) {
        const auto socket = connect(*trusting, url(server, "wss", host));
        socket->sendText(host, controlOf(5s));
        EXPECT_EQ(socket->receive(controlOf(5s)), WebSocketEvent(TextEvent{host}));
    }
    // The same server and a matching name, but without the certificate as an authority: the
    // failure is due to trust alone.
    const auto untrusting = makeWebSocketTransport();
    const PlatformWebSocketException failure =
        failureOf([&] { (void)connect(*untrusting, url(server, "wss", "localhost")); });
    EXPECT_EQ(failure.operation(), WebSocketOperation::CONNECT);
    EXPECT_EQ(failure.reason(), WebSocketFailure::TLS);
}

}  // namespace
}  // namespace vesk::platform::websocket
