// The agent's console executable against the test relay and the local
// services (skipped in a build without it), and the reference agent's, which
// shows that the test itself works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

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

class RelayAgentEndToEndTest : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        const auto executable = GetParam().executable();
        if (!executable) {
            GTEST_SKIP() << GetParam().name << " is not built";
        }
        agent = std::make_unique<AgentProcess>(*executable, relay.controlUrl(), services.baseUrl());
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

INSTANTIATE_TEST_SUITE_P(Programs, RelayAgentEndToEndTest,
                         ::testing::Values(Program{"veyport_relay", AgentProcess::executable},
                                           Program{"reference", referenceExecutable}),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::relay::testing
