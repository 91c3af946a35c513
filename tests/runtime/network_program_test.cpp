/*
 * Compiles short guest programs, runs them on a scripted platform and compares two records: the
 * text the program printed and the calls the transports received. ScriptedPlatform owns one HTTP
 * and one WebSocket transport, whose answers depend on words in the request URI or on what has
 * already been read or closed. Guest code catches the resulting exceptions and prints their
 * fields, so the expected output shows how a platform failure looks to a program. A test keeps its
 * own pointer to the platform in order to inspect the transports after the run.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "execution/execution_context.hpp"
#include "execution/memory_writer.hpp"
#include "runtime/probe_program.hpp"
#include "runtime/program_preparation.hpp"
#include "support/failures.hpp"
#include "truffle/intrinsics/network_capabilities.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

// std.http and std.websocket over scripted transports: what the intrinsics
// hand the platform, what they make of its answers and failures, and a
// platform without the network.
namespace vesk::runtime {
namespace {

using namespace truffle;

// Copies the bytes as they are, with no change of encoding.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Answers its chunks, then the end; its close fails as scripted.
class ScriptedResponse final : public PlatformHttpResponse {
public:
    ScriptedResponse(std::string uri, std::deque<std::string> chunks, bool closeFails)
        : uri_(std::move(uri)), chunks_(std::move(chunks)), closeFails_(closeFails) {}

    // Not the common 200, so the 201 in the guest's output shows that the status was passed
    // through.
    std::int32_t status() const noexcept override { return 201; }
    const std::vector<PlatformHttpHeader>& headers() const noexcept override { return headers_; }
    PlatformRead read(std::int32_t maximumBytes) override {
        // Checked before the chunks, so a closed response fails even if data is left or the end
        // was already reached.
        if (closed_) {
            throw PlatformHttpException(HttpOperation::READ, HttpFailure::CLOSED, uri_, "HTTP response body is closed",
                                        std::make_exception_ptr(base::StateError(std::string("closed"))));
        }
        if (chunks_.empty()) {
            return PlatformRead::eof();
        }
        // A chunk longer than maximumBytes is cut and its tail is lost with the pop below, so
        // scripted chunks should be shorter than the size the reader asks for. Those used here
        // have three and two bytes.
        std::string chunk = chunks_.front().substr(0, static_cast<std::size_t>(maximumBytes));
        chunks_.pop_front();
        const auto length = static_cast<std::int32_t>(chunk.size());
        return PlatformRead::data(bytesOf(chunk), length);
    }
    void close() override {
        // Set before the scripted failure is thrown, so the response counts as closed even when
        // close fails.
        closed_ = true;
        if (closeFails_) {
            throw PlatformHttpException(HttpOperation::CLOSE, HttpFailure::IO, uri_, "reset while closing",
                                        std::make_exception_ptr(base::StateError(std::string("reset"))));
        }
    }

private:
    const std::string uri_;
    // The repeated "set-cookie" name checks that equal names are neither merged nor reordered on
    // their way to the guest.
    const std::vector<PlatformHttpHeader> headers_{{"date", "today"}, {"set-cookie", "a=1"}, {"set-cookie", "b=2"}};
    std::deque<std::string> chunks_;
    const bool closeFails_;
    bool closed_ = false;
};

// Records each request; a URI with "close-fails" gives a response whose
// close fails, one with "refused" a CONNECT failure.
class ScriptedHttp final : public HttpTransport {
public:
    std::unique_ptr<PlatformHttpResponse> send(const PlatformHttpRequest& request,
                                               const OperationControl& control) override {
        // Recorded before the check for "refused", so a request that fails to connect is counted
        // too.
        requests.push_back(request);
        timeouts.push_back(control.timeout());
        if (request.uri().find("refused") != std::string::npos) {
            throw PlatformHttpException(HttpOperation::SEND, HttpFailure::CONNECT, request.uri(), "Connection refused",
                                        std::make_exception_ptr(base::StateError(std::string("refused"))));
        }
        // The body arrives as "hel" and "lo", so the guest gets "hello" only if readAll goes on
        // past the first chunk and joins the pieces.
        return std::make_unique<ScriptedResponse>(request.uri(), std::deque<std::string>{"hel", "lo"},
                                                  request.uri().find("close-fails") != std::string::npos);
    }

    std::vector<PlatformHttpRequest> requests;
    // Filled together with requests, so equal positions in the two vectors belong to the same
    // send.
    std::vector<PlatformDuration> timeouts;
};

// Hands out its events in order, then times out; records what was sent.
class ScriptedSocket final : public PlatformWebSocket {
public:
    explicit ScriptedSocket(std::deque<WebSocketEvent> events) : events_(std::move(events)) {}

    const std::string& uri() const noexcept override { return uri_; }
    void sendText(std::string_view text, const OperationControl&) override { sent.emplace_back(text); }
    void sendBinary(std::span<const std::uint8_t> data, const OperationControl&) override {
        // Binary data is stored as plain text without a mark, so in sent it looks the same as a
        // text message; pings and finishes carry a prefix.
        sent.emplace_back(data.begin(), data.end());
    }
    void ping(std::span<const std::uint8_t> data, const OperationControl&) override {
        sent.push_back("ping " + std::string(data.begin(), data.end()));
    }
    WebSocketEvent receive(const OperationControl&) override {
        // Checked before the events, so receiving after a close gives CLOSED, not TIMEOUT, even
        // with the script used up.
        if (closes > 0) {
            throw PlatformWebSocketException(WebSocketOperation::RECEIVE, WebSocketFailure::CLOSED, uri_,
                                             "WebSocket is closed");
        }
        // Stands in for a quiet peer: the failure comes at once, without waiting for the timeout
        // in the control.
        if (events_.empty()) {
            throw PlatformWebSocketException(WebSocketOperation::RECEIVE, WebSocketFailure::TIMEOUT, uri_,
                                             "WebSocket operation timed out");
        }
        WebSocketEvent event = std::move(events_.front());
        events_.pop_front();
        return event;
    }
    void finish(std::int32_t code, std::string_view reason, const OperationControl&) override {
        // Records the call but leaves closes alone, so a closed socket after a finish means that
        // the caller also called close.
        sent.push_back("finish " + std::to_string(code) + " " + std::string(reason));
    }
    std::string subprotocol() const override { return "chat"; }
    // Counts the calls where a flag would do for receive, so a test can prove that the socket was
    // closed exactly once.
    void close() override { ++closes; }

    std::vector<std::string> sent;
    int closes = 0;

private:
    const std::string uri_ = "ws://relay/socket";
    std::deque<WebSocketEvent> events_;
};

class ScriptedWebSockets final : public WebSocketTransport {
public:
    // Each connect returns the same socket, so later connections share its remaining events and
    // its sent list. Just the arguments of the latest call are kept.
    std::shared_ptr<PlatformWebSocket> connect(const std::string& uri, const std::vector<PlatformHttpHeader>& headers,
                                               const std::vector<std::string>& subprotocols, std::int32_t limit,
                                               const OperationControl&) override {
        connected = {uri, headers, subprotocols, limit};
        return socket;
    }

    struct Connect {
        std::string uri;
        std::vector<PlatformHttpHeader> headers;
        std::vector<std::string> subprotocols;
        std::int32_t limit = 0;
    };
    std::optional<Connect> connected;
    // One event of each of the four variants. The text holds a two-byte UTF-8 character, and the
    // binary event is empty, which must reach the guest as empty data and not as a missing value.
    const std::shared_ptr<ScriptedSocket> socket = std::make_shared<ScriptedSocket>(std::deque<WebSocketEvent>{
        TextEvent{"h\xC3\xA9llo"}, BinaryEvent{{}}, PongEvent{bytesOf("p")}, ClosedEvent{1000, "bye"}});
};

// PlatformServices is what the execution context takes, and NetworkCapabilities adds the
// transports. The placeholder platform in the last test fails on the same kind of calls.
class ScriptedPlatform final : public execution::PlatformServices, public NetworkCapabilities {
public:
    const std::shared_ptr<HttpTransport>& httpTransport() const override { return http_; }
    const std::shared_ptr<WebSocketTransport>& webSocketTransport() const override { return webSockets_; }

    // The downcast holds because http_ is created as a ScriptedHttp below and is not assigned
    // again; the same goes for the WebSocket transport.
    [[nodiscard]] ScriptedHttp& http() const { return static_cast<ScriptedHttp&>(*http_); }
    [[nodiscard]] ScriptedWebSockets& webSockets() const { return static_cast<ScriptedWebSockets&>(*webSockets_); }

private:
    std::shared_ptr<HttpTransport> http_ = std::make_shared<ScriptedHttp>();
    std::shared_ptr<WebSocketTransport> webSockets_ = std::make_shared<ScriptedWebSockets>();
};

// Runs `text` (package probe) on `platform`; its output.
std::string run(const std::string& text, std::shared_ptr<execution::PlatformServices> platform) {
    const auto program = prepareProgram(probe::compileProbe(text), standardIntrinsics(), "probe");
    const auto output = std::make_shared<testing::MemoryWriter>();
    // A failure that the guest does not catch leaves through this call, and then no output is
    // returned. The last test relies on that.
    program->execute(execution::ExecutionContext::create({.output = output, .platform = std::move(platform)}));
    return output->text();
}

TEST(NetworkProgram, HttpRequestsReachTheTransportAndResponsesAndFailuresComeBack) {
    const auto platform = std::make_shared<ScriptedPlatform>();
    // The first response is read inside use, which closes it, so the later read has to fail. The
    // second request has "close-fails" in its URI and the third "refused", which select the
    // failures scripted in ScriptedHttp and ScriptedResponse.
    const std::string output = run(R"(
import std.http.HeaderMap
import std.http.HttpException
import std.http.HttpMethod
import std.http.Uri
import std.http.get
import std.http.request
import std.http.systemHttpClient
import std.io.TextEncoding
import std.io.decodeText
import std.io.encodeText
import std.io.readAll
import std.io.use
import std.time.duration

fun main() {
    let client = systemHttpClient()
    let response = client.send(
        request: request(method: HttpMethod.Put, uri: Uri(value: "http://local/items"),
                         headers: HeaderMap(k1: "Accept", v1: "text/plain", k2: "Accept", v2: "text/html"),
                         body: encodeText(text: "payload", encoding: TextEncoding.Utf8)),
        timeout: duration(seconds: 2L, nanoseconds: 500))
    printLine(response.status().code)
    for header in response.headers().values {
        printLine(header.name ++ "=" ++ header.value)
    }
    let body = use(resource: response, body: { readAll(reader: response, maximumBytes: 100) })
    printLine(decodeText(content: body, encoding: TextEncoding.Utf8))
    try {
        let chunk = response.read(maximumBytes: 10)
    } catch e: HttpException {
        printLine(e.code ++ " " ++ e.operation ++ " " ++ e.message)
    }
    let failing = client.send(request: get(uri: Uri(value: "http://local/close-fails?token=secret")),
                              timeout: duration(seconds: 1L, nanoseconds: 0))
    try {
        failing.close()
    } catch e: HttpException {
        printLine(e.code ++ " " ++ e.operation ++ " " ++ e.reason ++ " " ++ e.message)
    }
    try {
        let refused = client.send(request: get(uri: Uri(value: "http://refused/")),
                                  timeout: duration(seconds: 1L, nanoseconds: 0))
    } catch e: HttpException {
        printLine(e.code ++ " " ++ e.operation ++ " " ++ e.uri.value)
    }
}
)",
                                   platform);
    // The first exception comes from reading after use has closed the response, the second from a
    // close that fails, and the third from the send itself. The codes follow the failure (CLOSED,
    // IO, CONNECT), while the operation says which call met it.
    EXPECT_EQ(output,
              "201\ndate=today\nset-cookie=a=1\nset-cookie=b=2\nhello\n"
              "VESK-HTTP-CLOSED HttpOperation.Read HTTP response body is closed\n"
              "VESK-HTTP-IO HttpOperation.Close HttpFailure.Io reset while closing\n"
              "VESK-HTTP-CONNECT HttpOperation.Send http://refused/\n");
    const ScriptedHttp& http = platform->http();
    // The refused request is the third: it reached the transport, which recorded it before
    // failing.
    ASSERT_EQ(http.requests.size(), 3U);
    const PlatformHttpRequest& put = http.requests.front();
    EXPECT_EQ(put.method(), HttpMethod::PUT);
    EXPECT_EQ(put.uri(), "http://local/items");
    // Both "Accept" entries arrive separately and in the order in which the guest wrote them.
    EXPECT_EQ(put.headers(), (std::vector<PlatformHttpHeader>{{"Accept", "text/plain"}, {"Accept", "text/html"}}));
    EXPECT_EQ(put.body(), bytesOf("payload"));
    // Seconds and nanoseconds arrive unchanged, with the 500 nanoseconds not rounded away.
    EXPECT_EQ(http.timeouts.front(), PlatformDuration(2, 500));
    EXPECT_EQ(http.requests[1].method(), HttpMethod::GET);
    // A GET has no body at all, which is different from a body of zero bytes.
    EXPECT_FALSE(http.requests[1].body().has_value());
}

TEST(NetworkProgram, WebSocketEventsBecomeTheirVariantsAndFailuresWebSocketExceptions) {
    const auto platform = std::make_shared<ScriptedPlatform>();
    // The loop takes the four scripted events, so the fifth receive finds the script empty and
    // times out. The send with a zero duration checks the timeout rule, and the receive after
    // finish checks that the socket is closed by then.
    const std::string output = run(R"(
import std.http.HeaderMap
import std.http.Uri
import std.io.TextEncoding
import std.io.decodeText
import std.io.encodeText
import std.time.duration
import std.websocket.WebSocketEvent
import std.websocket.WebSocketException
import std.websocket.connectWebSocket

fun describe(event: WebSocketEvent): String {
    return switch event {
        case Text(let text) { yield "text " ++ text }
        case Binary(let data) { yield "binary [" ++ decodeText(content: data, encoding: TextEncoding.Utf8) ++ "]" }
        case Pong(let data) { yield "pong " ++ decodeText(content: data, encoding: TextEncoding.Utf8) }
        case Closed(let code, let reason) { yield "closed " ++ code ++ " " ++ reason }
    }
}

fun main() {
    let timeout = duration(seconds: 1L, nanoseconds: 0)
    let socket = connectWebSocket(uri: Uri(value: "ws://relay/socket"), timeout: timeout,
                                  headers: HeaderMap(k1: "Authorization", v1: "Bearer t"),
                                  subprotocols: ["chat", "json"], maximumMessageBytes: 64)
    printLine(socket.subprotocol())
    socket.sendText(text: "out", timeout: timeout)
    socket.sendBinary(data: encodeText(text: "raw", encoding: TextEncoding.Utf8), timeout: timeout)
    socket.ping(data: encodeText(text: "p", encoding: TextEncoding.Utf8), timeout: timeout)
    var remaining = 4
    while remaining > 0 {
        printLine(describe(event: socket.receive(timeout: timeout)))
        remaining = remaining - 1
    }
    try {
        let quiet = socket.receive(timeout: timeout)
    } catch e: WebSocketException {
        printLine(e.code ++ " " ++ e.operation ++ " " ++ e.uri.value)
    }
    try {
        socket.sendText(text: "never", timeout: duration(seconds: 0L, nanoseconds: 0))
    } catch e: WebSocketException {
        printLine(e.code ++ " " ++ e.operation ++ " " ++ e.message)
    }
    socket.finish(code: 1000, reason: "done", timeout: timeout)
    try {
        let late = socket.receive(timeout: timeout)
    } catch e: WebSocketException {
        printLine(e.code ++ " " ++ e.operation)
    }
    socket.close()
}
)",
                                   platform);
    // The event lines follow the order of the script, with "binary []" for the empty data. The
    // zero timeout is reported as an invalid request of the Send operation.
    EXPECT_EQ(output,
              "chat\ntext h\xC3\xA9llo\nbinary []\npong p\nclosed 1000 bye\n"
              "VESK-WS-TIMEOUT WebSocketOperation.Receive ws://relay/socket\n"
              "VESK-WS-INVALID-REQUEST WebSocketOperation.Send timeout must be positive\n"
              "VESK-WS-CLOSED WebSocketOperation.Receive\n");
    const ScriptedWebSockets& webSockets = platform->webSockets();
    ASSERT_TRUE(webSockets.connected.has_value());
    EXPECT_EQ(webSockets.connected->uri, "ws://relay/socket");
    EXPECT_EQ(webSockets.connected->headers, (std::vector<PlatformHttpHeader>{{"Authorization", "Bearer t"}}));
    EXPECT_EQ(webSockets.connected->subprotocols, (std::vector<std::string>{"chat", "json"}));
    // The limit of 64 comes from maximumMessageBytes and is handed over without change.
    EXPECT_EQ(webSockets.connected->limit, 64);
    // The text "never" is missing, so the zero timeout was refused before the socket was called.
    EXPECT_EQ(webSockets.socket->sent, (std::vector<std::string>{"out", "raw", "ping p", "finish 1000 done"}));
    // The finish released the resource; the explicit close after it does nothing more.
    EXPECT_EQ(webSockets.socket->closes, 1);
}

TEST(NetworkProgram, TextWithAnUnpairedSurrogateIsRefusedBeforeAnythingIsSent) {
    const auto platform = std::make_shared<ScriptedPlatform>();
    const std::string output = run(R"(
import std.http.HeaderMap
import std.http.HttpException
import std.http.Uri
import std.http.HttpMethod
import std.http.request
import std.http.systemHttpClient
import std.json.fromJson
import std.time.duration
import std.websocket.WebSocketException
import std.websocket.connectWebSocket

fun main() {
    let lone = fromJson<String>(value: "\"a\\ud800\"")
    let timeout = duration(seconds: 1L, nanoseconds: 0)
    try {
        let response = systemHttpClient().send(
            request: request(method: HttpMethod.Get, uri: Uri(value: "http://local/"),
                             headers: HeaderMap(k1: "X-Token", v1: lone), body: null),
            timeout: timeout)
    } catch e: HttpException {
        printLine(e.code ++ " " ++ e.operation ++ " " ++ e.message)
    }
    try {
        let refused = connectWebSocket(uri: Uri(value: "ws://relay/socket"), timeout: timeout,
                                       headers: HeaderMap(k1: "X-Token", v1: lone), subprotocols: [],
                                       maximumMessageBytes: 64)
    } catch e: WebSocketException {
        printLine(e.code ++ " " ++ e.operation ++ " " ++ e.message)
    }
    let socket = connectWebSocket(uri: Uri(value: "ws://relay/socket"), timeout: timeout, subprotocols: [],
                                  maximumMessageBytes: 64)
    try {
        socket.sendText(text: lone, timeout: timeout)
    } catch e: WebSocketException {
        printLine(e.code ++ " " ++ e.operation ++ " " ++ e.message)
    }
    socket.sendText(text: "after", timeout: timeout)
    socket.close()
}
)",
                                   platform);
    // The same text is refused in three places: as an HTTP header, as a header of the WebSocket
    // handshake and as a message. The header errors name the header but do not repeat its value.
    EXPECT_EQ(output,
              "VESK-HTTP-INVALID-REQUEST HttpOperation.Send invalid header value: \"X-Token\" holds an unpaired "
              "surrogate\n"
              "VESK-WS-INVALID-REQUEST WebSocketOperation.Connect invalid header value: \"X-Token\" holds an "
              "unpaired surrogate\n"
              "VESK-WS-INVALID-REQUEST WebSocketOperation.Send text holds an unpaired surrogate\n");
    // No request was recorded, so the header check ran before the transport was called.
    EXPECT_TRUE(platform->http().requests.empty());
    // A refused message leaves the socket usable: the next text goes out, and it is the only one
    // recorded.
    EXPECT_EQ(platform->webSockets().socket->sent, std::vector<std::string>{"after"});
}

TEST(NetworkProgram, APlatformWithoutTheNetworkFailsAsItsCapability) {
    // The text stops inside main, after the timeout is defined. A case adds one call and the loop
    // adds the closing brace, so the imports serve both programs although either uses just some of
    // them.
    const std::string imports =
        "import std.http.Uri\nimport std.http.get\nimport std.http.systemHttpClient\nimport std.time.duration\n"
        "import std.websocket.connectWebSocket\n\nfun main() {\n    let timeout = duration(seconds: 1L, nanoseconds: 0)\n";
    // Pairs the call with a part of the expected message; the first starts with a lower-case
    // "http" and the comparison is exact.
    const std::pair<std::string, std::string> cases[] = {
        {"    let response = systemHttpClient().send(request: get(uri: Uri(value: \"http://h/\")), timeout: timeout)\n",
         "http capability is unavailable"},
        {"    let socket = connectWebSocket(uri: Uri(value: \"ws://h/\"), timeout: timeout)\n",
         "WebSocket capability is unavailable"}};
    for (const auto& [call, message] : cases) {
        // The guest has no try block, so the failure passes through run and is caught by
        // failureOf.
        const auto failure = vesk::testing::failureOf<base::Failure>(
            [&] { return run(imports + call + "}\n", execution::PlatformServices::placeholder()); });
        // Has to stop the test if nothing was thrown, because the next check dereferences the
        // failure.
        ASSERT_TRUE(failure.has_value()) << message;
        // Looks for the text anywhere in the message, so words around it do not matter, and prints
        // the full message if it is missing.
        EXPECT_NE(base::messageOf(*failure).find(message), std::string::npos) << base::messageOf(*failure);
    }
}

}  // namespace
}  // namespace vesk::runtime
