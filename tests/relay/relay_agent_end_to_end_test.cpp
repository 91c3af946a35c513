// The agent's console executable against the test relay and the local
// services (skipped in a build without it), and the reference agent's, which
// shows that the test itself works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "relay/agent_process.hpp"
#include "relay/local_services.hpp"
#include "relay/test_relay.hpp"

namespace vesk::relay::testing {
namespace {

// The agent starts a virtual machine and compiles nothing, but a loaded
// machine may still take a while to reach the relay.
constexpr Wait startWait{30'000};

struct Program {
    std::string_view name;
    std::optional<std::filesystem::path> (*executable)();
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

std::optional<std::filesystem::path> referenceExecutable() { return VESK_REFERENCE_RELAY_AGENT; }

std::string programName(const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); }

class RelayAgentEndToEndTest : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        const auto executable = GetParam().executable();
        if (!executable) {
            GTEST_SKIP() << GetParam().name << " is not built";
        }
        agent = std::make_unique<AgentProcess>(*executable, relay.controlUrl(), localBaseUrl());
    }

    [[nodiscard]] virtual std::string localBaseUrl() const { return services.baseUrl(); }

    // An "http.request" of `id` for `path` with no body, sent without awaiting its "upload.ack".
    static Frame getRequest(const AgentConnection& connection, std::string_view id, std::string_view path) {
        Frame request = connection.frame("http.request", id);
        request.method = "GET";
        request.path = std::string(path);
        request.data = std::vector<std::int32_t>{};
        request.end = true;
        return request;
    }

    // A "ws.open" of `id` to the local WebSocket service, sent without awaiting its answer.
    Frame openRequest(const AgentConnection& connection, std::string_view id) const {
        Frame open = connection.frame("ws.open", id);
        open.path = "/";
        open.port = services.webSocketPort();
        return open;
    }

    std::shared_ptr<AgentConnection> adopted() {
        auto connection = relay.awaitAgent(startWait);
        connection->awaitAgentHello();
        connection->hello();
        return connection;
    }

    LocalServices services;
    TestRelay relay;
    std::unique_ptr<AgentProcess> agent;
};

// What only the agent does: requests side by side up to the capacity, cancel
// of a running request, the back-off, the log. The reference agent takes one
// frame at a time and reconnects after 100 ms.
class RelayAgentSessionTest : public RelayAgentEndToEndTest {};

// A Local Base URL with user information and a query: a tunnel's target is
// the host and port alone.
class RelayAgentCredentialsTest : public RelayAgentEndToEndTest {
protected:
    [[nodiscard]] std::string localBaseUrl() const override {
        return "http://user:pw@127.0.0.1:" + std::to_string(services.http.port()) + "?key=1";
    }
};

TEST_P(RelayAgentEndToEndTest, ForwardsARequestByteExactAndReconnectsToARestartedRelay) {
    auto connection = adopted();
    agent->awaitLine("ready", 1, startWait);
    EXPECT_EQ(agent->lines(), (std::vector<std::string>{"connecting", "relay-connected", "ready"}));

    const std::string body = largeBody(20'000);
    const Headers headers{{"X-Trace", "a  b\tc"}, {"X-Multi", "1"}, {"X-Multi", "2"}};
    const Response response = connection->request("r1", "PUT", "/echo/a%2Fb?q=1&q=2", headers, body);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, body);
    EXPECT_EQ(response.chunkSizes, (std::vector<std::size_t>{8192, 8192, 3616}));
    // The agent's HTTP client gives response header names in lower case, sorted by name, the values of one name
    // in arrival order; what the local service saw of the request is in their values.
    std::map<std::string, std::vector<std::string>> echoed;
    for (const Header& header : response.headers) {
        std::string name = header.name;
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name.starts_with("x-echo-") && !(name == "x-echo-header" && !header.value.starts_with("X-"))) {
            echoed[name].push_back(header.value);
        }
    }
    EXPECT_EQ(echoed, (std::map<std::string, std::vector<std::string>>{
                          {"x-echo-method", {"PUT"}},
                          {"x-echo-target", {"/echo/a%2Fb?q=1&q=2"}},
                          {"x-echo-header", {"X-Trace: a  b\tc", "X-Multi: 1", "X-Multi: 2"}}}));

    relay.stop();
    agent->awaitLine("connecting", 2, startWait);
    relay.start();
    connection = adopted();
    agent->awaitLine("ready", 2, startWait);
    EXPECT_EQ(connection->request("r2", "GET", "/echo").status, 200);
}

TEST_P(RelayAgentSessionTest, CarriesSixteenRequestsAtOnceAndRefusesASeventeenth) {
    auto connection = adopted();
    // A response holds its slot until the ack of its last chunk, so none of
    // these is acknowledged before the seventeenth arrives.
    constexpr int capacity = 16;
    for (int index = 1; index <= capacity; ++index) {
        connection->upload("r" + std::to_string(index), "GET", "/slow?ms=300", {}, {});
    }
    connection->send(getRequest(*connection, "r17", "/echo"));
    EXPECT_EQ(connection->expect("error", "r17").error, "request capacity exceeded");

    // A cancel frees a slot as an acknowledged response does.
    connection->cancel("r1");
    EXPECT_EQ(connection->request("r18", "GET", "/echo/18").status, 200);
    for (int index = 2; index <= capacity; ++index) {
        const std::string id = "r" + std::to_string(index);
        const Response response = connection->download(id);
        EXPECT_EQ(response.status, 200) << id;
    }
    EXPECT_EQ(connection->request("r17", "GET", "/echo/17").status, 200);
}

TEST_P(RelayAgentSessionTest, CancelAbandonsARequestInAnyPhase) {
    auto connection = adopted();
    // Its body still arriving, the request holds its id: a tunnel may not
    // take it, or acks and cancels would reach both.
    Frame partial = getRequest(*connection, "c0", "/echo");
    partial.end = false;
    connection->send(partial);
    connection->expect("upload.ack", "c0");
    connection->send(openRequest(*connection, "c0"));
    EXPECT_EQ(connection->expect("error", "c0").error, "duplicate id");
    connection->cancel("c0");
    Frame rest = connection->frame("http.body", "c0");
    rest.data = bytesOf("rest");
    rest.end = true;
    connection->send(rest);
    EXPECT_EQ(connection->expect("error", "c0").error, "unknown request");

    connection->upload("c1", "GET", "/slow?ms=500", {}, {});
    connection->cancel("c1");
    connection->expectNothing(Wait{1500});
    EXPECT_EQ(connection->request("c2", "GET", "/echo").status, 200);
}

TEST_P(RelayAgentEndToEndTest, TunnelsTextAndBinaryMessagesUntilCancelOrLocalClose) {
    auto connection = adopted();
    const std::int32_t port = services.webSocketPort();
    connection->openTunnel("t1", "/chat?token=1", port);
    std::string everyByte(256, '\0');
    for (std::size_t value = 0; value < everyByte.size(); ++value) {
        everyByte[value] = static_cast<char>(value);
    }
    const std::vector<TunnelMessage> messages{
        {"hello", false},
        {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", false},  // multi-byte UTF-8 stays whole
        {everyByte, true},
        {largeBody(20'000), true},  // three chunks each way
        {"", false},
    };
    for (const TunnelMessage& message : messages) {
        connection->sendMessage("t1", message);
        EXPECT_EQ(connection->receiveMessage("t1"), message);
    }

    // After a cancel the id names no tunnel; the session goes on.
    connection->cancel("t1");
    Frame late = connection->frame("ws.data", "t1");
    late.data = bytesOf("late");
    late.end = true;
    late.binary = false;
    connection->send(late);
    EXPECT_EQ(connection->expect("error", "t1").error, "unknown tunnel");

    // The local side's Close comes back with its code.
    connection->openTunnel("t2", "/", port);
    connection->sendMessage("t2", {std::string(closingMessage), false});
    EXPECT_EQ(connection->expect("ws.closed", "t2").status, 1000);
    EXPECT_EQ(connection->request("r1", "GET", "/echo").status, 200);
}

// The reader lets an escaped unpaired surrogate through, which no answer can
// carry: such a frame is refused with an empty id, and the session goes on.
TEST_P(RelayAgentSessionTest, RefusesFramesHoldingAnUnpairedSurrogateAndGoesOn) {
    auto connection = relay.awaitAgent(startWait);
    connection->awaitAgentHello();
    connection->sendText(R"({"type":"hello","session":"\ud800","id":"","version":1})");
    connection->hello();
    const std::string_view refused[] = {
        R"({"type":"http.request","session":"peer-1","id":"\ud800","method":"GET","path":"/echo","data":[],"end":true})",
        R"({"type":"no.such.type","session":"peer-1","id":"a\udc00b"})",
        R"({"type":"http.request","session":"peer-1","id":"h","method":"GET","path":"/echo",)"
        R"("headers":[{"name":"X","value":"\udbff"}],"data":[],"end":true})",
    };
    for (const std::string_view text : refused) {
        connection->sendText(text);
        EXPECT_EQ(connection->expect("error", "").error, "frame text holds an unpaired surrogate") << text;
    }
    EXPECT_EQ(connection->request("r1", "GET", "/echo").status, 200);
}

TEST_P(RelayAgentSessionTest, OpensEightTunnelsAndRefusesANinthAndAUsedId) {
    auto connection = adopted();
    const std::int32_t port = services.webSocketPort();
    connection->openTunnel("t1", "/", port);
    connection->send(openRequest(*connection, "t1"));
    EXPECT_EQ(connection->expect("error", "t1").error, "duplicate tunnel");
    for (int index = 2; index <= 8; ++index) {
        connection->openTunnel("t" + std::to_string(index), "/", port);
    }
    connection->send(openRequest(*connection, "t9"));
    EXPECT_EQ(connection->expect("error", "t9").error, "tunnel capacity exceeded");

    connection->closeTunnel("t1");
    connection->openTunnel("t9", "/", port);
    const TunnelMessage message{"ninth", false};
    connection->sendMessage("t9", message);
    EXPECT_EQ(connection->receiveMessage("t9"), message);
}

// A local answer that breaks off, or one over 8 MiB, is no response: the peer
// gets an "error" for its id, and the session goes on.
TEST_P(RelayAgentSessionTest, LocalAnswersCutShortResetOrOverTheLimitBecomeErrors) {
    auto connection = adopted();
    const std::string_view paths[] = {"/cut", "/reset", "/large?bytes=8388609"};
    for (const std::string_view path : paths) {
        const std::string id(path.substr(1));
        connection->upload(id, "GET", path, {}, {});
        const Frame failed = connection->expect("error", id, startWait);
        EXPECT_FALSE(failed.error.value_or("").empty()) << path;
        if (path.starts_with("/large")) {
            EXPECT_EQ(failed.error, "stream exceeds maximumBytes");
        }
    }
    const Response whole = connection->request("whole", "GET", "/large?bytes=8388608", {}, {}, startWait);
    EXPECT_EQ(whole.body.size(), 8'388'608U);
}

// The history keeps a frame's first part and its size: a relay sending frames
// near the message limit cannot pin a hundred of them.
TEST_P(RelayAgentSessionTest, HistoryOfFramesNearTheMessageLimitStaysSmall) {
    auto connection = adopted();
    const std::string longId(1'000'000, 'i');
    for (int index = 0; index < 100; ++index) {
        connection->cancel(longId + std::to_string(index));  // recorded, answered by nothing
    }
    // A loaded machine takes a while to read a hundred mebibytes of frames.
    EXPECT_EQ(connection->request("r1", "GET", "/echo", {}, {}, startWait).status, 200);
#if !defined(__SANITIZE_ADDRESS__)
    // A sanitized agent keeps freed memory resident in its quarantine.
    constexpr std::int64_t mebibyte = 1024 * 1024;
    EXPECT_LT(agent->residentBytes(), 96 * mebibyte);
#endif
}

// "goodbye" ends the session without a failure; the next attempt follows the
// back-off's 1 s.
TEST_P(RelayAgentSessionTest, GoodbyeEndsTheSessionQuietlyAndReconnectsAfterOneSecond) {
    auto connection = adopted();
    agent->awaitLine("ready", 1, startWait);
    connection->goodbye();
    const auto said = std::chrono::steady_clock::now();
    connection->awaitEnd();
    agent->awaitLine("connecting", 2, startWait);
    const std::vector<PrintedLine> printed = agent->printed();
    const std::vector<std::string> lines = agent->lines();
    EXPECT_EQ(std::vector(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"connecting", "relay-connected", "ready", "connecting"}));
    const auto wait = printed.at(3).at - said;
    EXPECT_GE(wait, std::chrono::milliseconds(900));
    EXPECT_LT(wait, std::chrono::milliseconds(1800));
}

// The target may carry credentials in its query, which the log leaves out.
TEST_P(RelayAgentSessionTest, LogsEveryTunnelTargetWithoutItsQuery) {
    auto connection = adopted();
    const std::int32_t port = services.webSocketPort();
    connection->openTunnel("t1", "/chat?token=secret", port);
    connection->openTunnel("t2", "/feed", port);
    const std::string log = agent->errorOutput();
    const std::string authority = "ws://127.0.0.1:" + std::to_string(port);
    EXPECT_NE(log.find("tunnel t1 to " + authority + "/chat"), std::string::npos) << log;
    EXPECT_NE(log.find("tunnel t2 to " + authority + "/feed"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST_P(RelayAgentCredentialsTest, TunnelsToTheHostOfALocalBaseUrlWithUserInformationAndQuery) {
    auto connection = adopted();
    const std::int32_t port = services.webSocketPort();
    connection->openTunnel("t1", "/chat", port);
    const TunnelMessage message{"hello", false};
    connection->sendMessage("t1", message);
    EXPECT_EQ(connection->receiveMessage("t1"), message);
    const std::string log = agent->errorOutput();
    EXPECT_NE(log.find("tunnel t1 to ws://127.0.0.1:" + std::to_string(port) + "/chat"), std::string::npos) << log;
}

TEST_P(RelayAgentEndToEndTest, ReconnectsWhenTheRelayRestartsMidRequest) {
    auto connection = adopted();
    agent->awaitLine("ready", 1, startWait);
    connection->upload("s1", "GET", "/slow?ms=1000", {}, {});
    relay.stop();
    agent->awaitLineStarting("disconnected: ", 1, startWait);
    relay.start();
    connection = adopted();
    agent->awaitLine("ready", 2, startWait);
    EXPECT_EQ(connection->request("s2", "GET", "/echo").status, 200);

    // Attempts refused while the relay was down may come in between.
    const std::vector<std::string> lines = agent->lines();
    ASSERT_GE(lines.size(), 7U);
    const std::vector<std::string> session{"connecting", "relay-connected", "ready"};
    EXPECT_EQ(std::vector(lines.begin(), lines.begin() + 3), session);
    EXPECT_TRUE(lines[3].starts_with("disconnected: ") && lines[3].size() > 14) << lines[3];
    EXPECT_EQ(lines[4], "connecting");
    EXPECT_EQ(std::vector(lines.end() - 3, lines.end()), session);
}

// The waits between attempts double from 1 s while attempts fail; a session
// that adopted a peer starts them at 1 s again. Each is measured loosely,
// from the end the test caused to the next "connecting".
TEST_P(RelayAgentSessionTest, BackOffRestartsAtOneSecondAfterAnAdoptedSession) {
    using Clock = std::chrono::steady_clock;
    const auto connectingAt = [this](std::size_t number) {
        std::size_t seen = 0;
        for (const PrintedLine& line : agent->printed()) {
            if (line.text == "connecting" && ++seen == number) {
                return line.at;
            }
        }
        throw RelayTestFailure("no \"connecting\" #" + std::to_string(number));
    };

    auto connection = adopted();
    agent->awaitLine("ready", 1, startWait);
    const Clock::time_point firstEnd = Clock::now();
    relay.stop();
    agent->awaitLine("connecting", 2, startWait);
    // That attempt is refused; the relay is back before the next one.
    int failures = 0;
    int attempts = 0;
    for (const std::string& line : agent->lines()) {
        if (line == "connecting" && ++attempts == 2) {
            break;
        }
        failures += line.starts_with("disconnected: ") ? 1 : 0;
    }
    agent->awaitLineStarting("disconnected: ", failures + 1, startWait);
    relay.start();
    connection = adopted();
    agent->awaitLine("ready", 2, startWait);
    const Clock::time_point secondEnd = Clock::now();
    connection->drop();
    agent->awaitLine("connecting", 4, startWait);

    const Clock::duration afterFirst = connectingAt(2) - firstEnd;
    const Clock::duration afterRefusal = connectingAt(3) - connectingAt(2);
    const Clock::duration afterSecond = connectingAt(4) - secondEnd;
    EXPECT_LT(afterFirst, afterRefusal);   // 1 s, then 2 s
    EXPECT_LT(afterSecond, afterRefusal);  // 1 s again
    EXPECT_LT(afterSecond, std::chrono::milliseconds(1800));
}

INSTANTIATE_TEST_SUITE_P(Programs, RelayAgentEndToEndTest,
                         ::testing::Values(Program{"veyport_relay", AgentProcess::executable},
                                           Program{"reference", referenceExecutable}),
                         programName);
INSTANTIATE_TEST_SUITE_P(Agent, RelayAgentSessionTest,
                         ::testing::Values(Program{"veyport_relay", AgentProcess::executable}), programName);
INSTANTIATE_TEST_SUITE_P(Agent, RelayAgentCredentialsTest,
                         ::testing::Values(Program{"veyport_relay", AgentProcess::executable}), programName);

}  // namespace
}  // namespace vesk::relay::testing
