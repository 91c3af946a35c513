// The harness against its own reference agent: what the agent's tests rely on
// (chunking both ways, tunnels, reconnection, Pongs, failing waits) works.
#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <memory>

#include "relay/local_services.hpp"
#include "relay/reference_agent.hpp"
#include "relay/test_relay.hpp"

namespace vesk::relay::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;

// The values of the response headers called `name`, in order.
std::vector<std::string> valuesOf(const Headers& headers, std::string_view name) {
    std::vector<std::string> values;
    for (const Header& header : headers) {
        if (header.name == name) {
            values.push_back(header.value);
        }
    }
    return values;
}

class RelayHarnessTest : public ::testing::Test {
protected:
    // Takes the oldest connection not yet handed out and completes the greeting. The agent's own
    // hello has to be taken first: hello() expects "ready" at the head of the inbox and would fail
    // on a leftover "agent.hello".
    std::shared_ptr<AgentConnection> adopted() {
        auto connection = relay.awaitAgent();
        connection->awaitAgentHello();
        connection->hello();
        return connection;
    }

    // Declared in this order because the agent needs the URLs of the other two; members are
    // destroyed in reverse, so the agent is gone before the relay and the services are.
    LocalServices services;
    TestRelay relay;
    std::unique_ptr<ReferenceAgent> agent = std::make_unique<ReferenceAgent>(relay.controlUrl(), services.baseUrl());
};

TEST_F(RelayHarnessTest, ForwardsARequestByteExactHeadersIncluded) {
    const auto connection = adopted();
    const std::string body = largeBody(20'000);
    const Response response = connection->request(
        "r1", "POST", "/echo?x=1&y=%20", {{"X-One", "a  b"}, {"X-Multi", "1"}, {"X-Multi", "2"}}, body);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, body);
    // 20000 bytes are two full chunks of 8192 and the remaining 3616.
    EXPECT_EQ(response.chunkSizes, (std::vector<std::size_t>{8192, 8192, 3616}));
    EXPECT_EQ(valuesOf(response.headers, "X-Echo-Method"), std::vector<std::string>{"POST"});
    EXPECT_EQ(valuesOf(response.headers, "X-Echo-Target"), std::vector<std::string>{"/echo?x=1&y=%20"});
    const std::vector<std::string> sent = valuesOf(response.headers, "X-Echo-Header");
    const std::vector<std::string> ours{"X-One: a  b", "X-Multi: 1", "X-Multi: 2"};
    // The search yields an empty range unless the three lines stand next to each other in this
    // order, so other headers may come before or after them but not between.
    EXPECT_TRUE(std::ranges::search(sent, ours).size() == ours.size()) << ::testing::PrintToString(sent);
    agent->awaitStatus("ready");
    EXPECT_EQ(agent->statuses(), (std::vector<std::string>{"connecting", "relay-connected", "ready"}));
}

TEST_F(RelayHarnessTest, DownloadsLargeEmptyAndNonOkAnswers) {
    const auto connection = adopted();
    const Response large = connection->request("large", "GET", "/large?bytes=1048581");
    EXPECT_EQ(large.body, largeBody(1'048'581));
    // 1048581 is 128 times 8192 plus 5, hence 128 full chunks and a last one of 5 bytes.
    EXPECT_EQ(large.chunkSizes.size(), 129U);
    EXPECT_EQ(large.chunkSizes.back(), 5U);

    const Response empty = connection->request("empty", "GET", "/echo");
    EXPECT_EQ(empty.body, "");
    // An empty body still takes one "http.response", since that frame carries the status and the
    // end.
    EXPECT_EQ(empty.chunkSizes, std::vector<std::size_t>{0});

    const Response redirect = connection->request("moved", "GET", "/redirect?to=/elsewhere");
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(valuesOf(redirect.headers, "Location"), std::vector<std::string>{"/elsewhere"});

    const Response missing = connection->request("missing", "POST", "/status?code=404", {}, "body");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "body");

    const Response slow = connection->request("slow", "GET", "/slow?ms=50");
    EXPECT_EQ(valuesOf(slow.headers, "X-Echo-Target"), std::vector<std::string>{"/slow?ms=50"});
}

TEST_F(RelayHarnessTest, TunnelsCarryTextAndBinaryMessagesBothWays) {
    const auto connection = adopted();
    connection->openTunnel("t1", "/echo", services.webSocketPort());
    // The 20000 bytes are sent as three "ws.data" frames and the empty message as one frame
    // without bytes.
    const TunnelMessage messages[] = {{"hello \u00e9", false}, {largeBody(20'000), true}, {"", true}};
    for (const TunnelMessage& message : messages) {
        connection->sendMessage("t1", message);
        EXPECT_EQ(connection->receiveMessage("t1"), message);
    }
    connection->closeTunnel("t1");
    // closeTunnel waits for no answer. The next frame of t1 must be this error, so a "ws.closed"
    // sent in reply to the close would fail the test.
    connection->send(connection->frame("ws.data", "t1"));
    EXPECT_EQ(connection->expect("error", "t1").error, "unknown tunnel");

    connection->openTunnel("t2", "/echo", services.webSocketPort());
    // No "ws.close" is sent here, so the end has to come from the agent's side, with the normal
    // close code 1000. An echo of the text would be taken first and fail the expect.
    connection->sendMessage("t2", {std::string(closingMessage), false});
    EXPECT_EQ(connection->expect("ws.closed", "t2").status, 1000);
}

TEST_F(RelayHarnessTest, RelayStoppedMidRequestIsReconnected) {
    const auto first = adopted();
    // Built by hand because request() would wait for the whole answer. The "upload.ack" shows that
    // the agent has the request, so the relay stops while the slow answer is still due.
    Frame slow = first->frame("http.request", "s1");
    slow.path = "/slow?ms=300";
    slow.end = true;
    first->send(slow);
    first->expect("upload.ack", "s1");
    relay.stop();
    relay.start();
    // The answer of the first request has nowhere to go; the agent comes back
    // and serves the next one.
    const auto second = adopted();
    EXPECT_EQ(second->request("s2", "GET", "/echo").status, 200);
    agent->awaitStatus("ready", 2);
}

TEST_F(RelayHarnessTest, CancelAbandonsAnUploadInProgress) {
    const auto connection = adopted();
    Frame start = connection->frame("http.request", "c1");
    start.method = "POST";
    start.path = "/echo";
    start.data = bytesOf("part");
    // With end false the upload stays open. cancel() waits for nothing, but frames stay in order
    // on the connection, so the agent reads the cancel ahead of the last part and must no longer
    // know c1.
    start.end = false;
    connection->send(start);
    connection->expect("upload.ack", "c1");
    connection->cancel("c1");
    Frame rest = connection->frame("http.body", "c1");
    rest.end = true;
    connection->send(rest);
    EXPECT_EQ(connection->expect("error", "c1").error, "unknown request");
}

TEST_F(RelayHarnessTest, RelayRestartedOnItsPortIsReconnected) {
    const auto first = adopted();
    const std::uint16_t port = relay.port();
    relay.stop();
    // Asked without a wait, so stop() has to return only after serve() has marked the connection
    // as ended.
    EXPECT_TRUE(first->ended());
    // The second attempt is awaited while the relay is still down, so the agent has to keep trying
    // until it is back.
    agent->awaitStatus("connecting", 2);
    relay.start();
    // The agent got its URL, port included, at construction and could not find a relay that came
    // back elsewhere.
    EXPECT_EQ(relay.port(), port);
    const auto second = adopted();
    agent->awaitStatus("ready", 2);
    EXPECT_EQ(second->request("again", "GET", "/echo").status, 200);
}

TEST_F(RelayHarnessTest, GoodbyeEndsTheSessionAndTheAgentComesBack) {
    adopted()->goodbye();
    const auto second = adopted();
    agent->awaitStatus("ready", 2);
    const std::vector<std::string> statuses = agent->statuses();
    EXPECT_EQ(std::ranges::count_if(statuses, [](const std::string& s) { return s.starts_with("disconnected"); }), 0);
}

// A bare client on the control URL, to drive the relay's side directly.
struct RawClient {
    asio::io_context context;
    ws::stream<asio::ip::tcp::socket> stream{context};
    int pongs = 0;

    explicit RawClient(const TestRelay& relay) {
        stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), relay.port()});
        stream.handshake("127.0.0.1", "/ws/proxy/test?role=client");
        // Beast calls this from inside its read operations, so pongs changes while the client
        // reads and on the client's own thread.
        stream.control_callback([this](ws::frame_type kind, beast::string_view) {
            pongs += kind == ws::frame_type::pong ? 1 : 0;
        });
    }
    void write(std::string_view text, bool binary = false) {
        stream.binary(binary);
        stream.write(asio::buffer(text));
    }
    std::string read() {
        beast::flat_buffer buffer;
        stream.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }
};

class RelaySideTest : public ::testing::Test {
protected:
    TestRelay relay;
    RawClient client{relay};
    std::shared_ptr<AgentConnection> connection = relay.awaitAgent();
};

TEST_F(RelaySideTest, AnswersPingsUntilSwitchedOff) {
    const auto pingAndRead = [&](int count) {
        client.stream.ping({});
        connection->awaitPings(count);
        // The text after the Pong makes the client's read take the Pong first.
        connection->sendText("after");
        EXPECT_EQ(client.read(), "after");
    };
    pingAndRead(1);
    EXPECT_EQ(client.pongs, 1);
    // The connection refers to the relay's flag, so the switch reaches one that is already open.
    // The second Ping is still counted, which awaitPings needs.
    relay.answerPings(false);
    pingAndRead(2);
    EXPECT_EQ(client.pongs, 1);
}

template <typename Wait>
std::string failure(Wait&& wait) {
    try {
        wait();
    } catch (const RelayTestFailure& error) {
        return error.what();
    }
    return "no failure";
}

TEST_F(RelaySideTest, FramesOutsideWhatTheAgentSendsFailTheWait) {
    // "ready" is written ahead because hello() blocks until it comes, and one thread plays both
    // ends here.
    client.write(encodeFrame({.type = "ready", .session = "peer-1", .id = {}, .version = 1}));
    connection->hello("peer-1");
    struct Case {
        Frame frame;
        std::string_view fault;
    };
    // The first two are caught when the message arrives, the third when it is taken, as the
    // session is compared there. The frame's text follows each fault, hence starts_with below.
    const Case cases[] = {
        {{.type = "upload.ack", .session = "peer-1", .id = "1", .method = "GET"},
         R"(the agent set member "method", which its "upload.ack" leaves null)"},
        {{.type = "http.request", .session = "peer-1", .id = "1"}, "the agent sent a frame of a type it never sends"},
        {{.type = "pong", .session = "peer-2", .id = {}}, R"(the agent's frame does not carry the adopted session "peer-1")"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.fault);
        client.write(encodeFrame(each.frame));
        EXPECT_TRUE(failure([&] { static_cast<void>(connection->next()); }).starts_with(each.fault));
    }
}

// expect goes through next() when no id is given, so a timeout names the next frame and not the
// type awaited.
TEST_F(RelaySideTest, WaitsFailWithWhatCameInstead) {    EXPECT_EQ(failure([&] { connection->expect("agent.hello", Wait{100}); }),
              "awaiting the next frame: timed out");

    client.write(R"({"type":"agent.hello","id":"","session":""})");
    EXPECT_NE(failure([&] { static_cast<void>(connection->next()); }).find(R"(member "id" is out of order (expected "session"))"),
              std::string::npos);
    client.write("x", true);
    EXPECT_EQ(failure([&] { static_cast<void>(connection->next()); }), "the agent sent a binary message on the control connection");
    // hello() was not called, so no session is adopted and "other" passes; the type is what fails.
    client.write(encodeFrame({.type = "ready", .session = "other", .id = {}}));
    EXPECT_NE(failure([&] { connection->expect("agent.hello"); }).find("got {\"type\":\"ready\""), std::string::npos);

    client.stream.close(ws::close_code::normal);
    // serve() answers the Close before it marks the connection as ended, so the client's close may
    // return a little earlier than that.
    connection->awaitEnd();
    EXPECT_EQ(failure([&] { static_cast<void>(connection->next()); }), "awaiting the next frame: the agent ended the connection");
    EXPECT_EQ(failure([&] { connection->goodbye(); }), "sending to the agent: the connection has ended");
}

}  // namespace
}  // namespace vesk::relay::testing
